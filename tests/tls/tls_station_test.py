#!/usr/bin/python3
"""The site over TLS, on a server that takes only encrypted TCP connections
(require_secure_transport=ON): the real station under Xvfb with the simulated tester stores
a verdict, the web overview shows it, and schwellwacht-datenbank's status, upgrade, sichern
and wiederherstellen work over TCP. A recording TCP proxy sits between station and server:
the bytes it saw hold no employee's name, no personnel number and no value of the verdict.
The same run against the plain server is the control: there all of them are in the bytes."""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "auswertung"))
import service as service_module  # noqa: E402
import stammdaten_test as web  # noqa: E402
import station_browser_test as station_module  # noqa: E402

# What must not cross the network in clear: unique enough that encrypted bytes never hold
# it by chance.
SURNAME = "Zwetschgenbaum"
PERSONNEL_NUMBER = "PN-4711-0815"
VALUES = ("1.234E6", "2.345E6", "3.456E6")
START_DEPARTMENT = station_module.START_DEPARTMENT


class RecordingProxy:
    """Passes TCP through to the server and keeps every byte of both directions."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(20)
        self.port = self.listener.getsockname()[1]
        self.recorded = bytearray()
        self.connections = 0
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.target_port), timeout=5)
                server.settimeout(None)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.connections += 1
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self._pipe, args=(a, b), daemon=True).start()

    def _pipe(self, source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                with self.lock:
                    self.recorded += data
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()

    def holds(self, text):
        with self.lock:
            return text.encode() in self.recorded


class Site:
    """Service, station and proxy on the server named by the connection file env_file."""

    def __init__(self, tag, env_file, tls):
        os.environ["SCHWELLWACHT_TEST_DB"] = env_file
        self.tls = tls
        self.env = service_module.read_env(env_file)
        sections = f"[DB_TLS]\nPflicht=J\nCA={self.env['DB_TLS_CA']}\n" if tls else ""
        self.service = service_module.Service(tag, sections=sections)
        self.station = None
        self.proxy = None

    def start(self):
        self.service.start()
        web.SERVICE = self.service
        self.service.sql(f"INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES (5, '{START_DEPARTMENT}', 'N'); "
                         f"INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) "
                         f"VALUES (20, '{SURNAME}', 'Zora', 'J'); "
                         f"INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, "
                         f"INAKTIV, ESD_MESSUNG) VALUES (20, 20, 5, 'zwetschge', '{PERSONNEL_NUMBER}', 'N', 'J');",
                         self.service.db)
        self.proxy = RecordingProxy(int(self.env["DB_PORT"]))
        self.station = station_module.Station(self.service)
        self.station.port = self.proxy.port
        if self.tls:
            self.station.settings_options = ["--tls-ca", self.env["DB_TLS_CA"]]
        self.station.start()
        return self

    def measure(self):
        """Taps the only person of the start department and sends the tester's pass."""
        self.station.show_grid()
        x, y, w, h = station_module.IMAGE[0]
        self.station.click(x + w // 2, y + h // 2)
        if not station_module.wait_until(self.station.port_open, 15):
            raise AssertionError("Die Messung öffnet nicht:\n" + self.station.log()[-2000:])
        self.station.send(f"links {VALUES[0]}", "warte 200", f"rechts {VALUES[1]}", "warte 200", f"armband {VALUES[2]}", "warte 200",
                          "ok")
        stored = station_module.wait_until(
            lambda: self.service.scalar("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = 20") == "1", 30)
        if not stored:
            raise AssertionError("Das Urteil ist nicht gespeichert:\n" + self.station.log()[-2000:])

    def stop(self):
        try:
            if self.station:
                self.station.stop()
            if self.proxy:
                self.proxy.close()
        finally:
            self.service.stop()


def schema_tool(site, *args, tls=True, user="schwellwacht", database=None):
    command = [os.path.join(site.service.bin, "schwellwacht-datenbank"), "--server", "127.0.0.1", "--port", site.env["DB_PORT"],
               "--benutzer", user, "--passwort-stdin", "--datenbank", database or site.service.db]
    if tls:
        command += ["--tls-ca", site.env["DB_TLS_CA"]]
    return subprocess.run(command + list(args), input=site.env["DB_PASSWORD"] + "\n", capture_output=True, text=True, timeout=300)


class TlsSite(unittest.TestCase):
    def test_station_web_overview_and_tools_work_over_tls_and_nothing_personal_is_on_the_wire(self):
        site = Site("tls", os.environ["SCHWELLWACHT_TEST_DB_TLS"], tls=True)
        self.addCleanup(site.stop)
        site.start()
        site.measure()
        shots = os.environ.get("SCHWELLWACHT_TEST_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            site.station.screenshot(os.path.join(shots, "station-tls.png"))
        # The values as the tester sent them, under the person.
        self.assertEqual(site.service.scalar("SELECT CONCAT_WS('|', NAME, TRIM(MESSWERT_SCHUH_L), TRIM(MESSWERT_SCHUH_R), "
                                             "TRIM(MESSWERT_ARMBAND), MESSWERTE_OK) FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = 20"),
                         "zwetschge|%s|%s|%s|J" % VALUES)
        # The web overview reads it over its own encrypted connection.
        status, _, page = web.Browser("koordinator").get("/messungen")
        self.assertEqual(status, 200, page[:500])
        self.assertIn(SURNAME, page)

        # Nothing personal crossed the network in clear; the station's link was encrypted.
        self.assertGreater(site.proxy.connections, 0)
        for secret in (SURNAME, PERSONNEL_NUMBER, "zwetschge") + VALUES:
            self.assertFalse(site.proxy.holds(secret), secret)
        self.assertTrue(station_module.wait_until(
            lambda: site.service.scalar("SELECT COUNT(*) FROM ESD_STATIONEN WHERE DB_VERSCHLUESSELUNG IS NOT NULL") == "1", 70),
            site.service.scalar("SELECT CONCAT_WS('|', STATION, IFNULL(DB_VERSCHLUESSELUNG, '-')) FROM ESD_STATIONEN"))
        self.assertIn("TLS", site.service.scalar("SELECT DB_VERSCHLUESSELUNG FROM ESD_STATIONEN"))

        # The tools over TCP: refused in plain text by the server, working encrypted.
        plain = schema_tool(site, "status", tls=False)
        self.assertNotEqual(plain.returncode, 0)
        self.assertIn("Access denied", plain.stderr)
        status = schema_tool(site, "status")
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertIn("(TLS)", status.stdout)
        self.assertIn("aktuell", status.stdout)
        upgrade = schema_tool(site, "upgrade")
        self.assertEqual(upgrade.returncode, 0, upgrade.stderr)
        with tempfile.TemporaryDirectory() as folder:
            backup = os.path.join(folder, "sicherung.sql")
            saved = schema_tool(site, "sichern", backup)
            self.assertEqual(saved.returncode, 0, saved.stderr)
            restored_db = site.service.db + "_ZURUECK"
            self.addCleanup(site.service.sql, f"DROP DATABASE IF EXISTS `{restored_db}`;")
            restored = schema_tool(site, "wiederherstellen", backup, database=restored_db)
            self.assertEqual(restored.returncode, 0, restored.stderr)
        self.assertEqual(site.service.sql("SELECT NAME FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = 20", restored_db).strip(),
                         "zwetschge")

    def test_control_in_plain_text_the_same_bytes_hold_all_of_it(self):
        site = Site("klar", os.environ["SCHWELLWACHT_TEST_DB"], tls=False)
        self.addCleanup(site.stop)
        site.start()
        site.measure()
        for secret in (SURNAME, PERSONNEL_NUMBER, "zwetschge") + VALUES:
            self.assertTrue(site.proxy.holds(secret), secret)


if __name__ == "__main__":
    unittest.main(verbosity=2)
