-- The station's tables in utf8mb4. Databases set up before the station asked for utf8mb4
-- kept the server's old default, latin1: a name such as "Łukasz" does not fit there, and
-- the stations store it with its characters mapped to what latin1 holds until this step
-- has run.
--
-- Every latin1 column becomes utf8mb4 with its type, NULL, default and comment as they
-- are; a binary collation (the J/N flags) stays binary. One table at a time, the smallest
-- first, each in one statement: interrupted, the step converts what is left when it runs
-- again, and a table is either converted or not. MariaDB copies a table to change the
-- character set of its columns: meanwhile the table can be read, its writes wait (LOCK =
-- SHARED) – the stations keep their verdicts in their journal and write them afterwards.

ALTER DATABASE CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;

DELIMITER //
BEGIN NOT ATOMIC
  DECLARE done BOOLEAN DEFAULT FALSE;
  DECLARE conversion LONGTEXT;
  DECLARE conversions CURSOR FOR
    SELECT CONCAT('ALTER TABLE `', T.TABLE_NAME, '` ',
                  COALESCE(CONCAT(GROUP_CONCAT(CONCAT('MODIFY `', C.COLUMN_NAME, '` ', C.COLUMN_TYPE,
                                                      ' CHARACTER SET utf8mb4 COLLATE ',
                                                      IF(C.COLLATION_NAME LIKE '%\_bin', 'utf8mb4_bin', 'utf8mb4_unicode_ci'),
                                                      IF(C.IS_NULLABLE = 'YES', ' NULL', ' NOT NULL'),
                                                      IF(C.COLUMN_DEFAULT IS NULL, '', CONCAT(' DEFAULT ', C.COLUMN_DEFAULT)),
                                                      IF(C.COLUMN_COMMENT = '', '', CONCAT(' COMMENT ', QUOTE(C.COLUMN_COMMENT))))
                                               ORDER BY C.ORDINAL_POSITION SEPARATOR ', '), ', '), ''),
                  'DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci, LOCK = SHARED')
    FROM information_schema.TABLES T
    LEFT JOIN information_schema.COLUMNS C
      ON C.TABLE_SCHEMA = T.TABLE_SCHEMA AND C.TABLE_NAME = T.TABLE_NAME AND C.CHARACTER_SET_NAME = 'latin1'
    WHERE T.TABLE_SCHEMA = DATABASE() AND T.TABLE_TYPE = 'BASE TABLE'
    GROUP BY T.TABLE_NAME
    HAVING COUNT(C.COLUMN_NAME) > 0 OR MAX(T.TABLE_COLLATION) NOT LIKE 'utf8mb4%'
    ORDER BY MAX(T.DATA_LENGTH), T.TABLE_NAME;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = TRUE;
  OPEN conversions;
  convert_tables: LOOP
    FETCH conversions INTO conversion;
    IF done THEN
      LEAVE convert_tables;
    END IF;
    EXECUTE IMMEDIATE conversion;
  END LOOP;
  CLOSE conversions;
END//
DELIMITER ;
