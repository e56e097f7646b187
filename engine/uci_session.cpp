#include "engine/uci_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <set>

#include "engine/engine_errors.h"

namespace tarn {
namespace {

using Clock = std::chrono::steady_clock;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The value to send for `option`, or nullopt when the engine would not accept it.
std::optional<std::string> acceptedValue(const EngineOption& option, const std::string& value) {
  if (value.empty() || value.size() > 128 || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  if (option.type == "check") {
    return value == "true" || value == "false" ? std::optional<std::string>(value) : std::nullopt;
  }
  if (option.type == "spin") {
    std::int64_t n = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
    if ((option.min && n < *option.min) || (option.max && n > *option.max)) return std::nullopt;
    return value;
  }
  if (option.type == "combo") {
    for (const std::string& var : option.vars) {
      if (equalsIgnoringCase(var, value)) return var;
    }
    return std::nullopt;
  }
  if (option.type == "string") return value;
  return std::nullopt;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) { return a > LLONG_MAX - b ? LLONG_MAX : a + b; }

// Lines of one MultiPV cohort as they arrive: 1, 2, ..., N at one depth.
class CohortAccumulator {
 public:
  CohortAccumulator(std::int32_t multiPv, const std::vector<std::string>& searchmoves)
      : multiPv_(multiPv), searchmoves_(searchmoves) {}

  void add(const AnalysisLine& line) {
    const bool continues = !pending_.empty() && line.multipv == static_cast<std::int32_t>(pending_.size()) + 1 &&
                           line.depth == pending_.front().depth;
    if (line.multipv == 1 && line.depth >= 1 && line.multipv <= multiPv_) {
      pending_.assign(1, line);
    } else if (continues && line.multipv <= multiPv_ && line.depth >= 1) {
      pending_.push_back(line);
    } else {
      pending_.clear();
      return;
    }
    if (static_cast<std::int32_t>(pending_.size()) == multiPv_) {
      if (isCompleteCohort(pending_, multiPv_, pending_.front().pv.front(), searchmoves_)) complete_ = pending_;
      pending_.clear();
    }
  }
  const std::vector<AnalysisLine>& lastComplete() const { return complete_; }

 private:
  std::int32_t multiPv_;
  const std::vector<std::string>& searchmoves_;
  std::vector<AnalysisLine> pending_;
  std::vector<AnalysisLine> complete_;
};

}  // namespace

bool isCompleteCohort(const std::vector<AnalysisLine>& lines, std::int32_t multiPv,
                      const std::optional<std::string>& bestMove, const std::vector<std::string>& searchmoves) {
  if (multiPv < 1 || multiPv > 32 || !bestMove || static_cast<std::int32_t>(lines.size()) != multiPv) return false;
  std::set<std::int32_t> numbers;
  std::set<std::string> firstMoves;
  for (const AnalysisLine& line : lines) {
    if (line.multipv < 1 || line.multipv > multiPv || !numbers.insert(line.multipv).second) return false;
    if (line.depth < 1 || line.depth != lines.front().depth || !line.score.isExact() || line.pv.empty()) return false;
    if (!firstMoves.insert(line.pv.front()).second) return false;
  }
  auto first = std::find_if(lines.begin(), lines.end(), [](const AnalysisLine& l) { return l.multipv == 1; });
  if (first->pv.front() != *bestMove) return false;
  if (!searchmoves.empty()) {
    if (static_cast<std::int32_t>(searchmoves.size()) != multiPv) return false;
    if (std::set<std::string>(searchmoves.begin(), searchmoves.end()) != firstMoves) return false;
  }
  return true;
}

UciSession::UciSession(EngineDescriptor descriptor, std::uint32_t hardwareConcurrency)
    : descriptor_(std::move(descriptor)),
      traits_(providerTraits(descriptor_.id)),
      hardwareConcurrency_(hardwareConcurrency) {}

UciSession::~UciSession() { close(); }

void UciSession::close() {
  if (process_) process_->close();
  process_.reset();
  engineName_.clear();
  options_.clear();
  appliedSettings_.reset();
  handshakeDone_ = positionSent_ = readyCheckPending_ = outOfStep_ = false;
}

std::int32_t UciSession::threadCount(std::uint32_t hardwareConcurrency, std::int32_t requested) {
  const auto p = static_cast<std::int32_t>(std::clamp<std::uint32_t>(hardwareConcurrency, 1, 32));
  const std::int32_t reserve = p >= 8 ? 2 : p >= 3 ? 1 : 0;
  return requested == 0 ? std::max(p - reserve, 1) : std::min(p, requested);
}

const EngineOption* UciSession::findOption(std::string_view name, std::string_view type) const {
  for (const EngineOption& option : options_) {
    if (equalsIgnoringCase(option.name, name)) return option.type == type ? &option : nullptr;
  }
  return nullptr;
}

void UciSession::waitFor(std::string_view expected, int timeoutMs, const CancelToken& cancel) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      cancel.throwIfCancelled(false);
      throw EngineFailure(EngineFailureKind::kTimeout, "Native engine handshake timed out", true);
    }
    cancel.throwIfCancelled(false);
    auto line = process_->readLine(static_cast<int>(std::min<long long>(left, kReadSliceMs)));
    if (!line) continue;
    if (*line == expected) return;
    if (!handshakeDone_) {
      if (line->rfind("id name ", 0) == 0 && line->size() > 8 && line->size() <= 8 + 128) {
        engineName_ = line->substr(8);
      } else if (auto option = parseOptionLine(*line)) {
        options_.push_back(std::move(*option));
      }
    }
  }
}

