-- The language in which the station speaks to a person: the measurement screen, its
-- notices and its result, as an ISO 639-1 code ("de", "en", "pl", "tr"). NULL or empty:
-- the station's own language. Only what the person reads changes with it; the verdict
-- stored is the same in every language. Stations that do not know the column read the
-- people as before, and stations that know it read them without it until this step has
-- run.
ALTER TABLE MITARBEITER
  ADD COLUMN IF NOT EXISTS SPRACHE VARCHAR(8) CHARACTER SET ascii NULL DEFAULT NULL;
