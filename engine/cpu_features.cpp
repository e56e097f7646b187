#include "engine/cpu_features.h"

namespace tarn {

CpuFeatures queryCpuFeatures() {
  return queryCpuFeatures(CpuidSource{platform::cpuid, platform::readXcr0, platform::logicalProcessorCount});
}

CpuFeatures queryCpuFeatures(const CpuidSource& source) {
  CpuFeatures features;
  const std::uint32_t count = source.processorCount();
  features.logicalProcessors = count == 0 ? 1 : count;
  const std::uint32_t maxLeaf = source.cpuid(0, 0).eax;
  if (maxLeaf >= 1) {
    const platform::CpuidRegisters leaf1 = source.cpuid(1, 0);
    constexpr std::uint32_t kOsXsave = 1u << 27, kAvx = 1u << 28;
    if ((leaf1.ecx & kOsXsave) && (leaf1.ecx & kAvx)) {
      // The system must save both the SSE and the AVX register state.
      features.avx = (source.xcr0() & 6) == 6;
    }
  }
  if (features.avx && maxLeaf >= 7) {
    const platform::CpuidRegisters leaf7 = source.cpuid(7, 0);
    features.avx2 = (leaf7.ebx >> 5) & 1;
    if (leaf7.eax >= 1) features.avxVnni = (source.cpuid(7, 1).eax >> 4) & 1;
  }
  return features;
}

std::string cpuArchitectureLabel(const CpuFeatures& features) {
  if (features.avx && features.avx2 && features.avxVnni) return "x86-64-avxvnni";
  if (features.avx && features.avx2) return "x86-64-avx2";
  return "x86-64";
}

}  // namespace tarn
