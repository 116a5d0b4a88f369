-- What the upgrade script of the triggers (its form of 13.12.2026) did before it failed at
-- its first CREATE TRIGGER on a server with the binary log on and no SUPER: the photo
-- version replaced by an empty column, the triggers dropped.
ALTER TABLE MITARBEITER DROP COLUMN IF EXISTS FOTO_MD5;
ALTER TABLE MITARBEITER ADD COLUMN FOTO_MD5 CHAR(32) CHARACTER SET ascii NULL AFTER FOTO;
DROP TRIGGER IF EXISTS MITARBEITER_FOTO_VERSION_NEU;
DROP TRIGGER IF EXISTS MITARBEITER_FOTO_VERSION_AENDERUNG;
