#pragma once
// The web overview's benchmark data: employees in 20 departments (ids from 2, all listed
// on the kiosk) and their verdicts. Row s belongs to employee 2 + s % employees and lies
// FLOOR(s / perDay) days back, between 06:00 and 08:00; every 17th fails with the left shoe
// too high. The date of every employee's last pass is set from them.

class TestDatabase;

void SeedAuswertungData(const TestDatabase &db, int employees, int rows, int perDay);
