-- The periodic check of each station's tester against reference resistors: one row per
-- check and one per channel, in tables of their own (never among the employees' verdicts).
-- ZEITPUNKT is the server's time of the check (a check the station kept while the server
-- was away carries the time it was made). KENNUNG, given by the station, makes a check
-- that is written again after a lost answer arrive once.
CREATE TABLE IF NOT EXISTS ESD_PRUEFGERAET_PRUEFUNG (
  PRUEFUNG_ID     BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  KENNUNG         CHAR(36) NOT NULL,
  STATION         VARCHAR(64) NOT NULL,
  PRUEFGERAET     VARCHAR(64) NOT NULL,
  PRUEFER         VARCHAR(32) NOT NULL,
  ZEITPUNKT       DATETIME NOT NULL,
  INTERVALL_TAGE  INT NOT NULL,
  BESTANDEN       CHAR(1) NOT NULL,
  UNIQUE KEY UX_PRUEFGERAET_PRUEFUNG_KENNUNG (KENNUNG),
  KEY IX_PRUEFGERAET_PRUEFUNG_GERAET (PRUEFGERAET, ZEITPUNKT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The readings of one check: the channel, the reference it was held against, the reading
-- as the tester sent it and whether it lay within the tolerance.
CREATE TABLE IF NOT EXISTS ESD_PRUEFGERAET_MESSWERTE (
  MESSWERT_ID       BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  KENNUNG           CHAR(36) NOT NULL,
  KANAL             VARCHAR(16) NOT NULL,
  SOLLWERT_OHM      DOUBLE NOT NULL,
  TOLERANZ_PROZENT  DOUBLE NOT NULL,
  MESSWERT          VARCHAR(20) NOT NULL,
  MESSWERT_OHM      DOUBLE NULL,
  BESTANDEN         CHAR(1) NOT NULL,
  KEY IX_PRUEFGERAET_MESSWERTE_KENNUNG (KENNUNG)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
