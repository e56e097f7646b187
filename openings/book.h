// The compiled-in opening book: curated lines with Korean names and notes,
// and the public ECO catalogue.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarn::openings {

struct BookMove {
  std::string_view uci;
  std::string_view san;
  std::string_view note;  // a short explanation, in Korean
  std::string_view kind;  // "main", "alternative" or "sideline"
};

struct OpeningLine {
  std::string_view eco;
  std::string_view name;
  std::string_view variation;
  std::uint32_t namedFromPly;  // the name applies from this many plies on
  std::uint32_t weight;        // curated 92..125, catalogue 10
  std::span<const BookMove> moves;
};

// Every line in table order: curated lines first, then the catalogue in ECO order.
std::span<const OpeningLine> openingBook();

}  // namespace tarn::openings
