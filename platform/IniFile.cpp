/*
 * Reads INI text: the bytes are decoded once and split into lines, and each lookup scans those
 * lines afresh. Sections and keys match case-insensitively, and only the first section of a name
 * is searched. find returns a null string for a missing key, and ReadString, SectionExists and
 * ValueExists build their answers on that.
 */
#include "platform/IniFile.h"

#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

// The encodings an editor offers for an INI file, told apart as Windows does: a UTF-16
// byte-order mark ("Unicode" in Notepad, little or big endian), UTF-8 with or without
// its mark, and anything that is not valid UTF-8 is ANSI.
QString decode(const QByteArray &bytes)
{
    // The UTF-16 marks are tested before the UTF-8 one, and each mark is dropped before decoding.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // A stateless decoder makes hasError judge this buffer alone. Text with any invalid UTF-8
    // sequence is decoded anew as ANSI.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return AnsiToString(bytes);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// A value as the profile-string interface returns it: trimmed, one pair of enclosing
// quotes removed, cut to the longest value.
QString valueOf(const QString &text)
{
    QString value = trimBlanks(text);
    // Quotes go only when the same quote sits at both ends. 'abc' gives abc, "abc' stays as it is,
    // and ""abc"" loses one pair only.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value = value.left(TIniFile::MaxValueLength);
    // An empty value is turned from null into empty, because a null result of find means the key
    // is absent.
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

}  // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    load(file.readAll());
}

TIniFile TIniFile::FromBytes(const QByteArray &content)
{
    TIniFile ini;
    ini.load(content);
    return ini;
}

void TIniFile::load(const QByteArray &content)
{
    m_loaded = true;
    const QString text = decode(content);
    // Splitting on LF and then chopping a trailing CR reads both CRLF and LF files.
    m_lines = text.split(QLatin1Char('\n'));
    for (QString &line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
}

QString TIniFile::find(const QString &section, const QString &ident, bool *sectionFound) const
{
    bool inSection = false;
    for (const QString &raw : m_lines) {
        const QString line = trimBlanks(raw);
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A header without ']' takes the rest of the line as its name, and "[ Main ]" names
            // Main.
            const QString name = trimBlanks(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            if (inSection)
                break;  // only the first section of that name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection && sectionFound)
                *sectionFound = true;
            continue;
        }
        // A null ident only looks for the section header. Entries before any header are never
        // matched.
        if (!inSection || ident.isNull())
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (trimBlanks(line.left(eq)).compare(ident, Qt::CaseInsensitive) != 0)
            continue;
        return valueOf(line.mid(eq + 1));
    }
    return QString();
}

QList<QPair<QString, QString>> TIniFile::ReadSection(const QString &section) const
{
    QList<QPair<QString, QString>> entries;
    bool inSection = false;
    for (const QString &raw : m_lines) {
        const QString line = trimBlanks(raw);
        if (line.startsWith(QLatin1Char('['))) {
            if (inSection)
                break;
            const int close = line.indexOf(QLatin1Char(']'));
            inSection = trimBlanks(close < 0 ? line.mid(1) : line.mid(1, close - 1)).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=', lines starting with '=' and comment lines starting with ';'.
        if (!inSection || eq <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = trimBlanks(line.left(eq));
        // Duplicate keys keep their first value, compared case-insensitively: Port=1 then port=2
        // yields (Port, 1).
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                       [&](const auto &entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
        if (!key.isEmpty() && !known)
            entries.append({key, valueOf(line.mid(eq + 1))});
    }
    return entries;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    const QString value = find(section, ident, nullptr);
    // A present but empty value, as in "Key=", returns empty, not the default.
    return value.isNull() ? defaultValue : value;
}

bool TIniFile::SectionExists(const QString &section) const
{
    bool found = false;
    find(section, QString(), &found);
    return found;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return !find(section, ident, nullptr).isNull();
}