void UciSession::handshake(const CancelToken& cancel) {
  if (!process_) {
    process_.emplace(EngineProcess::start(descriptor_));
    engineName_ = descriptor_.displayName;
  }
  process_->writeLine("uci");
  try {
    waitFor("uciok", traits_.uciOkTimeoutMs, cancel);
  } catch (const Canceled&) {
    // Half a handshake would leave its option lines in the way of the next one.
    close();
    throw;
  }
  handshakeDone_ = true;
}

void UciSession::readinessCheck(const CancelToken& cancel) {
  // Stays set when the wait is cut short, so the next search waits for the
  // answer again and drops everything before it.
  readyCheckPending_ = true;
  process_->writeLine("isready");
  waitFor("readyok", traits_.readyOkTimeoutMs, cancel);
  readyCheckPending_ = false;
}

UciSession::Settings UciSession::settingsFor(const AnalysisRequest& request, std::int32_t threads) const {
  Settings s;
  auto apply = [&](std::string_view name, std::string_view type, const std::string& value) {
    const EngineOption* option = findOption(name, type);
    if (!option) return false;
    auto accepted = acceptedValue(*option, value);
    if (!accepted) return false;
    s.commands.push_back("setoption name " + option->name + " value " + *accepted);
    return true;
  };
  s.threads = apply("Threads", "spin", std::to_string(threads));
  if (traits_.sendsHash) s.hash = apply("Hash", "spin", std::to_string(request.hashMb));
  s.multiPv = apply("MultiPV", "spin", std::to_string(request.multiPv));
  s.wdlShown = apply("UCI_ShowWDL", "check", "true");
  if (traits_.neural) s.nodesAsPlayouts = apply("NodesAsPlayouts", "check", "true") && request.nodes >= 1;
  bool calibrated = s.wdlShown;
  if (traits_.calibratesWdl) {
    s.perPvCounters =
        apply("PerPVCounters", "check", request.searchmoves.empty() ? "false" : "true") && !request.searchmoves.empty();
    calibrated &= apply("ScoreType", "combo", "WDL_mu");
    calibrated &= apply("ContemptMode", "combo", "disable");
    calibrated &= apply("DrawScore", "string", "0");
    calibrated &= apply("WDLCalibrationElo", "string", "0");
    calibrated &= apply("WDLEvalObjectivity", "string", "1");
  }
  s.wdlCalibrated = traits_.wdlCalibratedAsIs || (traits_.calibratesWdl && calibrated);
  return s;
}

AnalysisOutput UciSession::analyze(const AnalysisRequest& request, const CancelToken& cancel,
                                   const ProgressCallback& progress) {
  cancel.throwIfCancelled();
  if (outOfStep_) close();
  if (!handshakeDone_) handshake(cancel);

  const EngineOption* clearTree = traits_.neural ? findOption("ClearTree", "button") : nullptr;
  if (traits_.neural && positionSent_) {
    if (clearTree) {
      // ClearTree alone keeps the engine's evaluation cache, so a later search
      // would answer from earlier ones: start a new game as well. The
      // readiness check after the settings covers it.
      process_->writeLine("ucinewgame");
    } else {
      close();
      handshake(cancel);
    }
  }
  if (readyCheckPending_) {
    if (!clearTree) {
      readinessCheck(cancel);
    } else {
      readyCheckPending_ = false;  // the check after the settings below covers it
    }
  }

  const std::int32_t threads = threadCount(hardwareConcurrency_, request.threads);
  const Settings settings = settingsFor(request, threads);
  bool sent = false;
  if (!appliedSettings_ || *appliedSettings_ != settings.commands) {
    // Only the options whose value changed: setting Hash again makes
    // Stockfish clear its whole table (a gigabyte by default), which would
    // cost every change of MultiPV between a baseline and a validation
    // search both that time and everything the table had learnt.
    for (const std::string& command : settings.commands) {
      const bool applied = appliedSettings_ && std::find(appliedSettings_->begin(), appliedSettings_->end(),
                                                         command) != appliedSettings_->end();
      if (!applied) {
        process_->writeLine(command);
        sent = true;
      }
    }
    appliedSettings_ = settings.commands;
  }
  if (clearTree) {
    process_->writeLine("setoption name " + clearTree->name);
    sent = true;
  }
  if (sent) readinessCheck(cancel);

  if (!settings.threads) {
    throw EngineFailure(EngineFailureKind::kIncompatible, "Native engine cannot apply the requested thread count",
                        false);
  }
  if (traits_.sendsHash && !settings.hash) {
    throw EngineFailure(EngineFailureKind::kIncompatible, "Stockfish cannot apply the requested hash size", false);
  }
  if (request.multiPv >= 2 && !settings.multiPv) {
    throw EngineFailure(EngineFailureKind::kIncompatible,
                        "Native engine does not advertise a compatible MultiPV option", false);
  }
  auto position = buildPositionCommand(request.fen, request.historyRootFen, request.historyMoves);
  if (!position) throw EngineFailure(EngineFailureKind::kProtocolError, "Unsafe UCI position history", false);
  positionSent_ = true;
  process_->writeLine(*position);
  process_->writeLine(buildGoCommand(request.depth, request.moveTimeMs, request.nodes, request.searchmoves));
  return search(request, cancel, progress, settings, threads);
}

