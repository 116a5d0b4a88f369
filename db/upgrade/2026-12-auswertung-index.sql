-- Web overview (schwellwacht-auswertung): the day's and a period's counts read the time,
-- the result and the employee from this index alone, without touching the rows.
-- The stations keep running meanwhile: InnoDB builds the index online; on a table of a
-- million rows it takes some seconds.
CREATE INDEX IF NOT EXISTS IX_MESSWERTE_ZEIT_ERGEBNIS ON ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MESSWERTE_OK, MITARBEITER_ID);
