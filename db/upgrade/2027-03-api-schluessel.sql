-- The keys of the web overview's JSON API (/api/v1/) and of its metrics (/metrics): the
-- other systems of the factory (turnstile, MES, HR, monitoring) each get one of their own,
-- made and revoked by a Verwalter in the web overview. The key itself is shown once and
-- kept nowhere: the table holds its SHA-256 (PRUEFWERT), what it may do (RECHTE, blank
-- separated), from where (ADRESSEN: address ranges, empty: from anywhere), until when
-- and how often. A revoked key stays on record with who revoked it and when; nothing is
-- deleted. Every statement may run again; the stations do not read this table.
CREATE TABLE IF NOT EXISTS API_SCHLUESSEL (
  SCHLUESSEL_ID      INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  NAME               VARCHAR(64) NOT NULL,
  PRUEFWERT          CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  RECHTE             VARCHAR(255) NOT NULL DEFAULT '',
  ADRESSEN           VARCHAR(500) NOT NULL DEFAULT '',
  GUELTIG_BIS        DATETIME NULL,
  ANFRAGEN_JE_MINUTE INT NOT NULL DEFAULT 600,
  ANGELEGT_AM        DATETIME NOT NULL,
  ANGELEGT_VON       VARCHAR(64) NOT NULL DEFAULT '',
  WIDERRUFEN_AM      DATETIME NULL,
  WIDERRUFEN_VON     VARCHAR(64) NOT NULL DEFAULT '',
  UNIQUE KEY UX_API_SCHLUESSEL_PRUEFWERT (PRUEFWERT)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
