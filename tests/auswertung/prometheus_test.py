#!/usr/bin/python3
"""/metrics as a site's monitoring reads it: two real stations under Xvfb write their
heartbeats, a real Prometheus (Debian's package) scrapes the real service with a key of
its own, promtool accepts the text, and when one station's tester is pulled Prometheus
sees it and the example alert for it goes pending and then fires (its 5 minutes cut to a
few seconds for the test). The rules themselves: promtool check rules and test rules."""

import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from api_client import key_digest  # noqa: E402
from service import Service, sql_text  # noqa: E402
from station_browser_test import START_DEPARTMENT, Station, wait_until  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RULES = os.path.join(ROOT, "docs", "prometheus", "schwellwacht-alarme.yml")
RULES_TEST = os.path.join(ROOT, "docs", "prometheus", "schwellwacht-alarme-test.yml")
SERVICE = None
STATIONS = []
PROMETHEUS = None
FOLDER = None
KEY = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def query(expression):
    url = f"http://127.0.0.1:{PROMETHEUS_PORT}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    with urllib.request.urlopen(url, timeout=10) as response:
        answer = json.load(response)
    assert answer["status"] == "success", answer
    return {tuple(sorted(r["metric"].items())): float(r["value"][1]) for r in answer["data"]["result"]}


def by_station(result):
    return {dict(labels).get("station"): value for labels, value in result.items()}


def setUpModule():
    global SERVICE, PROMETHEUS, FOLDER, KEY, PROMETHEUS_PORT
    SERVICE = Service("prometheus", sections="[Stationen]\nTestgeraetMinuten=0\n").start()
    SERVICE.sql(f"INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES (5, '{START_DEPARTMENT}', 'N');"
                "INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) VALUES (20, 'Zander', 'Zoe', 'J');"
                "INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, INAKTIV, "
                "ESD_MESSUNG) VALUES (20, 20, 5, 'zander', '2020', 'N', 'J');", SERVICE.db)
    KEY = "swk_" + secrets.token_urlsafe(32)
    SERVICE.sql("INSERT INTO API_SCHLUESSEL (NAME, PRUEFWERT, RECHTE, ANGELEGT_AM, ANGELEGT_VON) VALUES "
                f"('Prometheus', '{key_digest(KEY)}', 'metriken:lesen', NOW(), 'test');", SERVICE.db)
    FOLDER = tempfile.mkdtemp(prefix="schwellwacht-prometheus-")
    try:
        for name in ("Tor-1", "Tor-2"):
            station = Station(SERVICE, name=name)
            STATIONS.append(station)
            station.start()
        start_prometheus()
    except Exception:
        tearDownModule()
        raise


