#include "engine/kept_engine.h"

#include "engine/engine_errors.h"

namespace tarn {

EngineSetup setupOf(const AnalysisRequest& request) { return EngineSetup{request.threads, request.hashMb}; }

int KeptEngine::processId() const {
  MutexLock lock(mutex_);
  return session_ ? session_->processId() : 0;
}

void KeptEngine::discard() {
  MutexLock lock(mutex_);
  session_.reset();
}

AnalysisOutput KeptEngine::analyze(const EngineDescriptor& descriptor, const AnalysisRequest& request,
                                   const CancelToken& cancel, const UciSession::ProgressCallback& progress) {
  const EngineSetup setup = setupOf(request);
  MutexLock lock(mutex_);
  if (session_ && (session_->descriptor() != descriptor || setup_ != setup)) session_.reset();
  if (!session_) {
    session_ = std::make_unique<UciSession>(descriptor, hardwareConcurrency_);
    setup_ = setup;
  }
  try {
    return session_->analyze(request, cancel, progress);
  } catch (const EngineFailure&) {
    session_.reset();
    throw;
  }
}

}  // namespace tarn
