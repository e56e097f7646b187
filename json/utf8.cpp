#include "json/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarn::json {

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    // Plain ASCII runs dominate protocol traffic: check eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int continuation;
    std::uint32_t codePoint;
    std::uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1, codePoint = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2, codePoint = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3, codePoint = lead & 0x07u, minimum = 0x10000;
    } else {
      return false;
    }
    if (end - p <= continuation) return false;
    for (int i = 1; i <= continuation; ++i) {
      unsigned char c = p[i];
      if ((c & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (c & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    p += continuation + 1;
  }
  return true;
}

}  // namespace tarn::json
