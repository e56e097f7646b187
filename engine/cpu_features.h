// What the processor can run, decided once at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/cpu.h"

namespace tarn {

struct CpuFeatures {
  bool avx = false;   // the processor has AVX and the system saves its state
  bool avx2 = false;
  bool avxVnni = false;
  std::uint32_t logicalProcessors = 1;
};

// Where the instruction results come from; tests pass a fake processor.
struct CpuidSource {
  std::function<platform::CpuidRegisters(std::uint32_t leaf, std::uint32_t subleaf)> cpuid;
  std::function<std::uint64_t()> xcr0;
  std::function<std::uint32_t()> processorCount;
};

// Reads the features of this machine.
CpuFeatures queryCpuFeatures();
// Decodes the features from `source`.
CpuFeatures queryCpuFeatures(const CpuidSource& source);

// "x86-64-avxvnni", "x86-64-avx2" or "x86-64".
std::string cpuArchitectureLabel(const CpuFeatures& features);

}  // namespace tarn
