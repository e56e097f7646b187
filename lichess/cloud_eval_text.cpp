// The request target and the header values of the cloud evaluation service.
#include <limits>

#include "chess/fen.h"
#include "lichess/cloud_eval.h"

namespace tarn::lichess {
namespace {

constexpr bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      encoded.push_back(ch);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 15]);
    }
  }
  return encoded;
}

std::string cloudEvalUrl(std::string_view fen, std::int32_t multiPv) {
  if (multiPv < 1 || multiPv > 5) throw Error("Cloud Eval multiPv must be between 1 and 5");
  try {
    chess::parseFen(fen);
  } catch (const chess::Error& error) {
    throw Error(std::string("Invalid Cloud Eval FEN: ") + error.what());
  }
  return "/api/cloud-eval?fen=" + percentEncode(fen) + "&multiPv=" + std::to_string(multiPv) + "&variant=standard";
}

std::optional<std::int64_t> parseRetryAfter(std::string_view value) {
  if (value.empty() || value.size() > 1024) return std::nullopt;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (seconds > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  return seconds;
}

}  // namespace tarn::lichess
