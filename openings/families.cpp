#include "openings/families.h"

#include <utility>

#include "openings/family_plans.h"
#include "text/label_tables.h"
#include "text/locale.h"

namespace tarn::openings {
namespace {

// Every curated name and variation, Korean to English.
constexpr std::pair<std::string_view, std::string_view> kEnglishNames[] = {
    {"킹스 폰 오프닝", "King's Pawn Opening"},
    {"오픈 게임", "Open Game"},
    {"루이 로페즈", "Ruy Lopez"},
    {"모피 디펜스 · 메인 라인", "Morphy Defense · Main Line"},
    {"베를린 디펜스", "Berlin Defense"},
    {"익스체인지 바리에이션", "Exchange Variation"},
    {"이탈리안 게임", "Italian Game"},
    {"지우오코 피아노", "Giuoco Piano"},
    {"투 나이츠 디펜스", "Two Knights Defense"},
    {"에반스 갬빗", "Evans Gambit"},
    {"스카치 게임", "Scotch Game"},
    {"페트로프 디펜스", "Petrov's Defense"},
    {"킹스 갬빗", "King's Gambit"},
    {"억셉티드", "Accepted"},
    {"비엔나 게임", "Vienna Game"},
    {"필리도르 디펜스", "Philidor Defense"},
    {"시실리안 디펜스", "Sicilian Defense"},
    {"오픈 시실리안", "Open Sicilian"},
    {"나이도프", "Najdorf"},
    {"드래곤 · 유고슬라브 어택", "Dragon · Yugoslav Attack"},
    {"스헤베닝겐", "Scheveningen"},
    {"리히터-라우저 어택", "Richter-Rauzer Attack"},
    {"스베시니코프", "Sveshnikov"},
    {"타이마노프", "Taimanov"},
    {"알라핀 바리에이션", "Alapin Variation"},
    {"클로즈드 시실리안", "Closed Sicilian"},
    {"로솔리모 바리에이션", "Rossolimo Variation"},
    {"프렌치 디펜스", "French Defense"},
    {"어드밴스 바리에이션", "Advance Variation"},
    {"위나워 바리에이션", "Winawer Variation"},
    {"클래시컬 바리에이션", "Classical Variation"},
    {"타라시 바리에이션", "Tarrasch Variation"},
    {"카로칸 디펜스", "Caro-Kann Defense"},
    {"스칸디나비안 디펜스", "Scandinavian Defense"},
    {"알레힌 디펜스", "Alekhine Defense"},
    {"피르츠 디펜스", "Pirc Defense"},
    {"모던 디펜스", "Modern Defense"},
    {"퀸스 폰 게임", "Queen's Pawn Game"},
    {"퀸스 갬빗", "Queen's Gambit"},
    {"퀸스 갬빗 디클라인드", "Queen's Gambit Declined"},
    {"오소독스 디펜스", "Orthodox Defense"},
    {"퀸스 갬빗 억셉티드", "Queen's Gambit Accepted"},
    {"슬라브 디펜스", "Slav Defense"},
    {"메인 라인", "Main Line"},
    {"세미 슬라브 디펜스", "Semi-Slav Defense"},
    {"메란 바리에이션", "Meran Variation"},
    {"카탈란 오프닝", "Catalan Opening"},
    {"클로즈드 카탈란", "Closed Catalan"},
    {"님조 인디언 디펜스", "Nimzo-Indian Defense"},
    {"루빈스타인 바리에이션", "Rubinstein Variation"},
    {"퀸스 인디언 디펜스", "Queen's Indian Defense"},
    {"킹스 인디언 디펜스", "King's Indian Defense"},
    {"제미쉬 바리에이션", "Sämisch Variation"},
    {"그륀펠트 디펜스", "Grünfeld Defense"},
    {"모던 베노니", "Modern Benoni"},
    {"벤코 갬빗", "Benko Gambit"},
    {"더치 디펜스", "Dutch Defense"},
    {"레닌그라드 바리에이션", "Leningrad Variation"},
    {"스톤월 바리에이션", "Stonewall Variation"},
    {"잉글리시 오프닝", "English Opening"},
    {"리버스드 시실리안", "Reversed Sicilian"},
    {"시메트리컬 바리에이션", "Symmetrical Variation"},
    {"레티 오프닝", "Réti Opening"},
    {"런던 시스템", "London System"},
    {"콜레 시스템", "Colle System"},
    {"버드 오프닝", "Bird's Opening"},
};

// Name tests in order; the first family whose text the English name contains wins.
constexpr std::pair<std::string_view, int> kFamilyNames[] = {
    {"Sicilian Defense", 0},       {"French Defense", 1},         {"Caro-Kann Defense", 2},
    {"Ruy Lopez", 3},              {"Italian Game", 4},           {"English Opening", 5},
    {"Réti Opening", 6},           {"Reti Opening", 6},           {"Dutch Defense", 7},
    {"Queen's Gambit Declined", 8}, {"Slav Defense", 9},           {"Grünfeld Defense", 10},
    {"Grunfeld Defense", 10},      {"Catalan Opening", 11},       {"Nimzo-Indian Defense", 12},
    {"Queen's Indian Defense", 13}, {"King's Indian Defense", 14}, {"Benoni", 15},
    {"Modern Defense", 16},        {"Pirc Defense", 16},          {"Scandinavian Defense", 17},
    {"Alekhine Defense", 18},      {"London System", 19},         {"Colle System", 19},
};

int familyByEco(std::string_view eco) {
  if (eco.size() != 3 || eco[0] < 'A' || eco[0] > 'E' || eco[1] < '0' || eco[1] > '9' || eco[2] < '0' || eco[2] > '9') {
    return 25;
  }
  const int n = (eco[1] - '0') * 10 + (eco[2] - '0');
  switch (eco[0]) {
    case 'A': return n < 40 ? 20 : n < 80 ? 21 : 7;
    case 'B': return n < 10 ? 22 : n < 20 ? 2 : 0;
    case 'C': return n < 20 ? 1 : n < 60 ? 23 : 3;
    case 'D': return n < 70 ? 21 : 10;
    default: return n < 10 ? 11 : n < 20 ? 13 : n < 60 ? 12 : 14;
  }
}

}  // namespace

std::string englishOpeningName(std::string_view name) {
  for (const auto& [korean, english] : kEnglishNames) {
    if (korean == name) return std::string(english);
  }
  return std::string(name);
}

int openingFamily(std::string_view name, std::string_view variation, std::string_view eco) {
  const std::string joined = englishOpeningName(name) + " · " + englishOpeningName(variation);
  for (const auto& [text, family] : kFamilyNames) {
    if (joined.find(text) != std::string::npos) return family;
  }
  return familyByEco(eco);
}

std::array<std::string, 4> familyPlanTexts(int family, std::string_view locale) {
  if (family < 0 || family >= kFamilyCount) family = 25;
  const plans::FamilyPlans& p = plans::kFamilyPlans[family];
  const auto& texts = text::labelLocaleIndex(locale) == 0 ? p.korean : p.english;
  return {std::string(texts[0]), std::string(texts[1]), std::string(texts[2]), std::string(texts[3])};
}

std::string theoryMoveSentence(std::string_view locale) {
  return std::string(text::tables::kTheoryMoveSentences[text::localeTextIndex(locale)]);
}

}  // namespace tarn::openings
