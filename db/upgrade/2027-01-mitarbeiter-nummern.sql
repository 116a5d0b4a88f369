-- The station never shows employees 0 and 1: older databases keep their administrator
-- there. A database made new by schwellwacht-datenbank has no such row, so the server
-- would give the first person saved (in the web overview's master data, or by any program
-- that saves contacts) the number 1, and that person would never appear at the door.
-- New numbers start at 2. On a table that holds rows already, MariaDB keeps its counter
-- above the highest number, so this changes nothing there; InnoDB keeps the counter
-- across server restarts (MariaDB 10.2.4 and newer).
ALTER TABLE MITARBEITER AUTO_INCREMENT = 2;
