-- The door log: every opening of a station's door on a pass that was still valid (the
-- person held the badge to the reader and was not measured again). Such an opening writes
-- no verdict, so this is the only record that the person went in. KENNUNG, given by the
-- station, makes an opening that is written again after a lost answer arrive once.
-- ZEITPUNKT is the station's time of the opening, as ZEITSTEMPEL of the verdicts (one the
-- station kept while the server was away carries the time it happened). MITARBEITER_ID
-- becomes 0 when the retention run takes the person out, as in the verdicts; GRUND says
-- why the door opened.
CREATE TABLE IF NOT EXISTS ESD_TUER_PROTOKOLL (
  PROTOKOLL_ID    BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  KENNUNG         CHAR(36) NOT NULL,
  STATION         VARCHAR(64) NOT NULL,
  MITARBEITER_ID  INT NOT NULL,
  ZEITPUNKT       DATETIME NOT NULL,
  GRUND           VARCHAR(64) NOT NULL,
  UNIQUE KEY UX_TUER_PROTOKOLL_KENNUNG (KENNUNG),
  KEY IX_TUER_PROTOKOLL_MITARBEITER (MITARBEITER_ID, ZEITPUNKT),
  KEY IX_TUER_PROTOKOLL_STATION (STATION, ZEITPUNKT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
