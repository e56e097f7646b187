// The plan texts of the 26 opening families, in the order of the plan
// headings: core idea, White's plan, Black's plan, pawn structure and key
// breaks. Korean readers get the Korean texts, every other locale the English.
#pragma once

#include <array>
#include <string_view>

namespace tarn::openings::plans {

struct FamilyPlans {
  std::array<std::string_view, 4> korean;
  std::array<std::string_view, 4> english;
};

inline constexpr FamilyPlans kFamilyPlans[26] = {
    // 0
    {{"1.e4에 비대칭으로 대응해 초반부터 구조와 활동성의 불균형을 만드는 오프닝입니다.", "d4로 d파일을 열고 빠른 전개로 킹사이드나 중앙에서 공격합니다.", "반쯤 열린 c파일을 활용해 퀸사이드를 압박하고 적절한 때 ...d5나 ...b5로 반격합니다.", "c5xd4 교환 뒤 흑은 중앙 폰 둘로 백의 하나에 맞섭니다. 흑은 ...d5, 백은 f4-f5나 e5가 핵심 돌파입니다."},
     {"An asymmetric answer to 1.e4 that creates an early imbalance in structure and activity.", "Develop quickly, open the d-file with d4 and use the lead in development for a kingside or central attack.", "Use the half-open c-file, press on the queenside and strike in the center with ...d5 or ...b5 at the right moment.", "After the c5xd4 trade Black holds two central pawns against one; the key breaks are ...d5 for Black and f4-f5 or e5 for White."}},
    // 1
    {{"백의 e5 공간과 흑의 단단한 d5 중앙이 맞서는 폰 체인 오프닝입니다.", "e5 쐐기를 유지하고 f4나 Qg4로 킹사이드 공간을 넓혀 좁은 흑 킹을 공격합니다.", "...c5와 ...f6로 폰 체인을 흔들고 흰 칸 비숍의 자리나 교환을 찾습니다.", "d4-e5 체인과 ...d5-e6이 맞섭니다. 흑은 ...c5로 뿌리를, ...f6로 머리를 공격합니다."},
     {"A pawn-chain opening where White's e5 space meets Black's solid d5 center.", "Keep the e5 wedge, gain kingside space with f4 or Qg4 and attack the cramped black king.", "Undermine the chain with ...c5 and ...f6, and find a good post or exchange for the light-squared bishop.", "The d4-e5 chain faces ...d5-e6; Black attacks its base with ...c5 and its head with ...f6."}},
    // 2
    {{"...c6으로 ...d5를 받치면서 흰 칸 비숍을 자유롭게 두는 1.e4에 대한 견고한 대응입니다.", "넓은 공간을 활용하고 d4 폰을 지키며 킹사이드 압박이나 퀸사이드 소수 공격을 노립니다.", "...e6 전에 c8 비숍을 전개하고 기물을 교환하며 ...c5나 ...e5로 공간에 대응합니다.", "c6-d5 폰은 약점이 없습니다. ...c5가 주된 해방 돌파이고 일부 라인에서는 ...e5입니다."},
     {"A solid answer to 1.e4: ...c6 supports ...d5 while keeping the light-squared bishop flexible.", "Use the extra space, keep the d4 pawn secure and aim for kingside pressure or a queenside minority plan.", "Develop the c8 bishop before ...e6, exchange pieces and meet White's space with timely ...c5 or ...e5.", "The solid c6-d5 pair leaves Black without weaknesses; ...c5 is the main freeing break, with ...e5 in some lines."}},
    // 3
    {{"백이 e5에 간접 압박을 걸고 기물 배치를 개선해 장기적인 중앙 우위를 노립니다.", "e5 압박을 유지하며 c3와 d4로 중앙을 만들고 나이트를 d2-f1-g3으로 재배치합니다.", "e5 거점을 지키고 ...b5와 ...c5로 퀸사이드 공간을 얻으며 안전할 때 ...d5를 노립니다.", "e4-e5의 긴장이 핵심입니다. 백은 d4를 준비하고 흑은 ...exd4나 ...d6로 e5를 지킵니다."},
     {"White applies indirect pressure to e5 and seeks a long-term central edge through improved piece placement.", "Keep pressure on e5, play c3 and d4 to build the center and regroup the knight via d2-f1-g3.", "Hold the e5 strongpoint, gain queenside space with ...b5 and ...c5 and look for ...d5 when it is safe.", "The e4-e5 tension decides the game: White prepares d4, Black answers with ...exd4 or keeps e5 with ...d6."}},
    // 4
    {{"빠른 전개로 f7과 중앙을 노리며, 조용한 준비와 구체적인 전술 중 하나를 고를 수 있습니다.", "c3, d3 또는 d4로 전개하고 캐슬링하며 비숍으로 f7을 겨누고 중앙 돌파 가능성을 남깁니다.", "c4 비숍에 맞서 빠르게 캐슬링하고 ...d5나 ...d6로 f7 압박을 무력화합니다.", "백의 d4와 흑의 ...d5가 중심입니다. 이른 d4는 라인을 열고 느린 d3는 긴장을 유지합니다."},
     {"Rapid development targets f7 and the center, allowing either a quiet buildup or concrete tactics.", "Develop with c3, d3 or d4, castle and aim the bishop at f7 while keeping the option of a central break.", "Challenge the c4 bishop, castle quickly and prepare ...d5 or ...d6 to neutralise the pressure on f7.", "Play revolves around d4 for White and ...d5 for Black; an early d4 opens lines, a slow d3 keeps the tension."}},
    // 5
    {{"c4로 d5를 통제하면서 중앙 폰 배치를 늦추는 유연한 측면 오프닝입니다.", "측면에서 d5를 통제하고 킹 비숍을 피앙케토한 뒤 b4나 알맞은 때의 d4로 확장합니다.", "폰으로 중앙을 차지해 공간을 활용하고 g2 비숍의 긴 대각선을 제한합니다.", "뒤집힌 시실리안 구조가 나옵니다. 백은 b4-b5와 d4, 흑은 ...d5와 ...f5가 돌파입니다."},
     {"A flexible flank opening: c4 controls d5 while delaying the final central pawn setup.", "Control d5 from the flank, fianchetto the king's bishop and expand with b4 or a well-timed d4.", "Occupy the center with pawns, use the extra space and limit the g2 bishop's long diagonal.", "Reversed Sicilian structures arise; the breaks are b4-b5 and d4 for White, ...d5 and ...f5 for Black."}},
    // 6
    {{"Nf3와 피앙케토로 중앙을 지켜본 뒤 직접 폰으로 차지할지 결정하는 하이퍼모던 오프닝입니다.", "피앙케토와 캐슬링 후 d폰을 정하기 전에 c4, 때로는 b4로 흑 중앙을 공격합니다.", "...d5와 ...e6 또는 ...c6로 건전한 중앙을 만들고 b7-g2 대각선을 통제합니다.", "백은 d폰을 아껴 둡니다. c4xd5와 이후 e4나 d4가 어떤 중앙이 될지 결정합니다."},
     {"A hypermodern opening that observes the center with Nf3 and a fianchetto before choosing direct pawn occupation.", "Fianchetto, castle, and hit the black center with c4 and sometimes b4 before committing the d-pawn.", "Build a sound center with ...d5 and ...e6 or ...c6, keeping the b7-g2 diagonal under control.", "White keeps the d-pawn back; c4xd5 and a later e4 or d4 decide what kind of center appears."}},
    // 7
    {{"흑이 ...f5로 e4를 통제하고 킹사이드 공격을 노리되 검은 칸과 킹 안전을 책임지는 오프닝입니다.", "e4나 c4-d5로 라인을 열고 약해진 e6, e5 칸을 노리며 ...f4 아이디어에 대비합니다.", "e4와 f5에 기물을 두고 ...g5나 ...Qe8-h5로 킹사이드를 공격하며 검은 칸을 지킵니다.", "f5 폰이 e4를 잡습니다. 백은 e4나 g4, 흑은 ...e5나 ...f4로 돌파합니다."},
     {"Black uses ...f5 to control e4 and seek kingside play, accepting responsibility for dark squares and king safety.", "Open lines with e4 or c4-d5, exploit the weakened e6 and e5 squares and watch for ...f4 ideas.", "Post pieces on e4 and f5, attack on the kingside with ...g5 or ...Qe8-h5 and keep the dark squares covered.", "The f5 pawn grips e4; White breaks with e4 or g4, Black with ...e5 or ...f4."}},
    // 8
    {{"흑이 c4 압박 아래 d5 거점을 지키며 즉각적인 단순화보다 견고한 중앙을 택합니다.", "b4-b5 소수 공격을 쓰거나 e4로 중앙을 세우며 d5 압박을 유지합니다.", "전개를 마치고 ...c5나 ...e5로 풀어내며 c8 비숍 문제를 해결합니다.", "cxd5 exd5 뒤 칼스바트 구조가 나옵니다. 백의 소수 공격과 흑의 킹사이드 기물 활동이 맞섭니다."},
     {"Black keeps the d5 strongpoint under c4 pressure, choosing a solid center over immediate simplification.", "Use the minority attack with b4-b5 or build the center with e4, keeping pressure on d5.", "Finish development, free the position with ...c5 or ...e5 and solve the c8 bishop's problem.", "Carlsbad structures appear after cxd5 exd5: White's minority attack meets Black's kingside piece play."}},
    // 9
    {{"흑이 ...c6으로 d5를 받치고 c8 비숍을 e6 폰 체인 밖으로 꺼낼 여지를 남깁니다.", "c4 폰을 되찾고 e4로 중앙을 차지해 c8 비숍을 제한합니다.", "...e6 전에 c8 비숍을 f5나 g4로 전개하고 d5를 지키며 ...c5나 ...e5로 풀어냅니다.", "c6-d5 체인은 매우 견고합니다. ...dxc4와 ...b5, 또는 알맞은 ...c5가 주된 돌파입니다."},
     {"Black supports d5 with ...c6 while preserving options for the c8 bishop outside the e6 pawn chain.", "Regain the c4 pawn if given, play e4 to gain the center and limit the c8 bishop.", "Develop the c8 bishop to f5 or g4 before ...e6, keep d5 solid and free the position with ...c5 or ...e5.", "The c6-d5 chain is rock solid; ...dxc4 with ...b5 or a timely ...c5 are Black's main breaks."}},
    // 10
    {{"흑이 넓은 백 폰 중앙을 허용한 뒤 피앙케토 비숍과 기물 압박으로 그것을 공격합니다.", "e4와 d4로 큰 중앙을 만들어 지키고 공격이나 d폰 통과폰에 활용합니다.", "...c5, ...Nc6과 g7 비숍으로 d4를 공격하고 중앙이 약점이 되는 엔드게임으로 이끕니다.", "백의 d4-e4 중앙과 흑의 압박이 맞섭니다. 백은 d5, 흑은 ...c5와 ...cxd4가 핵심입니다."},
     {"Black allows a broad white pawn center, then attacks it with the fianchetto bishop and piece pressure.", "Build a big center with e4 and d4, keep it protected and use it for attack or a passed d-pawn.", "Hit d4 with ...c5, ...Nc6 and the g7 bishop, and trade into an endgame where the center is a target.", "White's d4-e4 center against Black's pressure: d5 for White, ...c5 and ...cxd4 for Black."}},
    // 11
    {{"퀸 폰 중앙에 g3와 Bg2를 더해 긴 대각선과 퀸사이드 압박을 장기 자산으로 삼습니다.", "긴 대각선과 퀸사이드를 압박하고 흑이 c4를 잡으면 되찾으며 흰 칸을 활용합니다.", "...c6과 ...Nbd7로 d5를 지킬지, c4를 잡고 ...c5나 ...b5로 풀지 선택합니다.", "카탈란 비숍이 b7을 노립니다. 흑의 해방 돌파는 ...c5와 ...e5, 백은 e4입니다."},
     {"A queen's-pawn center combined with g3 and Bg2, making the long diagonal and queenside pressure long-term assets.", "Pressure the long diagonal and the queenside, regain c4 if Black takes it and use the light squares.", "Choose between holding d5 with ...c6 and ...Nbd7 or taking on c4 and freeing with ...c5 or ...b5.", "The Catalan bishop eyes b7; Black's freeing breaks are ...c5 and ...e5, White's is e4."}},
    // 12
    {{"흑이 ...Bb4로 Nc3를 묶어 e4를 막고, 때로 비숍 쌍을 주고 구조적 약점을 얻습니다.", "비숍 쌍을 지키고 e4나 f3로 중앙을 세워 비숍의 라인을 엽니다.", "...Bxc3로 백의 c폰을 겹치게 하고 흰 칸을 봉쇄하며 약한 폰을 공격합니다.", "겹친 c폰은 백에게 중앙과 약점을 함께 줍니다. ...c5, ...d5, ...e5로 그 폰을 고정합니다."},
     {"Black uses ...Bb4 to restrain e4 through Nc3, sometimes exchanging the bishop pair for structural targets.", "Keep the bishop pair, build a center with e4 or f3 and open lines for the bishops.", "Double White's c-pawns with ...Bxc3, blockade the light squares and attack the weak pawns.", "Doubled c-pawns give White the center but targets; ...c5, ...d5 or ...e5 fix them."}},
    // 13
    {{"...b6과 ...Bb7로 멀리서 e4와 흰 칸을 다스리는 유연한 인디언 디펜스입니다.", "킹 비숍을 피앙케토해 긴 대각선을 다투고 Nc3와 Qc2로 e4를 준비합니다.", "...Bb7과 ...Ne4로 e4를 통제하고 유연하게 두며 ...c5나 ...d5로 돌파합니다.", "싸움의 중심은 e4입니다. 백의 e4 전진과 흑의 ...c5, ...d5가 구조를 정합니다."},
     {"A flexible Indian defense using ...b6 and ...Bb7 to restrain e4 and manage the light squares from a distance.", "Fianchetto the king's bishop to contest the long diagonal and prepare e4 with Nc3 and Qc2.", "Control e4 with ...Bb7 and ...Ne4, keep the position flexible and break with ...c5 or ...d5.", "The fight is for e4; White's e4 push and Black's ...c5 or ...d5 breaks define the structure."}},
    // 14
    {{"백에게 넓은 중앙을 허용한 뒤 킹사이드 피앙케토와 폰 돌파로 반격하는 역동적인 디펜스입니다.", "공간을 활용해 c5와 b4로 퀸사이드를 확장하고 ...f5에 대비해 킹을 지킵니다.", "...e5로 중앙을 닫고 ...f5, ...f4, ...g5로 백 킹을 공격합니다.", "d5 뒤 중앙이 닫힙니다. 백은 c5, 흑은 ...f5로 돌파하며 속도 경쟁이 승부를 가릅니다."},
     {"A dynamic defense that allows White a broad center, then counters with a kingside fianchetto and pawn breaks.", "Use the space, expand on the queenside with c5 and b4 and keep the king safe from ...f5.", "Close the center with ...e5, then attack the white king with ...f5, ...f4 and ...g5.", "After d5 the center is locked: White breaks with c5, Black with ...f5; the race decides the game."}},
    // 15
    {{"...c5 도전으로 백의 d5 공간과 흑의 퀸사이드 반격이 맞서는 비대칭 싸움이 됩니다.", "중앙 공간을 활용해 e4-e5를 준비하고 d5 폰을 잘 지킵니다.", "g7 비숍을 활성화하고 e파일을 압박하며 ...b5로 퀸사이드를 전진합니다.", "백의 d5 폰과 흑의 c5, d6이 맞섭니다. 백은 e4-e5, 흑은 ...b5와 ...f5가 돌파입니다."},
     {"The ...c5 challenge creates an asymmetric struggle between White's d5 space and Black's queenside counterplay.", "Use the extra central space, prepare e4-e5 and keep the d5 pawn well protected.", "Activate the g7 bishop, press on the e-file and advance on the queenside with ...b5.", "White's d5 pawn against Black's c5 and d6: e4-e5 for White, ...b5 and ...f5 for Black."}},
    // 16
    {{"흑이 먼저 백의 e4-d4 중앙을 허용한 뒤 피앙케토 비숍과 폰 돌파로 공격합니다.", "e4, d4, 때로는 f4로 넓은 중앙을 세우고 Be3, Qd2, h4로 공격합니다.", "백이 과하게 전진하게 둔 뒤 ...c5, ...e5, ...d5로 중앙을 치고 g7 비숍을 활용합니다.", "열린 긴 대각선 덕분에 ...c5와 ...e5가 효과적입니다. 백의 e5 전진이 주된 시험입니다."},
     {"Black first allows White's e4-d4 center, then attacks it with a fianchetto bishop and pawn breaks.", "Build a broad center with e4, d4 and sometimes f4, and attack with Be3, Qd2 and h4.", "Let White overextend, then hit the center with ...c5, ...e5 or ...d5 and use the g7 bishop.", "The open long diagonal makes ...c5 and ...e5 effective; White's e5 advance is the main test."}},
    // 17
    {{"흑이 ...d5로 e4에 즉시 중앙을 정리하고 퀸 이동이나 전개 시간을 감수합니다.", "Nc3로 흑 퀸을 쫓아 시간을 벌고 빠르게 전개하며 중앙 d4 폰을 활용합니다.", "퀸을 안전한 칸으로 물리고 순조롭게 전개해 카로칸과 비슷한 구조를 노립니다.", "흑은 일찍 중앙을 내줍니다. 백의 d4 폰과 흑의 ...c6, ...e6 배치가 맞섭니다."},
     {"Black clarifies the center immediately with ...d5 against e4, accepting the need to manage queen moves or development time.", "Gain time on the black queen with Nc3, develop quickly and use the central d4 pawn.", "Retreat the queen to a safe square, develop smoothly and aim for a Caro-Kann-like structure.", "Black gives up the center early; White's d4 pawn against Black's ...c6 and ...e6 setup."}},
    // 18
    {{"도발적인 ...Nf6로 백 e폰을 끌어내 커진 중앙을 나중에 목표로 삼습니다.", "폰을 전진시켜 공간을 얻고 중앙을 지키며 흑 나이트를 제한합니다.", "폰을 앞으로 끌어낸 뒤 ...d6, ...Bg4, ...Nc6로 공격합니다.", "전진한 e5 폰이 목표입니다. ...d6과 ...dxe5 또는 ...c5로 무너뜨립니다."},
     {"The provocative ...Nf6 invites White's e-pawn forward so the enlarged center can later become a target.", "Advance pawns to gain space, keep the center protected and limit the black knight.", "Provoke the pawns forward, then attack them with ...d6, ...Bg4 and ...Nc6.", "The advanced e5 pawn is the target; ...d6 and ...dxe5 or ...c5 break it down."}},
    // 19
    {{"d4, Nf3, e3 주변의 익숙한 전개를 확보한 뒤 흑의 배치에 맞춰 계획을 고르는 시스템 오프닝입니다.", "d4, Bf4 또는 Bd3, e3, Nf3로 견고한 중앙을 만들고 나중에 e4나 킹사이드 공격을 고릅니다.", "...c5와 ...Qb6 또는 빠른 ...e5로 일찍 도전하고 c8 비숍의 활동 자리를 찾습니다.", "d4, e3, c3 폰 삼각형이 특징입니다. 백은 e4, 흑은 ...c5나 ...e5로 돌파합니다."},
     {"A system opening that secures familiar development around d4, Nf3 and e3 before choosing a plan against Black's setup.", "Set up d4, Bf4 or Bd3, e3 and Nf3 with a solid center and choose e4 or kingside play later.", "Challenge the setup early with ...c5 and ...Qb6 or a quick ...e5, and find activity for the c8 bishop.", "A triangle of d4, e3 and c3 pawns; White often breaks with e4, Black with ...c5 or ...e5."}},
    // 20
    {{"어느 쪽도 중앙을 직접 점령하기 전에 측면에서 중앙을 통제합니다.", "중앙 폰을 늦추고 피앙케토하며 c4나 f4로 측면에서 중앙에 도전합니다.", "백이 미루는 동안 폰으로 중앙을 차지하고 자연스럽게 전개합니다.", "유연한 구조입니다. d4나 ...d5로 중앙이 고정되는 순간이 핵심입니다."},
     {"The center is controlled from the flank before either side commits to direct pawn occupation.", "Delay the central pawns, fianchetto and use c4 or f4 to challenge the center from the side.", "Occupy the center with pawns while White holds back, and develop naturally.", "Flexible structures; the key moment is when either side fixes the center with d4 or ...d5."}},
    // 21
    {{"d4 공간과 안정성을 바탕으로 c4나 e4로 중앙 통제를 넓히는 퀸 폰 계열입니다.", "d4 폰으로 공간을 얻고 c4나 e4를 더하며 중앙 뒤에서 기물을 전개합니다.", "...c5나 ...e5로 d4에 도전하거나 d5를 지킨 뒤 나중에 풀어냅니다.", "대부분의 싸움은 c4, e4와 흑의 ...c5, ...e5 돌파를 중심으로 이루어집니다."},
     {"A queen's-pawn family built around d4 space and stability, often expanding central control with c4 or e4.", "Use the d4 pawn to gain space, add c4 or e4 and develop the pieces behind the center.", "Challenge d4 with ...c5 or ...e5, or hold d5 and free the game later.", "Most play turns on c4, e4 and the black breaks ...c5 and ...e5."}},
    // 22
    {{"흑이 1.e4를 따라 하지 않고 다른 폰 구조를 골라 견고함과 반격의 균형을 맞춥니다.", "d4로 중앙을 잡고 빠르게 전개해 느리거나 특이한 흑의 배치를 응징합니다.", "드문 배치지만 견고하게 만들고 나중에 백 중앙을 반격합니다.", "백의 e4-d4 중앙과 흑의 기물 압박이 맞섭니다. ...c5, ...e5, ...d5가 돌파입니다."},
     {"Black answers 1.e4 without mirroring, choosing a different pawn structure to balance solidity and counterplay.", "Take the center with d4 and develop quickly to punish slow or unusual black setups.", "Build a solid but less common position and counterattack the white center later.", "White's e4-d4 center against Black's piece pressure; ...c5, ...e5 and ...d5 are the breaks."}},
    // 23
    {{"e4와 e5 폰이 맞선 구조에서는 빠른 전개와 열린 라인이 특히 중요합니다.", "빠르게 전개하고 캐슬링한 뒤 흑이 따라오기 전에 d4나 f4로 중앙을 엽니다.", "백의 전개를 따라가며 e5를 지키고 가능할 때 ...d5로 반격합니다.", "대칭인 e폰 때문에 d4와 ...d5가 핵심 돌파이며 기물 활동이 가장 중요합니다."},
     {"With pawns on e4 and e5, rapid development and open lines become especially valuable.", "Develop quickly, castle and open the center with d4 or f4 while Black is still catching up.", "Mirror White's development, keep e5 protected and strike back with ...d5 when possible.", "Symmetrical e-pawns make d4 and ...d5 the key breaks, and piece activity matters most."}},
    // 24
    {{"초반에 기물을 주고 시간과 열린 라인을 얻으므로 한 수 한 수와 열린 파일이 중요합니다.", "기물을 주고 전개 우위를 얻어 흑 킹을 향해 라인을 엽니다.", "조심스럽게 받거나 거절하고 필요하면 기물을 돌려주며 전개를 마칩니다.", "열린 파일과 대각선이 빨리 생깁니다. 더 활발한 기물을 가진 쪽이 흐름을 잡습니다."},
     {"Material is offered early for time and open lines, so every tempo and every open file matters.", "Offer material for a lead in development and open lines against the black king.", "Accept or decline with care, return material when needed and finish development.", "Open files and diagonals appear quickly; the side with more active pieces sets the tempo."}},
    // 25
    {{"이론 수순은 전개, 중앙 통제, 킹 안전의 알려진 균형으로 기물을 이끕니다.", "기물을 중앙으로 전개하고 캐슬링하며 유연한 폰 돌파를 남겨 둡니다.", "중앙 통제, 빠른 전개, 킹 안전이라는 건전한 원칙을 따릅니다.", "어떤 중앙 폰이 먼저 교환되느냐에 따라 구조가 정해집니다."},
     {"The theory line guides the pieces toward a known balance of development, central control and king safety.", "Develop pieces toward the center, castle and keep flexible pawn breaks.", "Mirror sound principles: central control, quick development and king safety.", "The structure depends on which central pawns are exchanged first."}},
};

}  // namespace tarn::openings::plans
