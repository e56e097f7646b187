// The sentences of the game-end card, per text column (label resolution).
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

}  // namespace tarn::text::cards
