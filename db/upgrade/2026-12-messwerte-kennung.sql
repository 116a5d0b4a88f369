-- Upgrade of an existing station database: the identity table of the verdicts.
-- Safe to run more than once. Afterwards give the stations' user the rights on it:
--   GRANT SELECT, INSERT ON SCHWELLWACHT.ESD_MESSWERTE_KENNUNG TO 'station'@'10.20.30.%';
-- (user and host as in the other grants of the stations).
CREATE TABLE IF NOT EXISTS ESD_MESSWERTE_KENNUNG (
  MESSUNG_ID INT NOT NULL PRIMARY KEY,
  KENNUNG    CHAR(36) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  UNIQUE KEY UX_MESSWERTE_KENNUNG (KENNUNG),
  CONSTRAINT FK_MESSWERTE_KENNUNG_MESSUNG FOREIGN KEY (MESSUNG_ID)
    REFERENCES ESD_MESSWERTE_SCHUHE (MESSUNG_ID) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=ascii COLLATE=ascii_bin;
