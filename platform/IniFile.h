#pragma once
// A reader of INI files with the semantics of the Windows profile-string interface:
// section and key names match regardless of case, the first match wins, values are
// trimmed and lose one pair of enclosing quotes, at most 2047 characters come back, and
// a missing file, section or key yields the default.

#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    const QString &FileName() const { return m_fileName; }

    static constexpr int MaxValueLength = 2047;

private:
    QString m_fileName;
    QStringList m_lines;
};
