#!/usr/bin/python3
"""No request waits for another: Heute answers, with the right numbers, while a long CSV
export is running, and the export itself is complete. (How fast is for bench/.)"""

import datetime
import http.client
import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import PASSWORD, Service  # noqa: E402

SERVICE = None
ROWS = 200000  # a year of verdicts before today, about 25 MB of CSV


def setUpModule():
    global SERVICE
    SERVICE = Service("last").start()
    # A year before today, so the day's numbers stay those of the seed.
    SERVICE.sql("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) "
                "SELECT TIMESTAMP(CURDATE() - INTERVAL 1 DAY - INTERVAL (seq % 365) DAY, '06:00:00') + INTERVAL (seq DIV 365) MINUTE, "
                f"2 + seq % 8, CONCAT('lauf', seq), ' 1.2E6', ' 2.0E6', ' 1.1E6', '', 'J' FROM seq_1_to_{ROWS}", SERVICE.db)


def tearDownModule():
    SERVICE.stop()


def connection():
    return http.client.HTTPConnection("127.0.0.1", SERVICE.port, timeout=60)


def session_cookie():
    c = connection()
    c.request("POST", "/anmelden", body=SERVICE.login_body("koordinator", PASSWORD),
              headers={"Content-Type": "application/x-www-form-urlencoded", "Cookie": SERVICE.login_cookie})
    response = c.getresponse()
    response.read()
    c.close()
    return response.headers["Set-Cookie"].split(";")[0]


def get(path, cookie):
    c = connection()
    c.request("GET", path, headers={"Cookie": cookie})
    response = c.getresponse()
    body = response.read()
    c.close()
    return response.status, body


class ExportTest(unittest.TestCase):
    def test_heute_answers_correctly_while_a_long_csv_export_runs(self):
        cookie = session_cookie()
        status, before = get("/heute/inhalt", cookie)
        self.assertEqual(status, 200)
        totals = before.split(b'id="gesamt">')[1].split(b"</p>")[0]
        resident = SERVICE.resident_kb()

        von = SERVICE.today - datetime.timedelta(days=366)
        export = connection()
        export.request("GET", f"/messungen.csv?von={von}&bis={SERVICE.today}", headers={"Cookie": cookie})
        csv = export.getresponse()
        self.assertEqual(csv.status, 200)
        first = csv.read(64 * 1024)
        self.assertTrue(first.startswith(b"\xef\xbb\xbfZeitpunkt;"))

        # The export waits for its reader now, holding its worker and its connection.
        durations = []
        for _ in range(20):
            started = time.monotonic()
            status, body = get("/heute/inhalt", cookie)
            durations.append(time.monotonic() - started)
            self.assertEqual(status, 200)
            self.assertEqual(body.split(b'id="gesamt">')[1].split(b"</p>")[0], totals)
        print(f"\n  Heute während des Exports: längste Antwort {max(durations) * 1000:.0f} ms", file=sys.stderr)
        during = SERVICE.resident_kb()

        rest = csv.read()
        export.close()
        lines = (first + rest).decode("utf-8-sig").split("\r\n")
        self.assertEqual(lines[-1], "")
        expected = int(SERVICE.scalar(f"SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE ZEITSTEMPEL >= '{von}'"))
        self.assertEqual(len(lines) - 2, expected)
        self.assertGreater(expected, ROWS // 2)
        # The file goes out piece by piece: mid-way the service does not hold it.
        grown = during - resident
        print(f"  CSV {len(first + rest) / 1e6:.1f} MB; Speicher des Dienstes mittendrin +{grown} KiB", file=sys.stderr)
        self.assertLess(grown * 1024, len(first + rest) / 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
