// Every kind of panel card composed from the card tests' small fixtures in
// one locale, with each counted sentence at every plural form a language has:
// for the language checks and for the texts native readers review.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace tarn::scene::testing {

struct GalleryCard {
  std::string name;        // what the fixture shows, in English
  json::Value card;        // the panel card object
  bool bookTexts = false;  // shows opening names and plans
};

std::vector<GalleryCard> cardGallery(std::string_view locale);

// Every display text of a card: title, subtitle, badge labels, section
// headings and lines, and the labels and texts of its move lines.
std::vector<std::string> cardTexts(const json::Value& card);

}  // namespace tarn::scene::testing
