// Internal: the compiled-in label tables, one row per key and one text per
// column (UTF-8, exactly as shown, never with a leading or trailing space).
// A text that holds a value is a whole template per column ("{value}",
// text/sentence_format.h), so each language places the value itself.
#pragma once

#include <string_view>

#include "text/locale.h"

namespace tarn::text::tables {

struct LabelRow {
  std::string_view key;
  LabelTexts texts;
};

inline constexpr LabelRow kVerdictLabels[] = {
    {"brilliant", {"묘수", "Brilliant", "妙手", "妙手", "妙著", "Brillante", "Brillant", "Genialer Zug", "Brilhante", "Блестящий ход"}},
    {"great", {"훌륭한 수", "Great move", "素晴らしい手", "精彩好棋", "精彩好棋", "Gran jugada", "Très bon coup", "Großartiger Zug", "Ótimo lance", "Отличный ход"}},
    {"best", {"최선의 수", "Best move", "最善手", "最佳着法", "最佳著法", "Mejor jugada", "Meilleur coup", "Bester Zug", "Melhor lance", "Лучший ход"}},
    {"excellent", {"매우 좋은 수", "Excellent", "好手", "优秀", "優秀", "Excelente", "Excellent", "Ausgezeichnet", "Excelente", "Очень хороший ход"}},
    {"good", {"좋은 수", "Good", "良い手", "好棋", "好棋", "Buena jugada", "Bon", "Guter Zug", "Bom", "Хороший ход"}},
    {"book", {"오프닝 정석", "Book", "定跡", "开局定式", "開局定式", "Teoría", "Théorie", "Theorie", "Teoria", "Теоретический ход"}},
    {"inaccuracy", {"부정확한 수", "Inaccuracy", "疑問手", "不准确", "不精確", "Imprecisión", "Imprécision", "Ungenauigkeit", "Imprecisão", "Неточность"}},
    {"mistake", {"실수", "Mistake", "悪手", "失误", "失誤", "Error", "Erreur", "Fehler", "Erro", "Ошибка"}},
    {"miss", {"기회 놓침", "Miss", "好機を逃した", "错失机会", "錯失機會", "Oportunidad perdida", "Occasion manquée", "Chance verpasst", "Oportunidade perdida", "Упущенная возможность"}},
    {"blunder", {"블런더", "Blunder", "大悪手", "严重失误", "嚴重失誤", "Error grave", "Gaffe", "Grober Fehler", "Erro grave", "Грубая ошибка"}},
    {"missed-mate", {"체크메이트 기회 놓침", "Missed mate", "メイトを逃した", "错失将死", "錯失將死", "Mate desaprovechado", "Mat manqué", "Matt verpasst", "Mate perdido", "Мат упущен"}},
    {"allows-mate", {"체크메이트 허용", "Allows mate", "メイトを許す", "允许对方将死", "允許對方將死", "Permite mate", "Permet le mat", "Lässt Matt zu", "Permite mate", "Допускает мат"}},
    {"mate-loss-persists", {"이미 상대의 강제 메이트 국면", "Opponent's forced mate already exists", "相手の強制メイトが継続中", "对手已有强制将死", "對手已有強制將死", "El mate forzado rival persiste", "Le mat forcé adverse demeure", "Erzwungenes Matt des Gegners bleibt bestehen", "O mate forçado do adversário persiste", "Форсированный мат соперника сохраняется"}},
    {"analysis-inconclusive", {"분석 결론 보류", "Analysis inconclusive", "判定保留", "分析无定论", "分析無定論", "Análisis no concluyente", "Analyse non concluante", "Analyse nicht eindeutig", "Análise inconclusiva", "Анализ не даёт вывода"}},
};

inline constexpr LabelRow kLineRoleLabels[] = {
    {"played", {"둔 수", "Played move", "指した手", "实战着法", "實戰著法", "Jugada realizada", "Coup joué", "Gespielter Zug", "Lance jogado", "Сыгранный ход"}},
    {"review-continuation", {"이후 수순", "Continuation", "以後の手順", "后续变化", "後續變化", "Continuación", "Suite", "Fortsetzung", "Continuação", "Продолжение"}},
    {"terminal", {"마지막 수", "Final move", "最終手", "最后一着", "最後一著", "Última jugada", "Dernier coup", "Letzter Zug", "Último lance", "Последний ход"}},
    {"principal", {"주요 수순", "Main line", "主要変化", "主要变化", "主要變化", "Línea principal", "Variante principale", "Hauptvariante", "Linha principal", "Главный вариант"}},
    {"best-alternative", {"더 나은 수", "Better move", "より良い手", "更好的着法", "更好的著法", "Mejor alternativa", "Meilleure option", "Besserer Zug", "Alternativa melhor", "Более сильный ход"}},
    {"punishment", {"상대 반박", "Best reply", "最善の応手", "最佳应对", "最佳應對", "Mejor respuesta", "Meilleure réponse", "Beste Antwort", "Melhor resposta", "Лучший ответ"}},
    {"confirmed-evidence", {"확인 수순", "Verified line", "確認済み手順", "已验证变化", "已驗證變化", "Línea verificada", "Variante vérifiée", "Geprüfte Variante", "Linha verificada", "Проверенный вариант"}},
    {"structural-evidence", {"공격 경로", "Attack path", "攻撃経路", "攻击路径", "攻擊路徑", "Ruta de ataque", "Axe d’attaque", "Angriffslinie", "Rota de ataque", "Линия атаки"}},
    {"all-replies-proof", {"강제 수순", "Forced line", "強制手順", "强制变化", "強制變化", "Línea forzada", "Variante forcée", "Erzwungene Variante", "Linha forçada", "Форсированный вариант"}},
    {"opening-recovery", {"추천 수", "Recommended move", "推奨手", "推荐着法", "推薦著法", "Jugada recomendada", "Coup conseillé", "Empfohlener Zug", "Lance recomendado", "Рекомендуемый ход"}},
    {"training-suggestion", {"연습 추천 수", "Training suggestion", "練習用の候補手", "训练建议着法", "訓練建議著法", "Sugerencia de entrenamiento", "Suggestion d’entraînement", "Trainingsvorschlag", "Sugestão de treino", "Тренировочная подсказка"}},
    {"theory", {"오프닝 수", "Opening move", "定跡手", "开局着法", "開局著法", "Jugada de apertura", "Coup d’ouverture", "Eröffnungszug", "Lance de abertura", "Дебютный ход"}},
    {"engine-continuation", {"엔진 후속 수순", "Engine continuation", "エンジンの続き手順", "引擎后续变化", "引擎後續變化", "Continuación del motor", "Suite du moteur", "Engine-Fortsetzung", "Continuação do motor", "Продолжение движка"}},
};

inline constexpr LabelRow kPanelLabels[] = {
    {"checkmate", {"체크메이트", "Checkmate", "チェックメイト", "将死", "將死", "Jaque mate", "Échec et mat", "Schachmatt", "Xeque-mate", "Мат"}},
    {"stalemate", {"스테일메이트", "Stalemate", "ステイルメイト", "逼和", "逼和", "Ahogado", "Pat", "Patt", "Afogamento", "Пат"}},
    {"critical", {"매우 위험", "Critical", "重大", "严重", "嚴重", "Crítico", "Critique", "Kritisch", "Crítico", "Критично"}},
    {"warning", {"주의", "Warning", "注意", "警告", "警告", "Atención", "Attention", "Warnung", "Atenção", "Внимание"}},
    {"notice", {"확인 필요", "Notice", "確認", "提示", "提示", "Aviso", "À vérifier", "Hinweis", "Aviso", "Примечание"}},
    {"confirmed", {"엔진 확인", "Engine verified", "エンジン確認済み", "引擎已验证", "引擎已驗證", "Verificado por el motor", "Vérifié par le moteur", "Engine-geprüft", "Verificado pelo motor", "Проверено движком"}},
    {"structural", {"보드 근거", "Board evidence", "盤面根拠", "棋盘依据", "棋盤依據", "Indicio en el tablero", "Indice sur l’échiquier", "Indiz aus der Stellung", "Indício no tabuleiro", "Признак на доске"}},
    {"forced-mate", {"강제 메이트", "Forced mate", "強制メイト", "强制将死", "強制將死", "Mate forzado", "Mat forcé", "Erzwungenes Matt", "Mate forçado", "Форсированный мат"}},
    {"principal-mate", {"주요 수순의 메이트", "Main-line mate", "主要変化のメイト", "主要变化中的将死", "主要變化中的將死", "Mate en la línea principal", "Mat dans la variante principale", "Matt in der Hauptvariante", "Mate na linha principal", "Мат в главном варианте"}},
    {"forced-material", {"강제 기물 이득", "Forced material", "強制的な駒得", "强制得子", "強制得子", "Ganancia material forzada", "Gain matériel forcé", "Erzwungener Materialgewinn", "Ganho material forçado", "Форсированный выигрыш материала"}},
    {"material-gain", {"기물 이득", "Material gain", "駒得", "得子", "得子", "Ganancia material", "Gain matériel", "Materialgewinn", "Ganho material", "Выигрыш материала"}},
    {"book-transposition", {"정석 합류", "Book transposition", "定跡への合流", "转入定式", "轉入定式", "Transposición teórica", "Transposition théorique", "Zugumstellung in die Theorie", "Transposição teórica", "Переход в теорию"}},
    {"opening-principle", {"오프닝 원칙", "Opening principle", "序盤の原則", "开局原则", "開局原則", "Principio de apertura", "Principe d’ouverture", "Eröffnungsprinzip", "Princípio de abertura", "Дебютный принцип"}},
    {"engine-principal", {"엔진 추천", "Engine choice", "エンジン推奨", "引擎推荐", "引擎推薦", "Elección del motor", "Choix du moteur", "Engine-Empfehlung", "Escolha do motor", "Выбор движка"}},
    {"theory", {"정석 국면", "Book position", "定跡局面", "定式局面", "定式局面", "Posición teórica", "Position théorique", "Theoriestellung", "Posição teórica", "Теоретическая позиция"}},
};

inline constexpr LabelRow kRiskLabels[] = {
    {"check", {"체크", "Check", "チェック", "将军", "將軍", "Jaque", "Échec", "Schach", "Xeque", "Шах"}},
    {"hanging", {"수비 없는 기물", "Hanging piece", "浮き駒", "无保护棋子", "無保護棋子", "Pieza indefensa", "Pièce en prise", "Ungedeckte Figur", "Peça solta", "Фигура под боем"}},
    {"bad-exchange", {"불리한 교환", "Bad exchange", "不利な交換", "不利兑子", "不利兌子", "Cambio desfavorable", "Échange défavorable", "Ungünstiger Abtausch", "Troca desfavorável", "Невыгодный размен"}},
    {"double-attack", {"이중 공격", "Double attack", "両取り", "双重攻击", "雙重攻擊", "Ataque doble", "Double attaque", "Doppelangriff", "Ataque duplo", "Двойной удар"}},
    {"underdefended", {"수비 부족", "Underdefended", "守備不足", "防守不足", "防守不足", "Defensa insuficiente", "Défense insuffisante", "Unzureichend gedeckt", "Defesa insuficiente", "Недостаточная защита"}},
    {"absolute-pin", {"절대 핀", "Absolute pin", "絶対ピン", "绝对牵制", "絕對牽制", "Clavada absoluta", "Clouage absolu", "Absolute Fesselung", "Cravada absoluta", "Абсолютная связка"}},
    {"relative-pin", {"상대적 핀", "Relative pin", "相対ピン", "相对牵制", "相對牽制", "Clavada relativa", "Clouage relatif", "Relative Fesselung", "Cravada relativa", "Относительная связка"}},
    {"defender-removal", {"수비수 제거", "Defender removal", "守備駒の除去", "消除防守子", "消除防守子", "Eliminación del defensor", "Élimination du défenseur", "Beseitigung des Verteidigers", "Remoção do defensor", "Устранение защитника"}},
    {"overloaded-defender", {"과부하된 수비수", "Overloaded defender", "守備駒の過負荷", "防守子超负荷", "防守子超負荷", "Defensor sobrecargado", "Défenseur surchargé", "Überlasteter Verteidiger", "Defensor sobrecarregado", "Перегруженный защитник"}},
    {"xray-battery", {"엑스레이 공격", "X-ray attack", "X線攻撃", "透视攻击", "透視攻擊", "Ataque de rayos X", "Attaque en rayons X", "Röntgenangriff", "Ataque de raio X", "Рентгеновская атака"}},
    {"skewer", {"꼬치 공격", "Skewer", "串刺し", "串击", "串擊", "Enfilada", "Enfilade", "Spieß", "Espeto", "Линейный удар"}},
    {"promotion-threat", {"승격 위협", "Promotion threat", "昇格の脅威", "升变威胁", "升變威脅", "Amenaza de promoción", "Menace de promotion", "Umwandlungsdrohung", "Ameaça de promoção", "Угроза превращения"}},
};

inline constexpr LabelTexts kOtherRiskLabel = {"전술 위험", "Tactical risk", "戦術的リスク", "战术风险", "戰術風險", "Riesgo táctico", "Risque tactique", "Taktisches Risiko", "Risco tático", "Тактический риск"};

inline constexpr LabelTexts kOpeningChoiceStageHeading = {"오프닝 선택", "Opening choices", "定跡の選択", "开局选择", "開局選擇", "Opciones de apertura", "Choix d’ouverture", "Eröffnungswahl", "Opções de abertura", "Выбор дебюта"};
inline constexpr LabelTexts kMainChoiceHeading = {"대표 수", "Main choice", "第一候補", "首选", "首選", "Opción principal", "Choix principal", "Hauptfortsetzung", "Escolha principal", "Основное продолжение"};
inline constexpr LabelTexts kAlternativeChoiceHeading = {"다른 선택", "Alternative", "別の候補", "其他选择", "其他選擇", "Alternativa", "Autre choix", "Alternative", "Alternativa", "Другой вариант"};
inline constexpr LabelTexts kPlanSectionHeadings[] = {{"핵심 아이디어", "Core idea", "中心となる考え", "核心思路", "核心思路", "Idea central", "Idée centrale", "Kernidee", "Ideia central", "Основная идея"}, {"백의 계획", "White's plan", "白のプラン", "白方计划", "白方計劃", "Plan de las blancas", "Plan des Blancs", "Plan von Weiß", "Plano das brancas", "План белых"}, {"흑의 계획", "Black's plan", "黒のプラン", "黑方计划", "黑方計劃", "Plan de las negras", "Plan des Noirs", "Plan von Schwarz", "Plano das pretas", "План чёрных"}, {"폰 구조·핵심 돌파", "Pawn structure & key breaks", "ポーン構造と主要なブレイク", "兵形与关键突破", "兵形與關鍵突破", "Estructura de peones y rupturas", "Structure de pions et ruptures", "Bauernstruktur und Hebel", "Estrutura de peões e rupturas", "Пешечная структура и прорывы"}};
inline constexpr LabelTexts kDangerHeadings[] = {{"위험의 핵심", "The core danger", "危険の核心", "危险的核心", "危險的核心", "El peligro principal", "Le cœur du danger", "Die Hauptgefahr", "O perigo principal", "Главная опасность"}, {"상대의 최선 방어", "Opponent's best defense", "相手の最善防御", "对手的最佳防守", "對手的最佳防守", "La mejor defensa rival", "La meilleure défense adverse", "Die beste gegnerische Verteidigung", "A melhor defesa adversária", "Лучшая защита соперника"}};
inline constexpr LabelTexts kEndingHeadings[] = {{"게임 결과", "Game result", "対局結果", "对局结果", "對局結果", "Resultado de la partida", "Résultat de la partie", "Partieergebnis", "Resultado da partida", "Результат партии"}, {"종료 이유", "Why the game ended", "終局の理由", "结束原因", "結束原因", "Por qué terminó la partida", "Pourquoi la partie est terminée", "Warum die Partie endete", "Por que a partida terminou", "Почему партия завершилась"}};

inline constexpr LabelTexts kSectionHeadings[] = {{"진행 수순", "Played", "実戦手順", "已走着法", "已走著法", "Jugadas realizadas", "Coups joués", "Gespielte Züge", "Lances jogados", "Сыграно"}, {"관련 오프닝", "Related openings", "関連する定跡", "相关开局", "相關開局", "Aperturas relacionadas", "Ouvertures liées", "Verwandte Eröffnungen", "Aberturas relacionadas", "Связанные дебюты"}, {"주요 수순", "Main line", "主要変化", "主要变化", "主要變化", "Línea principal", "Variante principale", "Hauptvariante", "Linha principal", "Главный вариант"}};
inline constexpr LabelTexts kPieceNames[] = {{"폰", "pawn", "ポーン", "兵", "兵", "peón", "pion", "Bauer", "peão", "пешка"}, {"나이트", "knight", "ナイト", "马", "馬", "caballo", "cavalier", "Springer", "cavalo", "конь"}, {"비숍", "bishop", "ビショップ", "象", "象", "alfil", "fou", "Läufer", "bispo", "слон"}, {"룩", "rook", "ルーク", "车", "車", "torre", "tour", "Turm", "torre", "ладья"}, {"퀸", "queen", "クイーン", "后", "后", "dama", "dame", "Dame", "dama", "ферзь"}, {"킹", "king", "キング", "王", "王", "rey", "roi", "König", "rei", "король"}};  // pawn..king
// A move line's evaluation and loss, {value} in pawns.
inline constexpr LabelTexts kEvaluationTemplate = {"평가 {value}", "Evaluation {value}", "評価 {value}", "评估 {value}", "評估 {value}", "Evaluación {value}", "Évaluation {value}", "Bewertung {value}", "Avaliação {value}", "Оценка {value}"};
inline constexpr LabelTexts kLossTemplate = {"손실 {value}", "Loss {value}", "損失 {value}", "损失 {value}", "損失 {value}", "Pérdida {value}", "Perte {value}", "Verlust {value}", "Perda {value}", "Потеря {value}"};

// In column order; the difference sentence states {n} pawns.
inline constexpr LocaleText kLocaleTexts[] = {
    {"ko", "상대 킹은 체크 상태가 아니지만 상대에게 둘 수 있는 합법 수가 없어 무승부입니다.", "최선의 수 대비 {n}점 차이입니다."},
    {"en", "The opponent is not in check but has no legal move, so the game is drawn.", "The difference from the best move is {n, plural, one {# point} other {# points}}."},
    {"ja", "相手のキングはチェックされていませんが、相手に合法手がないためステイルメイトで引き分けです。", "最善手との差は{n}点です。"},
    {"zh-CN", "对方王未被将军但无合法着，因此为逼和。", "与最佳着法相差{n}分。"},
    {"zh-TW", "對方王未被將軍但無合法著，因此為逼和。", "與最佳著法相差{n}分。"},
    // Scores show one decimal, and Spanish counts a decimal in the plural ("1,0 puntos").
    {"es", "El rival no está en jaque, pero no tiene jugadas legales: tablas por ahogado.", "La diferencia con la mejor jugada es de {n, plural, one {# puntos} other {# puntos}}."},
    {"fr", "L’adversaire n’est pas en échec mais n’a aucun coup légal : pat.", "L’écart avec le meilleur coup est de {n, plural, one {# point} other {# points}}."},
    {"de", "Der Gegner steht nicht im Schach, hat aber keinen legalen Zug: Patt.", "Der Abstand zum besten Zug beträgt {n, plural, one {# Punkt} other {# Punkte}}."},
    {"pt-BR", "O adversário não está em xeque, mas não tem lance legal: afogamento.", "A diferença para o melhor lance é de {n, plural, one {# ponto} other {# pontos}}."},
    {"ru", "Король соперника не под шахом, но у соперника нет легальных ходов: пат.", "Разница с лучшим ходом — {n, plural, one {# пешка} few {# пешки} many {# пешек} other {# пешки}}."},
};
inline constexpr LabelTexts kTheoryMoveSentences = {"현재 오프닝 구조를 이어 가는 대표 이론 수입니다.", "This is a main theory move that continues the current opening structure.", "現在の序盤構造を引き継ぐ代表的な定跡手です。", "这是延续当前开局结构的主要理论着法。", "這是延續目前開局結構的主要理論著法。", "Es una jugada teórica principal que continúa la estructura actual.", "C’est un coup principal de la théorie, qui prolonge la structure actuelle.", "Dies ist ein Hauptzug der Theorie, der die aktuelle Struktur fortsetzt.", "É um lance teórico principal que continua a estrutura atual.", "Это основной теоретический ход, продолжающий текущую структуру."};

// The "advice-N-of-M" panel label: {n} of {m}.
inline constexpr LabelTexts kAdviceTemplates = {"추천 {n}/{m}", "Advice {n}/{m}", "助言 {n}/{m}", "建议 {n}/{m}", "建議 {n}/{m}",
                                                 "Consejo {n}/{m}", "Conseil {n}/{m}", "Tipp {n}/{m}", "Sugestão {n}/{m}", "Совет {n}/{m}"};

}  // namespace tarn::text::tables
