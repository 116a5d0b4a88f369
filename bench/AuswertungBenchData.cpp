/*
 * Fills the benchmark tables in five set-based statements, each of which draws its rows from the
 * server's sequence tables (seq_1_to_N, seq_0_to_N), so no row is built on the client. The order
 * of the statements matters. Departments come first, then contacts and the employees that point at
 * both. The verdicts follow, and the last statement reads those verdicts back into each employee's
 * last-pass date.
 */
#include "bench/AuswertungBenchData.h"

#include "tests/support/TestDatabase.h"

void SeedAuswertungData(const TestDatabase &db, int employees, int rows, int perDay)
{
    db.Exec(
        QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) "
                       "SELECT seq + 1, CONCAT('Abteilung ', seq), 'N' FROM seq_1_to_20"));
    db.Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) "
                           "SELECT seq + 1, CONCAT('Name', LPAD(seq, 4, '0')), 'Vorname', 'J' FROM seq_1_to_%1")
                .arg(employees));
    // Employee seq + 1 takes contact seq + 1 and department 2 + seq % 20. That covers ids 2..21,
    // which are exactly the ids the first statement made from seq 1..20.
    db.Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, ESD_MESSUNG) "
                           "SELECT seq + 1, seq + 1, 2 + seq % 20, CONCAT('login', seq), 'J' FROM seq_1_to_%1")
                .arg(employees));
    // The placeholders are %1 = employees, %2 = rows - 1 (seq_0_to_%2 yields exactly rows rows)
    // and %3 = perDay. Example with 1000 employees and perDay 2740: row 5480 lies 5480 DIV 2740 =
    // 2 days back. Its time is 06:00 plus (5480 * 37) % 7200 = 1160 s, which gives 06:19:20. It
    // belongs to employee 482, whose login is login481.
    db.Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                           "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) "
                           "SELECT TIMESTAMP(CURDATE() - INTERVAL (seq DIV %3) DAY, '06:00:00') + INTERVAL ((seq * 37) % 7200) SECOND, "
                           "2 + seq % %1, CONCAT('login', 1 + seq % %1), IF(seq % 17 = 0, ' 1.5E8', ' 1.2E6'), ' 2.0E6', ' 1.1E6', "
                           "IF(seq % 17 = 0, ' 8', ''), IF(seq % 17 = 0, 'N', 'J') FROM seq_0_to_%2")
                .arg(employees)
                .arg(rows - 1)
                .arg(perDay));
    // This must run after the verdict insert. An employee without any passing row gets NULL, since
    // MAX over no rows is NULL.
    db.Exec(
        QStringLiteral("UPDATE MITARBEITER M SET DATUM_ESD_MESSUNG = (SELECT MAX(ZEITSTEMPEL) FROM ESD_MESSWERTE_SCHUHE E "
                       "WHERE E.MITARBEITER_ID = M.MITARBEITER_ID AND E.MESSWERTE_OK = 'J')"));
}
