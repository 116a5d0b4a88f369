#pragma once
// A reader of INI files with the semantics of the Windows profile-string interface:
// section and key names match regardless of case, the first match wins, values are
// trimmed and lose one pair of enclosing quotes, at most 2047 characters come back, and
// a missing file, section or key yields the default.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    // Reads the content of a file that was never written (the settings writer checks its
    // own text with it before it writes).
    static TIniFile FromBytes(const QByteArray &content);

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // Every key of the first section of that name with its value (read as ReadString
    // reads it), in the file's order; a key written twice counts once, the first time.
    QList<QPair<QString, QString>> ReadSection(const QString &section) const;

    const QString &FileName() const { return m_fileName; }
    // False when the file is missing or cannot be read.
    bool Loaded() const { return m_loaded; }

    static constexpr int MaxValueLength = 2047;

private:
    TIniFile() = default;
    void load(const QByteArray &content);
    // The raw value of the key, or a null string.
    QString find(const QString &section, const QString &ident, bool *sectionFound) const;

    QString m_fileName;
    QStringList m_lines;
    bool m_loaded = false;
};
