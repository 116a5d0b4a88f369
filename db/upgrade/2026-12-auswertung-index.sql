-- Index for the web overview (schwellwacht-auswertung) on an existing station database.
-- Run once, as a user who may alter the table:
--   mariadb -u root -p SCHWELLWACHT < db/upgrade/2026-12-auswertung-index.sql
-- Safe to run again (MariaDB). The stations keep running meanwhile: InnoDB builds the
-- index online; on a table of a million rows it takes some seconds.
-- MySQL 8 knows no IF NOT EXISTS here: leave those two words out and run it once.
CREATE INDEX IF NOT EXISTS IX_MESSWERTE_ZEIT_ERGEBNIS ON ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MESSWERTE_OK, MITARBEITER_ID);
