// The sentences that belong to one panel card each, per text column (label
// resolution).
#pragma once

#include "text/locale.h"

namespace tarn::text::cards {

// Before the SAN of the move that gave mate, then ".".
inline constexpr LabelTexts kCheckmateLastMovePrefix = {"체크메이트를 만든 마지막 수: ", "Final move delivering checkmate: ", "チェックメイトを決めた最終手: ", "完成将死的最后一着: ", "完成將死的最後一著: ", "Jugada final que da mate: ", "Dernier coup donnant mat : ", "Letzter Zug zum Schachmatt: ", "Lance final que dá xeque-mate: ", "Последний ход, поставивший мат: "};
// When the mating move is not known.
inline constexpr LabelTexts kCurrentPositionIsCheckmate = {"현재 보드는 체크메이트입니다.", "The current position is checkmate.", "現在の局面はチェックメイトです。", "当前局面为将死。", "目前局面為將死。", "La posición actual es jaque mate.", "La position actuelle est mat.", "Die aktuelle Stellung ist Schachmatt.", "A posição atual é xeque-mate.", "В текущей позиции мат."};
// Why the game ended by checkmate.
inline constexpr LabelTexts kCheckmateExplanation = {"킹이 체크 상태이며, 체크를 잡거나 막거나 피할 합법 수가 없습니다.", "The king is in check, and no legal move can capture, block, or escape it.", "キングはチェックされており、取る・遮る・逃げる合法手がありません。", "王正被将军，且没有吃子、阻挡或逃离的合法着法。", "王正被將軍，且沒有吃子、阻擋或逃離的合法著法。", "El rey está en jaque y no hay jugada legal para capturar, bloquear o escapar.", "Le roi est en échec et aucun coup légal ne permet de capturer, bloquer ou fuir.", "Der König steht im Schach; kein legaler Zug kann schlagen, blocken oder fliehen.", "O rei está em xeque e não há lance legal para capturar, bloquear ou fugir.", "Король под шахом, и нет легального хода, чтобы взять, перекрыть или уйти."};
// The result of a stalemate.
inline constexpr LabelTexts kStalemateResult = {"스테일메이트로 무승부입니다.", "The game is drawn by stalemate.", "ステイルメイトで引き分けです。", "逼和，比赛为和棋。", "逼和，對局為和棋。", "La partida es tablas por ahogado.", "La partie est nulle par pat.", "Die Partie endet durch Patt remis.", "A partida termina empatada por afogamento.", "Партия завершилась вничью патом."};
// Why the game ended by stalemate.
inline constexpr LabelTexts kStalemateExplanation = {"킹은 체크 상태가 아니지만, 둘 수 있는 합법 수가 없습니다.", "The king is not in check, but the side to move has no legal move.", "キングはチェックされていませんが、手番側に合法手がありません。", "王未被将军，但轮到走子的一方没有合法着法。", "王未被將軍，但輪到走子的一方沒有合法著法。", "El rey no está en jaque, pero el bando al turno no tiene jugadas legales.", "Le roi n’est pas en échec, mais le camp au trait n’a aucun coup légal.", "Der König steht nicht im Schach, aber die Seite am Zug hat keinen legalen Zug.", "O rei não está em xeque, mas o lado a jogar não tem lance legal.", "Король не под шахом, но у стороны, чей ход, нет легальных ходов."};

// The training suggestion's search: one node.
inline constexpr LabelTexts kOneNode = {"1 노드", "1 node", "1ノード", "1节点", "1節點", "1 nodo", "1 nœud", "1 Knoten", "1 nó", "1 узел"};
// After the risk label: the engine line shows the opponent using it.
inline constexpr LabelTexts kConfirmedThreatSentence = {" 관계를 상대가 다음 수순에서 실제로 이용합니다. 먼저 체크, 잡기, 위협 순서로 응수를 살펴보세요.", " is available to the opponent in the continuation. Look first for checks, captures, and threats.", "を相手が次の手順で実際に利用します。まずチェック、取り、脅威の順に応手を見てください。", "可被对手在后续变化中直接利用。请先检查将军、吃子和威胁。", "可被對手在後續變化中直接利用。請先檢查將軍、吃子和威脅。", " está disponible para el rival en la continuación. Busca primero jaques, capturas y amenazas.", " est exploitable par l’adversaire dans la suite. Cherchez d’abord les échecs, prises et menaces.", " steht dem Gegner in der Fortsetzung zur Verfügung. Prüfe zuerst Schachs, Schlagzüge und Drohungen.", " está disponível ao adversário na continuação. Procure primeiro xeques, capturas e ameaças.", " доступен сопернику в продолжении. Сначала ищите шахи, взятия и угрозы."};
// After the risk label: the board shows it, no engine line proves it.
inline constexpr LabelTexts kStructuralThreatSentence = {" 관계 때문에 현재 배치가 흔들릴 수 있습니다. 아직 강제 손실로 보지 말고, 상대의 체크와 잡기를 먼저 계산하세요.", " can make the current setup unstable. Treat it as a warning, not a forced loss, and calculate the opponent's checks and captures first.", "によって現在の配置が不安定になり得ます。強制損とは決めつけず、相手のチェックと取りを先に読んでください。", "可能使当前阵型不稳定。先把它视为警告而非强制损失，并优先计算对手的将军和吃子。", "可能使目前陣型不穩定。先把它視為警告而非強制損失，並優先計算對手的將軍和吃子。", " puede volver inestable la posición. Tómalo como una alerta, no como una pérdida forzada, y calcula primero los jaques y capturas rivales.", " peut fragiliser la position. Voyez-y un avertissement, pas une perte forcée, et calculez d’abord les échecs et prises adverses.", " kann die Stellung instabil machen. Behandle es als Warnung, nicht als erzwungenen Verlust, und berechne zuerst gegnerische Schachs und Schlagzüge.", " pode deixar a posição instável. Trate como alerta, não como perda forçada, e calcule primeiro xeques e capturas do adversário.", " может сделать позицию неустойчивой. Считайте это предупреждением, а не форсированной потерей, и сначала рассчитайте шахи и взятия соперника."};
// After the mate distance.
inline constexpr LabelTexts kMovesAfterCount = {"수 이내", " moves", "手以内", "步以内", "步以內", " jugadas", " coups", " Zügen", " lances", " ходов"};
// Before the mate distance of a mate the verifier did not prove.
inline constexpr LabelTexts kPrincipalMatePrefix = {"메이트 공격 · 대표 수순에서 ", "Mating attack · representative line within ", "メイト攻撃・代表手順で", "将杀进攻 · 代表变化中", "將殺進攻 · 代表變化中", "Ataque de mate · línea representativa en ", "Attaque de mat · variante représentative en ", "Mattangriff · beispielhafte Variante in ", "Ataque de mate · linha representativa em ", "Матовая атака · показательный вариант за "};
// Between the ply count and the gain in pawns of a line holding against all replies.
inline constexpr LabelTexts kPliesAtLeastGain = {"반수 · 최소 기물 +", " ply · at least +", "半手・最低駒得 +", "个半回合 · 至少子力 +", "個半回合 · 至少子力 +", " medios movimientos · al menos +", " demi-coups · au moins +", " Halbzüge · mindestens +", " meios-lances · pelo menos +", " полуходов · не менее +"};
// Before the mate distance of a proved mate.
inline constexpr LabelTexts kForcedMatePrefix = {"강제 메이트 · ", "Forced mate within ", "強制メイト・", "强制将死 · ", "強制將死 · ", "Mate forzado en un máximo de ", "Mat forcé en au plus ", "Erzwungenes Matt innerhalb von ", "Mate forçado em até ", "Форсированный мат не более чем за "};
// Before the ply count of a material line holding against all replies.
inline constexpr LabelTexts kMaterialEdgePrefix = {"다음 ", "Material edge through the next ", "次の", "接下来", "接下來", "Ventaja material durante ", "Avantage matériel sur les ", "Materialvorteil über die nächsten ", "Vantagem material nos próximos ", "Материальный перевес на следующие "};
// Before the gain in pawns of any other material line.
inline constexpr LabelTexts kMaterialRetainedPrefix = {"대표 수순 뒤 남는 기물 +", "Material retained in the line +", "代表手順後に残る駒得 +", "代表变化后保留子力 +", "代表變化後保留子力 +", "Material conservado en la línea +", "Matériel conservé dans la variante +", "Materialgewinn in der Variante +", "Material mantido na linha +", "Материальный перевес в варианте +"};
// Under the opponent's best defence of a line holding against all replies.
inline constexpr LabelTexts kForcedDefenseSentence = {"표시 수순은 상대가 당장의 기물 손실을 가장 작게 만드는 방어 예시입니다. 다른 방어를 만나도 먼저 강제 수와 교환 순서를 다시 계산하세요.", "The shown line is an example of the defense that minimizes the immediate material loss. Against another defense, recalculate the forcing moves and exchange order first.", "表示手順は、相手が直近の駒損を最小にする守りの一例です。別の守りには、強制手と交換順を先に読み直してください。", "所示变化是对手尽量减少眼前子力损失的一种防守。遇到其他防守时，应先重新计算强制着和交换顺序。", "所示變化是對手儘量減少眼前子力損失的一種防守。遇到其他防守時，應先重新計算強制著和交換順序。", "La línea mostrada ejemplifica la defensa que minimiza la pérdida material inmediata. Ante otra defensa, recalcula primero los golpes forzantes y el orden de cambios.", "La variante montre une défense qui minimise la perte matérielle immédiate. Face à une autre défense, recalculez d’abord les coups forcés et l’ordre des échanges.", "Die Variante zeigt eine Verteidigung, die den unmittelbaren Materialverlust minimiert. Gegen eine andere Verteidigung müssen zuerst Zwangszüge und Abtauschfolge neu berechnet werden.", "A linha mostra uma defesa que minimiza a perda material imediata. Contra outra defesa, recalcule primeiro os lances forçantes e a ordem das trocas.", "Показан пример защиты, сводящей ближайшие материальные потери к минимуму. Против другой защиты сначала пересчитайте форсирующие ходы и порядок разменов."};
// The heading of the deviation section.
inline constexpr LabelTexts kOpeningDeviationHeading = {"오프닝 이탈", "Opening deviation", "定跡からの離脱", "偏离开局", "偏離開局", "Desviación de apertura", "Sortie de l’ouverture", "Abweichung von der Eröffnung", "Desvio da abertura", "Отклонение от дебюта"};
// Before the name of the opening the opponent left.
inline constexpr LabelTexts kOpponentLeftOpeningPrefix = {"상대가 이전 오프닝 수순에서 벗어났습니다: ", "The opponent left the previous opening: ", "相手が直前の定跡から外れました: ", "对手偏离了此前的开局: ", "對手偏離了此前的開局: ", "El rival salió de la apertura anterior: ", "L’adversaire a quitté l’ouverture précédente : ", "Der Gegner wich von der bisherigen Eröffnung ab: ", "O adversário saiu da abertura anterior: ", "Соперник отклонился от прежнего дебюта: "};
// Before the ordinal "k/m" of the recovery suggestion.
inline constexpr LabelTexts kOpeningRecoveryPrefix = {"오프닝 복귀 ", "Opening recovery ", "定跡への復帰 ", "开局修正 ", "開局修正 ", "Recuperación de apertura ", "Retour dans l’ouverture ", "Eröffnungsrückkehr ", "Recuperação da abertura ", "Возврат в дебют "};
// After the recovery move's SAN in the title.
inline constexpr LabelTexts kRecommendedMove = {"추천 수", "Recommended move", "推奨手", "推荐着法", "推薦著法", "Jugada recomendada", "Coup conseillé", "Empfohlener Zug", "Lance recomendado", "Рекомендуемый ход"};
// The heading of the suggested continuation.
inline constexpr LabelTexts kSuggestedLineHeading = {"추천 수순", "Suggested line", "推奨手順", "推荐路线", "推薦路線", "Línea sugerida", "Variante conseillée", "Empfohlene Variante", "Linha sugerida", "Рекомендуемый вариант"};
// Before the "a/b" progress in the book line.
inline constexpr LabelTexts kProgressPrefix = {"진행 ", "Progress ", "進行 ", "进度 ", "進度 ", "Progreso ", "Progression ", "Fortschritt ", "Progresso ", "Прогресс "};

}  // namespace tarn::text::cards
