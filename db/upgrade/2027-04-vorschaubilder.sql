-- The small pictures of the photos: each photo decoded to the grid's slot (180 × 225) and
-- kept as a JPEG of some 15 KB, so that a station that starts without any pictures of its
-- own fetches kilobytes instead of camera photos and decodes nothing large. Made by
-- whoever writes a photo (the web overview's master data and HR import), and for photos
-- already stored by the next step of the list ("vorschaubilder").
-- FOTO_MD5 is the version of the photo the picture was made from: a station takes the
-- picture only while it equals MITARBEITER.FOTO_MD5, so a photo written by anything that
-- makes no small picture (SQL by hand, an older program) simply has none until it is made
-- again, and the stations decode the photo meanwhile. Nothing is ever deleted here: a
-- picture of an older photo is never used and is replaced when the new one is made.
-- BREITE and HOEHE leave room for other sizes beside the slot's.

CREATE TABLE IF NOT EXISTS MITARBEITER_VORSCHAUBILD (
  MITARBEITER_ID INT NOT NULL,
  BREITE         SMALLINT NOT NULL,
  HOEHE          SMALLINT NOT NULL,
  FOTO_MD5       CHAR(32) CHARACTER SET ascii NOT NULL,
  BILD           MEDIUMBLOB NOT NULL,
  PRIMARY KEY (MITARBEITER_ID, BREITE, HOEHE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
