/*
 * Looks up a column's character set in information_schema and rewrites text so that each character
 * fits it. holds decides what a set takes. Fit keeps a held character; otherwise it tries the
 * character's compatibility decomposition without non-spacing marks, then the byHand table, then
 * "?".
 */
#include "db/TextForColumn.h"

#include "db/MyQuery.h"
#include "platform/AnsiCodePage.h"

#include <QHash>

namespace {

// ASCII fits everywhere, and the three full Unicode sets take everything. The three-byte sets take
// only the Basic Multilingual Plane. For latin1, a character counts as held when StringToAnsi does
// not turn it into "?". An unknown set holds ASCII only.
bool holds(const QString &charset, char32_t c)
{
    if (c < 0x80)
        return true;
    if (charset == QLatin1String("utf8mb4") || charset == QLatin1String("utf16") || charset == QLatin1String("utf32"))
        return true;
    if (charset == QLatin1String("utf8mb3") || charset == QLatin1String("utf8") || charset == QLatin1String("ucs2"))
        return c <= 0xFFFF;
    if (charset == QLatin1String("latin1"))
        return c <= 0xFFFF && StringToAnsi(QString(QChar(char16_t(c)))) != "?";
    return false;
}

// Letters that have no form "letter + accent" in Unicode.
char32_t byHand(char32_t c)
{
    static const QHash<char32_t, char32_t> letters = {
        {U'Ł', U'L'}, {U'ł', U'l'}, {U'Đ', U'D'}, {U'đ', U'd'}, {U'Ħ', U'H'}, {U'ħ', U'h'}, {U'ı', U'i'},
        {U'Ŧ', U'T'}, {U'ŧ', U't'}, {U'Ø', U'O'}, {U'ø', U'o'}, {U'Ŋ', U'N'}, {U'ŋ', U'n'}, {U'ĸ', U'k'},
    };
    // 0 means no mapping, which Fit treats as none.
    return letters.value(c, 0);
}

}  // namespace

namespace TextForColumn {

QString CharsetOf(TMyConnection &connection, const QString &table, const QString &column)
{
    TMyQuery q(&connection);
    q.SQL.SetText(
        QStringLiteral("SELECT CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                       ":Tabelle AND COLUMN_NAME = :Spalte"));
    q.ParamByName(QStringLiteral("Tabelle")).SetAsString(table);
    q.ParamByName(QStringLiteral("Spalte")).SetAsString(column);
    q.Open();
    return q.Eof() ? QString() : q.Fields(0).AsString();
}

QString Fit(const QString &text, const QString &charset)
{
    QString fitted;
    // Walks whole code points, so a surrogate pair in a utf8mb3 column becomes one "?", not two.
    for (const char32_t c : text.toUcs4()) {
        if (holds(charset, c)) {
            fitted += QString::fromUcs4(&c, 1);
            continue;
        }
        // "Ż" is "Z" and a dot above: what is left without the marks, if it fits.
        QString plain;
        // "ć" decomposes to "c" plus a combining acute; the mark is dropped and "c" kept.
        // Compatibility forms split too, so "ﬁ" gives "fi".
        for (const char32_t part : QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD).toUcs4()) {
            if (QChar::category(part) != QChar::Mark_NonSpacing && holds(charset, part))
                plain += QString::fromUcs4(&part, 1);
        }
        const char32_t letter = byHand(c);
        // Used only when decomposition left nothing that fits: "Ł" does not decompose, so plain is
        // empty and the table gives "L".
        if (plain.isEmpty() && letter)
            plain = QString::fromUcs4(&letter, 1);
        fitted += plain.isEmpty() ? QStringLiteral("?") : plain;
    }
    return fitted;
}

}  // namespace TextForColumn
