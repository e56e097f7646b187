// Processor identification: the raw CPUID / XGETBV instructions and the
// number of logical processors the system offers.
#pragma once

#include <cstdint>

namespace tarn::platform {

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// CPUID for `leaf` and `subleaf`; all zero where the instruction is missing.
CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf);
// The extended control register XCR0 (XGETBV with ECX = 0). Only call it when
// CPUID reports OSXSAVE.
std::uint64_t readXcr0();
// Logical processors available to this process; 0 when the system cannot say.
std::uint32_t logicalProcessorCount();

}  // namespace tarn::platform