def start_prometheus():
    global PROMETHEUS, PROMETHEUS_PORT
    credentials = os.path.join(FOLDER, "schluessel")
    with open(os.open(credentials, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write(KEY)
    # The example rules, with the pulled tester's 5 minutes cut to 3 seconds.
    with open(RULES, encoding="utf-8") as f:
        rules = f.read().replace("for: 5m", "for: 3s")
    with open(os.path.join(FOLDER, "regeln.yml"), "w", encoding="utf-8") as f:
        f.write(rules)
    with open(os.path.join(FOLDER, "prometheus.yml"), "w", encoding="utf-8") as f:
        f.write(f"""global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - regeln.yml
scrape_configs:
  - job_name: schwellwacht
    metrics_path: /metrics
    authorization:
      type: Bearer
      credentials_file: {credentials}
    static_configs:
      - targets: ['127.0.0.1:{SERVICE.port}']
""")
    PROMETHEUS_PORT = free_port()
    with open(os.path.join(FOLDER, "prometheus.log"), "w") as log:
        PROMETHEUS = subprocess.Popen(["prometheus", f"--config.file={FOLDER}/prometheus.yml", f"--storage.tsdb.path={FOLDER}/daten",
                                       f"--web.listen-address=127.0.0.1:{PROMETHEUS_PORT}"], stdout=log, stderr=subprocess.STDOUT,
                                      cwd=FOLDER)


def tearDownModule():
    try:
        if PROMETHEUS and PROMETHEUS.poll() is None:
            PROMETHEUS.terminate()
            PROMETHEUS.wait(20)
        for station in STATIONS:
            station.stop()
    finally:
        SERVICE.stop()
        if FOLDER:
            shutil.rmtree(FOLDER, ignore_errors=True)


def prometheus_log():
    with open(os.path.join(FOLDER, "prometheus.log"), encoding="utf-8", errors="replace") as f:
        return f.read()


class PrometheusTest(unittest.TestCase):
    def test_1_prometheus_scrapes_both_stations_and_promtool_accepts_the_text(self):
        def both_up():
            try:
                return by_station(query("schwellwacht_station_up")) == {"Tor-1": 1.0, "Tor-2": 1.0}
            except OSError:
                return False
        self.assertTrue(wait_until(both_up, 90, 1), prometheus_log()[-3000:])
        self.assertEqual(list(query('up{job="schwellwacht"}').values()), [1.0])
        self.assertEqual(by_station(query("schwellwacht_station_tester_connected")), {"Tor-1": 1.0, "Tor-2": 1.0})
        # A scrape is counted once it is answered: the next scrape carries it.
        self.assertTrue(wait_until(lambda: query('schwellwacht_http_requests_total{route="/metrics",code="200"}'), 15, 0.5))
        self.assertTrue(query("schwellwacht_worker_queue_length"))

        request = urllib.request.Request(f"http://127.0.0.1:{SERVICE.port}/metrics", headers={"Authorization": f"Bearer {KEY}"})
        text = urllib.request.urlopen(request, timeout=10).read()
        check = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout.decode() + check.stderr.decode())
        self.assertIn(b'schwellwacht_station_last_seen_timestamp_seconds{station="Tor-2"}', text)

    def test_2_a_pulled_tester_is_seen_and_its_alert_fires(self):
        pulled = STATIONS[1]
        pulled.tester.terminate()  # the tester's line goes away, as when its cable is pulled
        pulled.tester.wait(10)
        self.assertTrue(wait_until(lambda: by_station(query("schwellwacht_station_tester_connected")).get("Tor-2") == 0.0, 120, 1),
                        by_station(query("schwellwacht_station_tester_connected")))
        self.assertEqual(by_station(query("schwellwacht_station_tester_connected")).get("Tor-1"), 1.0)

        def firing():
            alerts = query('ALERTS{alertname="SchwellwachtTestgeraetGezogen",alertstate="firing"}')
            return by_station(alerts)
        self.assertTrue(wait_until(lambda: firing() == {"Tor-2": 1.0}, 60, 1), firing())
        self.assertEqual(by_station(query("schwellwacht_station_up")), {"Tor-1": 1.0, "Tor-2": 1.0})

    def test_3_the_rules_are_valid_and_their_tests_pass(self):
        for command in (["promtool", "check", "rules", RULES], ["promtool", "test", "rules", RULES_TEST]):
            result = subprocess.run(command, capture_output=True, text=True, cwd=os.path.dirname(RULES_TEST))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # A rule that would never fire fails its test: the test proves the alert, not just the syntax.
        with tempfile.TemporaryDirectory() as folder:
            with open(RULES, encoding="utf-8") as f:
                broken = f.read().replace("schwellwacht_station_tester_connected == 0", "schwellwacht_station_tester_connected == 2")
            with open(os.path.join(folder, "schwellwacht-alarme.yml"), "w", encoding="utf-8") as f:
                f.write(broken)
            shutil.copy(RULES_TEST, folder)
            result = subprocess.run(["promtool", "test", "rules", os.path.basename(RULES_TEST)], capture_output=True, text=True,
                                    cwd=folder)
            self.assertNotEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
