-- Master data kept in the web overview (schwellwacht-auswertung, role Verwalter): every
-- change on record, the absences of the people, who answers for a department, and which
-- file of the HR system a photo came from. Four tables of their own; the tables that the
-- stations and other programs know stay as they are. Every statement may run again.

-- Every change of master data: who, when, which person or department, which field, the
-- value before and after (a photo by the MD5 of its bytes). Rows are only ever inserted
-- (the web overview's user may not change or delete them).
CREATE TABLE IF NOT EXISTS STAMMDATEN_PROTOKOLL (
  PROTOKOLL_ID   BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ZEITPUNKT      DATETIME NOT NULL,
  BENUTZER       VARCHAR(64) NOT NULL DEFAULT '',
  HERKUNFT       VARCHAR(20) NOT NULL DEFAULT '',
  VORGANG        VARCHAR(30) NOT NULL DEFAULT '',
  MITARBEITER_ID INT NULL,
  ABTEILUNG_ID   INT NULL,
  FELD           VARCHAR(40) NOT NULL DEFAULT '',
  ALT            TEXT NULL,
  NEU            TEXT NULL,
  KEY IX_PROTOKOLL_MITARBEITER (MITARBEITER_ID, PROTOKOLL_ID),
  KEY IX_PROTOKOLL_ABTEILUNG (ABTEILUNG_ID, PROTOKOLL_ID),
  KEY IX_PROTOKOLL_ZEIT (ZEITPUNKT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Absences of a person, whole days from VON to BIS (both included). ART: "Urlaub",
-- "krank", "Dienstreise", "Schulung". An absence entered by mistake is withdrawn
-- (INAKTIV "J"), never deleted.
CREATE TABLE IF NOT EXISTS ABWESENHEITEN (
  ABWESENHEIT_ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  MITARBEITER_ID INT NOT NULL,
  VON            DATE NOT NULL,
  BIS            DATE NOT NULL,
  ART            VARCHAR(20) NOT NULL DEFAULT '',
  INAKTIV        CHAR(1) COLLATE utf8mb4_bin NOT NULL DEFAULT 'N',
  KEY IX_ABWESENHEITEN_MITARBEITER (MITARBEITER_ID, BIS),
  KEY IX_ABWESENHEITEN_ZEIT (BIS, VON)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Who answers for a department, with the e-mail address that alerts and the morning
-- summary go to. One row per department of VORGABEN_ABTEILUNG at most.
CREATE TABLE IF NOT EXISTS ABTEILUNG_VERANTWORTUNG (
  ABTEILUNG_ID   INT NOT NULL PRIMARY KEY,
  VERANTWORTLICH VARCHAR(150) NOT NULL DEFAULT '',
  EMAIL          VARCHAR(254) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The photo file of the HR import a person's photo was made from (MD5 of the file as
-- delivered), so that the same file imported again changes nothing.
CREATE TABLE IF NOT EXISTS MITARBEITER_FOTO_HERKUNFT (
  MITARBEITER_ID INT NOT NULL PRIMARY KEY,
  QUELLE_MD5     CHAR(32) CHARACTER SET ascii NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
