// The sentences of the forced-line card, per text column (label resolution).
#pragma once

#include "text/locale.h"

namespace tarn::text::forced_line {

// A proved mate: before the mate distance in moves, then kMovesSuffix.
inline constexpr LabelTexts kForcedMateWithin = {"강제 메이트 · ", "Forced mate within ", "強制メイト・", "强制将死 · ", "強制將死 · ", "Mate forzado en un máximo de ", "Mat forcé en au plus ", "Erzwungenes Matt innerhalb von ", "Mate forçado em até ", "Форсированный мат не более чем за "};
// An unproved mate: before the mate distance in moves, then kMovesSuffix.
inline constexpr LabelTexts kMatingAttackWithin = {"메이트 공격 · 대표 수순에서 ", "Mating attack · representative line within ", "メイト攻撃・代表手順で", "将杀进攻 · 代表变化中", "將殺進攻 · 代表變化中", "Ataque de mate · línea representativa en ", "Attaque de mat · variante représentative en ", "Mattangriff · beispielhafte Variante in ", "Ataque de mate · linha representativa em ", "Матовая атака · показательный вариант за "};
// After the mate distance.
inline constexpr LabelTexts kMovesSuffix = {"수 이내", " moves", "手以内", "步以内", "步以內", " jugadas", " coups", " Zügen", " lances", " ходов"};
// A gain held against every reply: before the line's length in plies, then kPlyAtLeast and the gain in pawns.
inline constexpr LabelTexts kMaterialEdgeThrough = {"다음 ", "Material edge through the next ", "次の", "接下来", "接下來", "Ventaja material durante ", "Avantage matériel sur les ", "Materialvorteil über die nächsten ", "Vantagem material nos próximos ", "Материальный перевес на следующие "};
// Between the line's length in plies and the gain in pawns.
inline constexpr LabelTexts kPlyAtLeast = {"반수 · 최소 기물 +", " ply · at least +", "半手・最低駒得 +", "个半回合 · 至少子力 +", "個半回合 · 至少子力 +", " medios movimientos · al menos +", " demi-coups · au moins +", " Halbzüge · mindestens +", " meios-lances · pelo menos +", " полуходов · не менее +"};
// A gain the line shows but no search proved: before the gain in pawns.
inline constexpr LabelTexts kMaterialRetained = {"대표 수순 뒤 남는 기물 +", "Material retained in the line +", "代表手順後に残る駒得 +", "代表变化后保留子力 +", "代表變化後保留子力 +", "Material conservado en la línea +", "Matériel conservé dans la variante +", "Materialgewinn in der Variante +", "Material mantido na linha +", "Материальный перевес в варианте +"};
// The line of the "Opponent's best defense" section.
inline constexpr LabelTexts kBestDefenseExample = {"표시 수순은 상대가 당장의 기물 손실을 가장 작게 만드는 방어 예시입니다. 다른 방어를 만나도 먼저 강제 수와 교환 순서를 다시 계산하세요.", "The shown line is an example of the defense that minimizes the immediate material loss. Against another defense, recalculate the forcing moves and exchange order first.", "表示手順は、相手が直近の駒損を最小にする守りの一例です。別の守りには、強制手と交換順を先に読み直してください。", "所示变化是对手尽量减少眼前子力损失的一种防守。遇到其他防守时，应先重新计算强制着和交换顺序。", "所示變化是對手儘量減少眼前子力損失的一種防守。遇到其他防守時，應先重新計算強制著和交換順序。", "La línea mostrada ejemplifica la defensa que minimiza la pérdida material inmediata. Ante otra defensa, recalcula primero los golpes forzantes y el orden de cambios.", "La variante montre une défense qui minimise la perte matérielle immédiate. Face à une autre défense, recalculez d’abord les coups forcés et l’ordre des échanges.", "Die Variante zeigt eine Verteidigung, die den unmittelbaren Materialverlust minimiert. Gegen eine andere Verteidigung müssen zuerst Zwangszüge und Abtauschfolge neu berechnet werden.", "A linha mostra uma defesa que minimiza a perda material imediata. Contra outra defesa, recalcule primeiro os lances forçantes e a ordem das trocas.", "Показан пример защиты, сводящей ближайшие материальные потери к минимуму. Против другой защиты сначала пересчитайте форсирующие ходы и порядок разменов."};

}  // namespace tarn::text::forced_line
