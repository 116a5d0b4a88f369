-- The checks of the tester that a station keeps on its disk until the database takes them
-- (a check made while the server was away), told by its heartbeat beside the verdicts that
-- wait: how many, and since when on the server's clock. Stations that do not know these
-- columns yet write their rows as before, and stations that know them write the row
-- without them until this step has run.
ALTER TABLE ESD_STATIONEN
  ADD COLUMN IF NOT EXISTS WARTENDE_PRUEFUNGEN INT NOT NULL DEFAULT 0 AFTER AUSGESONDERT,
  ADD COLUMN IF NOT EXISTS AELTESTE_WARTENDE_PRUEFUNG DATETIME NULL AFTER WARTENDE_PRUEFUNGEN;
