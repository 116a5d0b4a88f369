#pragma once
// The key store: named values per module and key. A station reads its own row of the
// per-station table (EINSTELLUNGEN unless set otherwise); without one it falls back to
// the master table (<name>_MASTER), whose row may ask to be copied to the station first.
// Station name and employee id come from rUser. All objects share the two queries of
// fdmDB_Key; failures of statements reach the caller.

#include <QString>
#include <optional>

class TDB_Key {
public:
    TDB_Key() { Init(); }

    void Init();
    // The per-station table; upper-cased.
    void SetTabellenname(const QString &Value);
    const QString &Tabellenname() const { return FTabellenname; }

    // The station's value, module and key upper-cased. Missing: the master value, copied
    // first where the master row says "Ja". Empty when missing or ambiguous (with a
    // message).
    QString LeseKey(const QString &sModul, const QString &sKey1);
    // Reads the master row and copies it to the station where it says so.
    void LeseMasterKey(const QString &sModul, const QString &sKey1);
    void SchreibeKey(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung);
    void SchreibeMasterKey(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung,
                           const QString &sKlonen);
    // Changes the station's value, or the master value when the station has no row.
    void UpdateKey(const QString &sModul, const QString &sKey1, const QString &sWert);

private:
    void openStationRow(const QString &module, const QString &key);
    // The master value when the master holds exactly one row.
    std::optional<QString> readMaster(const QString &module, const QString &key);
    // Copies a master value to the station unless another station has just done so.
    void copyMaster(const QString &module, const QString &key, const QString &value, const QString &description);
    void insertStationRow(const QString &sModul, const QString &sKey1, const QString &sWert, const QString &sBeschreibung);
    QString table() const;
    QString masterTable() const;

    QString FTabellenname;
    // Set while a master value is being copied: the read-back that follows must not
    // start another copy, even if the server did not give back the row just written.
    bool bCopyRunning = false;
};
