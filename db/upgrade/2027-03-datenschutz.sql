-- Personal data kept no longer than needed, and every look at one person's data on
-- record (docs/Datenschutz.md). `schwellwacht-datenbank aufbewahrung` (daily by the
-- package's timer) removes or anonymises what is due, by the periods in AUFBEWAHRUNG; the
-- web overview writes the access log. The stations keep working at every point of this
-- step, and every statement may run again.

-- A verdict that has lost its person keeps the department it was counted under (the
-- person's department at that moment), so the statistics of its month stay as they were.
-- NULL while the verdict names its person: then the person's department counts, as before.
-- Added at the end of the table, which MariaDB does in place without copying the rows.
ALTER TABLE ESD_MESSWERTE_SCHUHE ADD COLUMN IF NOT EXISTS ABTEILUNG_ID INT NULL;

-- Since when a person has left (INAKTIV "J"), kept by the server whatever program sets the
-- flag; and when the person's data was anonymised (the end of the period for leavers).
ALTER TABLE MITARBEITER
  ADD COLUMN IF NOT EXISTS INAKTIV_SEIT DATETIME NULL,
  ADD COLUMN IF NOT EXISTS ANONYMISIERT_AM DATETIME NULL;

-- A statement that sets INAKTIV_SEIT itself keeps its value (the leaving day from the HR
-- system); otherwise the moment the flag turns to "J" counts, and the moment goes when the
-- person comes back.
CREATE OR REPLACE TRIGGER MITARBEITER_INAKTIV_SEIT_NEU BEFORE INSERT ON MITARBEITER
  FOR EACH ROW SET NEW.INAKTIV_SEIT = IF(NEW.INAKTIV = 'J', COALESCE(NEW.INAKTIV_SEIT, NOW()), NULL);
CREATE OR REPLACE TRIGGER MITARBEITER_INAKTIV_SEIT_AENDERUNG BEFORE UPDATE ON MITARBEITER
  FOR EACH ROW SET NEW.INAKTIV_SEIT = CASE
    WHEN NEW.INAKTIV <> 'J' THEN NULL
    WHEN OLD.INAKTIV <> 'J' THEN IF(NEW.INAKTIV_SEIT <=> OLD.INAKTIV_SEIT, NOW(), NEW.INAKTIV_SEIT)
    ELSE COALESCE(NEW.INAKTIV_SEIT, NOW()) END;

-- People who had left before this step: the day the change protocol recorded, else today,
-- so that nobody's period is over on the day of the upgrade.
UPDATE MITARBEITER M SET M.INAKTIV_SEIT = COALESCE(
    (SELECT MAX(P.ZEITPUNKT) FROM STAMMDATEN_PROTOKOLL P
     WHERE P.MITARBEITER_ID = M.MITARBEITER_ID AND P.FELD = 'INAKTIV' AND P.NEU = 'J'), NOW())
  WHERE M.INAKTIV = 'J' AND M.INAKTIV_SEIT IS NULL;

-- Who looked at whom: one row for every view of one person's data in the web overview
-- (the person's history, the master-data form, the photo, an export or printed evidence
-- naming people, a person's own copy). The web overview may only add rows; the retention
-- run removes them after their period. No name is kept here: the page shows the person's
-- name as it is now (after anonymisation: none).
CREATE TABLE IF NOT EXISTS ZUGRIFFSPROTOKOLL (
  ZUGRIFF_ID     BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  ZEITPUNKT      DATETIME NOT NULL,
  BENUTZER       VARCHAR(64) NOT NULL,
  WAS            VARCHAR(40) NOT NULL,
  MITARBEITER_ID INT NULL,
  UMFANG         VARCHAR(255) NOT NULL DEFAULT '',
  KEY IX_ZUGRIFF_ZEIT (ZEITPUNKT),
  KEY IX_ZUGRIFF_MITARBEITER (MITARBEITER_ID, ZEITPUNKT),
  KEY IX_ZUGRIFF_BENUTZER (BENUTZER, ZEITPUNKT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- How long each kind of data is kept: one place that the retention run and the web
-- overview read. The unit is part of the name. Changed with
-- `schwellwacht-datenbank aufbewahrung einstellen NAME=WERT` (a works agreement may
-- ask for other periods); a value that is there already stays.
CREATE TABLE IF NOT EXISTS AUFBEWAHRUNG (
  ART           VARCHAR(40) NOT NULL PRIMARY KEY,
  DAUER         INT NOT NULL,
  GEAENDERT_AM  DATETIME NULL,
  GEAENDERT_VON VARCHAR(80) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

INSERT IGNORE INTO AUFBEWAHRUNG (ART, DAUER) VALUES
  ('Urteile_Monate', 24),
  ('Gaeste_Tage', 30),
  ('Ausgeschiedene_Monate', 6),
  ('Stationsverlauf_Monate', 12),
  ('Pruefungen_Jahre', 10),
  ('Zugriffsprotokoll_Monate', 24);
