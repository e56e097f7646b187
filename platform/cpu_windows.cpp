#include <intrin.h>
#include <windows.h>

#include "platform/cpu.h"

namespace tarn::platform {
namespace {

// XGETBV is an XSAVE instruction; the caller checks OSXSAVE before using it.
__attribute__((target("xsave"))) unsigned long long extendedControlRegister0() { return _xgetbv(0); }

}  // namespace

CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  int values[4] = {};
  __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
  CpuidRegisters r;
  r.eax = static_cast<std::uint32_t>(values[0]);
  r.ebx = static_cast<std::uint32_t>(values[1]);
  r.ecx = static_cast<std::uint32_t>(values[2]);
  r.edx = static_cast<std::uint32_t>(values[3]);
  return r;
}

std::uint64_t readXcr0() { return extendedControlRegister0(); }

std::uint32_t logicalProcessorCount() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return static_cast<std::uint32_t>(info.dwNumberOfProcessors);
}

}  // namespace tarn::platform
