// The sentences that belong to one panel card each, per text column (label
// resolution). A sentence around a value is one template per column, with the
// value as a named placeholder (text/sentence_format.h).
#pragma once

#include "text/locale.h"

namespace tarn::text::cards {

// The move that gave mate: {move} is its SAN.
inline constexpr LabelTexts kCheckmateLastMove = {"체크메이트를 만든 마지막 수: {move}.", "Final move delivering checkmate: {move}.", "チェックメイトを決めた最終手：{move}。", "完成将死的最后一着：{move}。", "完成將死的最後一著：{move}。", "Jugada final que da mate: {move}.", "Dernier coup donnant mat : {move}.", "Letzter Zug zum Schachmatt: {move}.", "Lance final que dá xeque-mate: {move}.", "Последний ход, поставивший мат: {move}."};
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
// The engine line shows the opponent using the risk {label}. The label stands
// apart (before a colon) wherever a language would otherwise have to agree
// with its gender, number or article.
inline constexpr LabelTexts kConfirmedThreatSentence = {"{label}: 상대가 다음 수순에서 이를 실제로 이용합니다. 먼저 체크, 잡기, 위협 순서로 응수를 살펴보세요.", "{label}: the opponent can use it in the continuation. Look first for checks, captures, and threats.", "{label}を相手が次の手順で実際に利用します。まずチェック、取り、脅威の順に応手を見てください。", "{label}可被对手在后续变化中直接利用。请先检查将军、吃子和威胁。", "{label}可被對手在後續變化中直接利用。請先檢查將軍、吃子和威脅。", "{label}: el rival puede sacar partido de ello en la continuación. Busca primero jaques, capturas y amenazas.", "{label} : l’adversaire peut l’exploiter dans la suite. Cherchez d’abord les échecs, prises et menaces.", "{label}: Der Gegner kann das in der Fortsetzung ausnutzen. Prüfe zuerst Schachs, Schlagzüge und Drohungen.", "{label}: o adversário pode aproveitar isso na continuação. Procure primeiro xeques, capturas e ameaças.", "{label}: соперник может воспользоваться этим в продолжении. Сначала ищите шахи, взятия и угрозы."};
// The board shows the risk {label}, no engine line proves it.
inline constexpr LabelTexts kStructuralThreatSentence = {"{label}: 현재 배치가 흔들릴 수 있습니다. 아직 강제 손실로 보지 말고, 상대의 체크와 잡기를 먼저 계산하세요.", "{label}: the current setup may become unstable. Treat it as a warning, not a forced loss, and calculate the opponent's checks and captures first.", "{label}によって現在の配置が不安定になり得ます。強制損とは決めつけず、相手のチェックと取りを先に読んでください。", "{label}可能使当前阵型不稳定。先把它视为警告而非强制损失，并优先计算对手的将军和吃子。", "{label}可能使目前陣型不穩定。先把它視為警告而非強制損失，並優先計算對手的將軍和吃子。", "{label}: la posición puede volverse inestable. Tómalo como una alerta, no como una pérdida forzada, y calcula primero los jaques y capturas rivales.", "{label} : la position peut devenir fragile. Voyez-y un avertissement, pas une perte forcée, et calculez d’abord les échecs et prises adverses.", "{label}: Die Stellung kann instabil werden. Behandle das als Warnung, nicht als erzwungenen Verlust, und berechne zuerst gegnerische Schachs und Schlagzüge.", "{label}: a posição pode ficar instável. Trate isso como um alerta, não como perda forçada, e calcule primeiro xeques e capturas do adversário.", "{label}: позиция может стать неустойчивой. Считайте это предупреждением, а не форсированной потерей, и сначала рассчитайте шахи и взятия соперника."};
// The heading of the deviation section.
inline constexpr LabelTexts kOpeningDeviationHeading = {"오프닝 이탈", "Opening deviation", "定跡からの離脱", "偏离开局", "偏離開局", "Desviación de apertura", "Sortie de l’ouverture", "Abweichung von der Eröffnung", "Desvio da abertura", "Отклонение от дебюта"};
// The opening the opponent left: {opening} is its name.
inline constexpr LabelTexts kOpponentLeftOpening = {"상대가 이전 오프닝 수순에서 벗어났습니다: {opening}", "The opponent left the previous opening: {opening}", "相手が直前の定跡から外れました：{opening}", "对手偏离了此前的开局：{opening}", "對手偏離了此前的開局：{opening}", "El rival salió de la apertura anterior: {opening}", "L’adversaire a quitté l’ouverture précédente : {opening}", "Der Gegner wich von der bisherigen Eröffnung ab: {opening}", "O adversário saiu da abertura anterior: {opening}", "Соперник отклонился от прежнего дебюта: {opening}"};
// The recovery suggestion {k} of at most {m}.
inline constexpr LabelTexts kOpeningRecovery = {"오프닝 복귀 {k}/{m}", "Opening recovery {k}/{m}", "定跡への復帰 {k}/{m}", "开局修正 {k}/{m}", "開局修正 {k}/{m}", "Recuperación de apertura {k}/{m}", "Retour dans l’ouverture {k}/{m}", "Eröffnungsrückkehr {k}/{m}", "Recuperação da abertura {k}/{m}", "Возврат в дебют {k}/{m}"};
// After the recovery move's SAN in the title.
inline constexpr LabelTexts kRecommendedMove = {"추천 수", "Recommended move", "推奨手", "推荐着法", "推薦著法", "Jugada recomendada", "Coup conseillé", "Empfohlener Zug", "Lance recomendado", "Рекомендуемый ход"};
// The heading of the suggested continuation.
inline constexpr LabelTexts kSuggestedLineHeading = {"추천 수순", "Suggested line", "推奨手順", "推荐路线", "推薦路線", "Línea sugerida", "Variante conseillée", "Empfohlene Variante", "Linha sugerida", "Рекомендуемый вариант"};
// The progress in the book line: ply {ply} of {plies}.
inline constexpr LabelTexts kProgress = {"진행 {ply}/{plies}", "Progress {ply}/{plies}", "進行 {ply}/{plies}", "进度 {ply}/{plies}", "進度 {ply}/{plies}", "Progreso {ply}/{plies}", "Progression {ply}/{plies}", "Fortschritt {ply}/{plies}", "Progresso {ply}/{plies}", "Прогресс {ply}/{plies}"};

}  // namespace tarn::text::cards
