#!/usr/bin/python3
"""The alert mails of the real service across its restarts, against a local mail server
(mail_sink.py on Debian's python3-aiosmtpd): an incident mailed before a restart is not
mailed again after it; one that cleared while the service was down gets exactly one
"wieder in Ordnung"; a damaged state file costs one repeated mail and a German log line,
an unwritable one a German log line, never a lost alert or a dead service."""

import base64
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import Service, free_port  # noqa: E402

SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mail_sink.py")
MAIL_USER, MAIL_PASSWORD = "melder", "Sink-Passwort-7"
LOOK_SECONDS = 1
SERVICE = None
SINK_PROCESS = None


class MailSink:
    def __init__(self, folder):
        self.folder = os.path.join(folder, "mails")
        os.makedirs(self.folder)
        self.cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", self.cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.port = free_port()
        self.process = subprocess.Popen(["/usr/bin/python3", SINK, str(self.port), self.folder, self.cert, key, MAIL_USER,
                                         MAIL_PASSWORD], stdout=subprocess.PIPE)
        assert self.process.stdout.readline().strip() == b"bereit"

    def subjects(self):
        found = []
        for name in sorted(os.listdir(self.folder)):
            if name.endswith(".eml"):
                with open(os.path.join(self.folder, name), "rb") as f:
                    text = f.read().decode("latin-1")
                m = re.search(r"Subject: =\?UTF-8\?B\?([^?]*)\?=", text)
                found.append(base64.b64decode(m.group(1)).decode("utf-8") if m else "?")
        return found

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def setUpModule():
    global SERVICE, SINK_PROCESS
    SERVICE = Service("meldungen")
    SINK_PROCESS = MailSink(SERVICE.folder)
    SERVICE.state = os.path.join(SERVICE.folder, "zustand", "Meldungen.zustand")
    SERVICE.sections = (f"[Stationen]\nTestgeraetMinuten=1\n\n[Meldungen]\nServer=smtp://127.0.0.1:{SINK_PROCESS.port}\n"
                        f"Benutzer={MAIL_USER}\nPasswort={MAIL_PASSWORD}\nAbsender=schwellwacht@example.com\n"
                        f"Empfaenger=koordinator@example.com\nZertifikat={SINK_PROCESS.cert}\nPruefenSekunden={LOOK_SECONDS}\n"
                        f"Zustandsdatei={SERVICE.state}\n")
    SERVICE.start()


def tearDownModule():
    if SERVICE:
        SERVICE.stop()
    if SINK_PROCESS:
        SINK_PROCESS.stop()


class AlertsAcrossRestarts(unittest.TestCase):
    def report_tester(self, station, connected, seconds_ago=90):
        """The station's row and history line as its heartbeat writes them; its tester has
        passed its check (a tester never checked would alert on its own)."""
        flag = "J" if connected else "N"
        SERVICE.sql(f"INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, "
                    f"BESTANDEN) VALUES (UUID(), '{station}', '{station}', '4711', NOW(), 30, 'J'); "
                    f"REPLACE INTO ESD_STATIONEN (STATION, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN) "
                    f"VALUES ('{station}', NOW(), '{flag}'); "
                    f"INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) "
                    f"VALUES ('{station}', NOW() - INTERVAL {seconds_ago} SECOND, 'Testgeraet', '{flag}', 'x');", SERVICE.db)

    def mails_for(self, station):
        return [s for s in SINK_PROCESS.subjects() if f": {station} – " in s]

    def quiet_looks(self):
        # Long enough for several looks of the service, each of which could have mailed.
        time.sleep(4 * LOOK_SECONDS + 1)

    def restart(self):
        SERVICE.halt()
        SERVICE.run()

    def test_1_an_open_incident_is_not_mailed_again_after_a_restart_and_clears_once(self):
        self.report_tester("Tor 1", False)
        self.report_tester("Tor 2", True)
        self.assertTrue(wait_until(lambda: self.mails_for("Tor 1"), 20), SERVICE.log_text())
        self.restart()
        self.quiet_looks()
        self.assertEqual(self.mails_for("Tor 1"), ["Schwellwacht: Tor 1 – Testgerät nicht verbunden"])
        self.assertIn("1 offene Störungen", SERVICE.log_text())

        # Plugged in again while the service is down.
        SERVICE.halt()
        self.report_tester("Tor 1", True, 0)
        SERVICE.run()
        self.assertTrue(wait_until(lambda: len(self.mails_for("Tor 1")) == 2, 20), SERVICE.log_text())
        self.quiet_looks()
        self.assertEqual(self.mails_for("Tor 1"),
                         ["Schwellwacht: Tor 1 – Testgerät nicht verbunden", "Schwellwacht: Tor 1 – wieder in Ordnung"])
        self.assertEqual(self.mails_for("Tor 2"), [])

    def test_2_a_damaged_state_file_costs_one_repeated_mail(self):
        self.report_tester("Tor 3", False)
        self.assertTrue(wait_until(lambda: self.mails_for("Tor 3"), 20), SERVICE.log_text())
        SERVICE.halt()
        path = os.path.join(os.path.dirname(SERVICE.state), "Meldungen.offen")
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) // 2)
        SERVICE.run()
        self.assertTrue(wait_until(lambda: len(self.mails_for("Tor 3")) == 2, 20), SERVICE.log_text())
        self.quiet_looks()
        self.assertEqual(self.mails_for("Tor 3"), ["Schwellwacht: Tor 3 – Testgerät nicht verbunden"] * 2)
        log = SERVICE.log_text()
        self.assertRegex(log, r"Zustandsdatei .*Meldungen\.offen ist nicht lesbar .* ein weiteres Mal gemeldet")
        self.assertTrue(os.path.exists(path + ".unlesbar"))
        # Written anew: the next restart is quiet again.
        self.restart()
        self.quiet_looks()
        self.assertEqual(len(self.mails_for("Tor 3")), 2)

    def test_3_an_unwritable_state_file_is_logged_and_alerts_still_go_out(self):
        SERVICE.halt()
        folder = os.path.dirname(SERVICE.state)
        subprocess.run(["rm", "-rf", folder], check=True)
        with open(folder, "w") as f:  # a file where the folder should be stops root as well
            f.write("kein Ordner")
        try:
            SERVICE.run()
            self.report_tester("Tor 4", False)
            self.assertTrue(wait_until(lambda: self.mails_for("Tor 4"), 20), SERVICE.log_text())
            self.report_tester("Tor 4", True, 0)
            self.assertTrue(wait_until(lambda: len(self.mails_for("Tor 4")) == 2, 20), SERVICE.log_text())
            log = SERVICE.log_text()
            self.assertEqual(log.count("offene Störungen nicht gespeichert"), 1, log)
            self.assertIsNone(SERVICE.process.poll())
        finally:
            SERVICE.halt()
            os.remove(folder)
            SERVICE.run()


if __name__ == "__main__":
    unittest.main(verbosity=2)
