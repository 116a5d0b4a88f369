/*
 * Tests TIniFile reading. Section and key names match regardless of case, values are trimmed and
 * unquoted, and a missing file, section or key yields the caller's default. Long values are cut,
 * and single-byte, UTF-8 and UTF-16 files with a byte order mark read alike. FromBytes builds an
 * instance from memory, and Loaded, SectionExists and ValueExists report what was found.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the content to test.ini in dir, replacing any earlier file, and returns its path. QFile
// closes when it goes out of scope, so the data is written before TIniFile reads it.
QString writeIni(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

}  // namespace

TEST(IniFile, BehavesLikeTheProfileStringInterface)
{
    QTemporaryDir dir;
    // CRLF line ends, a comment line, a duplicate key and a second spelling of the section.
    const TIniFile ini(writeIni(dir,
                                "; comment\r\n"
                                "[Personenerdung]\r\n"
                                "COM = 6 \r\n"
                                "Leer=\r\n"
                                "Zitat=\"  mit Blanks  \"\r\n"
                                "com=7\r\n"
                                "[DB_Server]\r\n"
                                "Username=ABC=DEF\r\n"
                                "[personenerdung]\r\n"
                                "Spaet=1\r\n"));
    const QString d = QStringLiteral("DEF");
    // Names match regardless of case, and "COM = 6 " gives "6": the later com=7 is not used.
    EXPECT_EQ(ini.ReadString(QStringLiteral("personenERDUNG"), QStringLiteral("com"), d), QStringLiteral("6"));
    // An empty value comes back empty and is not replaced by the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Personenerdung"), QStringLiteral("Leer"), d), QString());
    // Surrounding quotes are removed and the blanks inside them are kept.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Personenerdung"), QStringLiteral("Zitat"), d), QStringLiteral("  mit Blanks  "));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Personenerdung"), QStringLiteral("Fehlt"), d), d);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Fehlt"), QStringLiteral("COM"), d), d);
    // Only the first "=" separates the key from its value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("DB_Server"), QStringLiteral("Username"), d), QStringLiteral("ABC=DEF"));
}

TEST(IniFile, MissingFileGivesDefaults)
{
    const TIniFile ini(QStringLiteral("/nonexistent/Einstellungen.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("ERROR")), QStringLiteral("ERROR"));
}

TEST(IniFile, ValuesAreCutAt2047Characters)
{
    QTemporaryDir dir;
    const TIniFile ini(writeIni(dir, "[S]\nK=" + QByteArray(5000, 'x') + "\n"));
    // 5000 characters are written and 2047 come back.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()).size(), 2047);
}

TEST(IniFile, AnsiAndUtf8Files)
{
    QTemporaryDir dir;
    // The same word, once as single-byte text and once as UTF-8 after a mark, must decode to
    // identical strings.
    EXPECT_EQ(TIniFile(writeIni(dir,
                                "[S]\nK=Gr\xFC\xDF"
                                "e\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()),
              QStringLiteral("Grüße"));
    EXPECT_EQ(TIniFile(writeIni(dir,
                                "\xEF\xBB\xBF[S]\nK=Gr\xC3\xBC\xC3\x9F"
                                "e\n"))
                  .ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()),
              QStringLiteral("Grüße"));
}

TEST(IniFile, Utf16WithByteOrderMarkInBothByteOrders)
{
    QTemporaryDir dir;
    // "[S]\r\nK=Grüße\r\n" in UTF-16, little and big endian, each with its mark.
    const QString text = QStringLiteral("[S]\r\nK=Grüße\r\n");
    // Each UTF-16 code unit is split into two bytes, low byte first for le and high byte first for
    // be; every character used here fits in one unit.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    for (const QByteArray &content : {le, be})
        EXPECT_EQ(TIniFile(writeIni(dir, content)).ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()),
                  QStringLiteral("Grüße"));
}

TEST(IniFile, SectionsAndKeysThatExist)
{
    // Built from bytes with no file involved, so Loaded is true.
    const TIniFile ini = TIniFile::FromBytes("[A]\nleer=\n[B]\n");
    EXPECT_TRUE(ini.Loaded());
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("B")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("C")));
    // ValueExists is true for a key with an empty value and false for a key that belongs to
    // another section.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("LEER")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("leer"), QStringLiteral("x")), QString());
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("B"), QStringLiteral("leer")));
    EXPECT_FALSE(TIniFile(QStringLiteral("/nonexistent/x.ini")).Loaded());
}