AnalysisOutput UciSession::search(const AnalysisRequest& request, const CancelToken& cancel,
                                  const ProgressCallback& progress, const Settings& settings, std::int32_t threads) {
  const auto started = Clock::now();
  const auto deadline = started + std::chrono::milliseconds(request.timeoutMs);
  CohortAccumulator cohort(request.multiPv, request.searchmoves);
  const bool nodeLimited = request.nodes >= 1;
  bool stopSent = false, stoppedByDeadline = false, haveBest = false;
  Clock::time_point graceDeadline;
  std::optional<std::int64_t> lastReported;
  BestMove best;

  for (;;) {
    const auto now = Clock::now();
    if (!stopSent) {
      const bool stopAsked = cancel.cancelled();
      if (stopAsked || now >= deadline) {
        process_->writeLine("stop");
        stopSent = true;
        stoppedByDeadline = !stopAsked;
        graceDeadline = now + std::chrono::milliseconds(kStopGraceMs);
      }
    } else if (now >= graceDeadline) {
      break;
    }
    auto line = process_->readLine(kReadSliceMs);
    if (!line) continue;
    if (auto info = parseInfoLine(*line)) {
      if (info->depth >= 1) cohort.add(*info);
      const std::int64_t marker = nodeLimited ? info->nodes.value_or(0) : info->depth;
      if (info->multipv == 1 && marker != lastReported && progress) {
        lastReported = marker;
        AnalysisProgress report;
        report.requestId = request.id;
        report.provider = descriptor_.id;
        report.purpose = request.purpose;
        report.engineName = engineName_;
        report.requestedDepth = request.depth;
        report.currentDepth = info->depth;
        report.nodes = info->nodes.value_or(0);
        report.nps = info->nps;
        report.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        double ratio = nodeLimited ? static_cast<double>(report.nodes) / request.nodes
                       : request.depth > 0 ? static_cast<double>(info->depth) / request.depth
                                           : 0.0;
        report.progressRatio = std::clamp(ratio, 0.0, 0.99);
        report.activeThreads = std::max(threads, 1);
        progress(report);
      }
      continue;
    }
    if (auto bestmove = parseBestmoveLine(*line)) {
      best = *bestmove;
      haveBest = true;
      break;
    }
  }

  outOfStep_ = stopSent && !haveBest;
  if (stopSent && !stoppedByDeadline) {
    readyCheckPending_ = haveBest;
    throw Canceled(haveBest);
  }
  if (!haveBest || stoppedByDeadline)
    throw EngineFailure(EngineFailureKind::kTimeout, "Native engine analysis timed out", true);
  const std::vector<AnalysisLine>& lines = cohort.lastComplete();
  if (!isCompleteCohort(lines, request.multiPv, best.move, request.searchmoves)) {
    throw EngineFailure(EngineFailureKind::kProtocolError,
                        "Native engine returned no complete bestmove-bound MultiPV cohort", true);
  }
  AnalysisOutput output;
  output.engineName = engineName_.empty() ? descriptor_.displayName : engineName_;
  output.engine = descriptor_;
  output.bestMove = best.move;
  output.ponder = best.ponder;
  output.lines = lines;
  std::sort(output.lines.begin(), output.lines.end(),
            [](const AnalysisLine& a, const AnalysisLine& b) { return a.multipv < b.multipv; });
  for (const AnalysisLine& line : output.lines) {
    output.depth = std::max(output.depth, line.depth);
    const std::int64_t nodes = line.nodes.value_or(0);
    output.nodes = settings.perPvCounters ? saturatingAdd(output.nodes, nodes) : std::max(output.nodes, nodes);
    output.timeMs = std::max(output.timeMs, line.timeMs);
  }
  output.hardwareConcurrency = hardwareConcurrency_;
  output.activeThreads = std::max(threads, 1);
  output.hashMb = settings.hash ? request.hashMb : 0;
  output.nodesAsPlayouts = settings.nodesAsPlayouts;
  output.perPvCounters = settings.perPvCounters;
  output.wdlCalibrated = settings.wdlCalibrated;
  output.fen = request.fen;
  output.historyRootFen = request.historyRootFen;
  output.historyMoves = request.historyMoves;
  output.nodeLimit = request.nodes;
  output.searchmoves = request.searchmoves;
  return output;
}

}  // namespace tarn
