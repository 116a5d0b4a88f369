-- The photo version as a generated column after FOTO, as schema.sql made it for a new
-- database between the database worker and the triggers.
ALTER TABLE MITARBEITER ADD COLUMN FOTO_MD5 CHAR(32) CHARACTER SET ascii GENERATED ALWAYS AS (MD5(FOTO)) STORED AFTER FOTO;
