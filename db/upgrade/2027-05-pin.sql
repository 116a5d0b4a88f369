-- The PIN a person types after the badge or a tap, where the site asks for one: only its
-- Argon2id hash (libsodium's "$argon2id$..." text, with its own salt), never the PIN.
-- NULL: the person has no PIN (never set, or reset by the HR import). Guests never have
-- one. Stations that do not know the column go on as before.
ALTER TABLE MITARBEITER
  ADD COLUMN IF NOT EXISTS PIN_HASH VARCHAR(128) CHARACTER SET ascii NULL DEFAULT NULL;
