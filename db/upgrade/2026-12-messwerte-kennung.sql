-- The identity of each verdict: a UUID that the station gives the verdict when it
-- arrives, written in the same transaction as its row. A verdict that a station writes
-- again (the answer to its COMMIT was lost) finds its identity here and is not written
-- twice. ESD_MESSWERTE_SCHUHE stays as other programs know it.
-- Until this step has run, stations match a verdict they write again by its values.
CREATE TABLE IF NOT EXISTS ESD_MESSWERTE_KENNUNG (
  MESSUNG_ID INT NOT NULL PRIMARY KEY,
  KENNUNG    CHAR(36) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  UNIQUE KEY UX_MESSWERTE_KENNUNG (KENNUNG),
  CONSTRAINT FK_MESSWERTE_KENNUNG_MESSUNG FOREIGN KEY (MESSUNG_ID)
    REFERENCES ESD_MESSWERTE_SCHUHE (MESSUNG_ID) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=ascii COLLATE=ascii_bin;
