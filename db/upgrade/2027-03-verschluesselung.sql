-- How a station reaches the database, told by its heartbeat: the cipher of its encrypted
-- connection (NULL: plain text) and until when the server's certificate is valid (on the
-- server's own word, in UTC), so that the Stationen page can warn before it runs out.
-- Stations that do not know these columns write their rows as before, and stations that
-- know them write the row without them until this step has run.
ALTER TABLE ESD_STATIONEN
  ADD COLUMN IF NOT EXISTS DB_VERSCHLUESSELUNG VARCHAR(64) NULL AFTER UHR_ABWEICHUNG_S,
  ADD COLUMN IF NOT EXISTS DB_ZERTIFIKAT_BIS DATETIME NULL AFTER DB_VERSCHLUESSELUNG;
