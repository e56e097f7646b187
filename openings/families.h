// Opening families with their plan texts, English names of the curated
// Korean names, and the fixed theory-move sentence.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarn::openings {

inline constexpr int kFamilyCount = 26;

// The plan family (0..25) of an opening: by name (translated to English),
// else by ECO code.
int openingFamily(std::string_view name, std::string_view variation, std::string_view eco);
// Core idea, White's plan, Black's plan, pawn structure and key breaks:
// Korean for Korean readers, English for every other locale.
std::array<std::string, 4> familyPlanTexts(int family, std::string_view locale);
// The English name of a curated Korean name or variation; others unchanged.
std::string englishOpeningName(std::string_view name);
// The sentence that describes a main theory move, in the request's locale.
std::string theoryMoveSentence(std::string_view locale);

}  // namespace tarn::openings
