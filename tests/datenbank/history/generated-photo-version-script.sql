-- The upgrade script of the photo version in its first form (a generated column, added at the end).
-- Upgrade of an existing station database: the version of each employee photo, kept by
-- the server. Stations then fetch a photo only when it has changed; without it they fetch
-- each photo on first sight and then every five minutes.
-- MariaDB (10.5 or later) may run this more than once. MySQL 8 knows no "IF NOT EXISTS"
-- here: leave the two words out and run it once.
ALTER TABLE MITARBEITER
  ADD COLUMN IF NOT EXISTS FOTO_MD5 CHAR(32) CHARACTER SET ascii GENERATED ALWAYS AS (MD5(FOTO)) STORED;
