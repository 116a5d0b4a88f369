-- The version of each employee photo (the MD5 of its bytes), kept by the server in a
-- plain column with two triggers, so that a station fetches a photo only when it has
-- changed. Stations read an empty version (NULL) as "version unknown" and fetch such a
-- photo again every five minutes, so the database serves them at every point of this
-- step: an interrupted run leaves the column empty or partly filled, never wrong, and is
-- simply run again.
-- A plain column, not a generated one: the server reads a generated column's photo
-- whenever it reads the column, and every list of a department would read every photo of
-- it (100 MB for 24 camera photos, every five seconds). Databases that got a generated
-- column from an earlier form of this step keep their values: the column is turned into
-- a plain one in place, after the triggers exist, never dropped.
-- Creating triggers needs the TRIGGER privilege, and with the binary log on SUPER or
-- log_bin_trust_function_creators = 1 (schwellwacht-datenbank checks both beforehand).

ALTER TABLE MITARBEITER ADD COLUMN IF NOT EXISTS FOTO_MD5 CHAR(32) CHARACTER SET ascii NULL AFTER FOTO;

-- Triggers before anything is filled in: from here on every new or changed photo gets
-- its version. On a generated column the server ignores what they set.
CREATE OR REPLACE TRIGGER MITARBEITER_FOTO_VERSION_NEU BEFORE INSERT ON MITARBEITER
  FOR EACH ROW SET NEW.FOTO_MD5 = MD5(NEW.FOTO);
CREATE OR REPLACE TRIGGER MITARBEITER_FOTO_VERSION_AENDERUNG BEFORE UPDATE ON MITARBEITER
  FOR EACH ROW SET NEW.FOTO_MD5 = MD5(NEW.FOTO);

-- A generated column becomes a plain one with the same values, after FOTO as in a new
-- database (the first form of this step had added it at the table's end).
SET @foto_version_spalte = (
  SELECT IF(COUNT(*) = 0, 'DO 0', 'ALTER TABLE MITARBEITER MODIFY COLUMN FOTO_MD5 CHAR(32) CHARACTER SET ascii NULL AFTER FOTO')
  FROM information_schema.COLUMNS
  WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'MITARBEITER' AND COLUMN_NAME = 'FOTO_MD5' AND IS_GENERATED = 'ALWAYS');
PREPARE foto_version_spalte FROM @foto_version_spalte;
EXECUTE foto_version_spalte;
DEALLOCATE PREPARE foto_version_spalte;

-- The versions of the photos stored so far (only those that are missing or wrong).
UPDATE MITARBEITER SET FOTO_MD5 = MD5(FOTO) WHERE NOT (FOTO_MD5 <=> CONVERT(MD5(FOTO) USING ascii));
