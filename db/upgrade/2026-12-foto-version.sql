-- Upgrade of an existing station database: the version of each employee photo (the MD5
-- of its bytes), kept by the server in a plain column with two triggers. Stations then
-- fetch a photo only when it has changed; without it they fetch each photo on first sight
-- and then every five minutes.
-- A database that got FOTO_MD5 as a generated column from an earlier form of this script
-- gets the plain column instead: the server reads a generated column's photo whenever it
-- reads the column, so each five-second list of a department read all of its photos.
-- Creating triggers needs the TRIGGER privilege (with binary logging on, also SUPER or
-- log_bin_trust_function_creators = 1).
-- MariaDB (10.5 or later) may run this more than once. MySQL 8 knows no "IF EXISTS" after
-- DROP COLUMN: leave the two words out when the column exists, or the whole line when not.
ALTER TABLE MITARBEITER DROP COLUMN IF EXISTS FOTO_MD5;
ALTER TABLE MITARBEITER ADD COLUMN FOTO_MD5 CHAR(32) CHARACTER SET ascii NULL AFTER FOTO;
DROP TRIGGER IF EXISTS MITARBEITER_FOTO_VERSION_NEU;
DROP TRIGGER IF EXISTS MITARBEITER_FOTO_VERSION_AENDERUNG;
CREATE TRIGGER MITARBEITER_FOTO_VERSION_NEU BEFORE INSERT ON MITARBEITER
  FOR EACH ROW SET NEW.FOTO_MD5 = MD5(NEW.FOTO);
CREATE TRIGGER MITARBEITER_FOTO_VERSION_AENDERUNG BEFORE UPDATE ON MITARBEITER
  FOR EACH ROW SET NEW.FOTO_MD5 = MD5(NEW.FOTO);
-- The photos stored so far.
UPDATE MITARBEITER SET FOTO_MD5 = MD5(FOTO);
