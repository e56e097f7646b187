// Engine output lines: every line goes to the option, info and bestmove
// parsers, which never throw, and what they accept keeps its promises.
#include <cstdint>
#include <string_view>

#include "engine/uci_text.h"
#include "fuzz/fuzz_check.h"

using tarn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));

    if (const auto option = tarn::parseOptionLine(line)) {
      check(!option->name.empty() && option->name.size() <= 128, "an option has a name of 1 to 128 bytes");
      check(!option->min || !option->max || *option->min <= *option->max, "an option's minimum is not above its maximum");
    }
    if (const auto info = tarn::parseInfoLine(line)) {
      check(!info->pv.empty(), "a scored line has a principal variation");
      check(info->multipv >= 1, "multipv counts from 1");
      for (const std::string& move : info->pv) check(tarn::isUciMoveText(move), "every pv move is UCI move text");
    }
    if (const auto best = tarn::parseBestmoveLine(line)) {
      check(!best->move || tarn::isUciMoveText(*best->move), "a best move is UCI move text");
      check(!best->ponder || tarn::isUciMoveText(*best->ponder), "a ponder move is UCI move text");
    }
  }
  return 0;
}
