-- Each station's own state, written by the station once a minute and whenever it changes,
-- so that the web overview shows every station in one place. LETZTES_LEBENSZEICHEN is the
-- server's time of the last write; the station's own times (GESTARTET_AM, LETZTE_MESSUNG)
-- are as its clock had them, UHR_ABWEICHUNG_S says by how much that clock is off.
CREATE TABLE IF NOT EXISTS ESD_STATIONEN (
  STATION               VARCHAR(64) NOT NULL PRIMARY KEY,
  VERSION               VARCHAR(32) NOT NULL DEFAULT '',
  GESTARTET_AM          DATETIME NULL,
  LETZTES_LEBENSZEICHEN DATETIME NOT NULL,
  TESTGERAET_VERBUNDEN  CHAR(1) NOT NULL DEFAULT 'N',
  DATENBANK_ERREICHBAR  CHAR(1) NOT NULL DEFAULT 'J',
  WARTENDE_MESSUNGEN    INT NOT NULL DEFAULT 0,
  AELTESTE_WARTENDE     DATETIME NULL,
  AUSGESONDERT          INT NOT NULL DEFAULT 0,
  TUERMODUL             VARCHAR(255) NOT NULL DEFAULT '',
  LETZTE_MESSUNG        DATETIME NULL,
  UHR_ABWEICHUNG_S      INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Every change of a station's state, with the server's time of the change (a change the
-- station saw while the server was away is written when it answers again).
CREATE TABLE IF NOT EXISTS ESD_STATIONEN_VERLAUF (
  VERLAUF_ID  BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  STATION     VARCHAR(64) NOT NULL,
  ZEITPUNKT   DATETIME NOT NULL,
  MERKMAL     VARCHAR(32) NOT NULL,
  IN_ORDNUNG  CHAR(1) NOT NULL,
  TEXT        VARCHAR(255) NOT NULL,
  KEY IX_STATIONEN_VERLAUF_ZEIT (ZEITPUNKT),
  KEY IX_STATIONEN_VERLAUF_STATION (STATION, ZEITPUNKT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
