#!/usr/bin/python3
"""The web overview speaking HTTPS itself: certificate and key from Auswertung.ini, HSTS and
a cookie that never goes out in clear, a certificate renewed on SIGHUP without ending a
session, and a certificate that cannot be used refused with a German text."""

import http.client
import os
import signal
import ssl
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import PASSWORD, ROOT, Service, free_port  # noqa: E402

SERVICE = None
CERTS = None


def make_certificate(name):
    subprocess.run([os.path.join(ROOT, "scripts", "tls-certs"), "server", CERTS, name, "--san",
                    "IP:127.0.0.1,DNS:auswertung.test"], check=True)


def setUpModule():
    global SERVICE, CERTS
    SERVICE = Service("https", dienst="Zertifikat=zertifikate/web.pem\nSchluessel=zertifikate/web.key\n")
    CERTS = os.path.join(SERVICE.folder, "zertifikate")
    subprocess.run([os.path.join(ROOT, "scripts", "tls-certs"), "ca", CERTS], check=True)
    make_certificate("web")
    SERVICE.ssl_context = ssl.create_default_context(cafile=os.path.join(CERTS, "ca.pem"))
    SERVICE.start()


def tearDownModule():
    SERVICE.stop()


def connection():
    return http.client.HTTPSConnection("127.0.0.1", SERVICE.port, timeout=30, context=SERVICE.ssl_context)


def request(c, method, path, body=None, cookie=None):
    headers = {"Content-Type": "application/x-www-form-urlencoded"} if body is not None else {}
    if cookie:
        headers["Cookie"] = cookie
    c.request(method, path, body=body, headers=headers)
    response = c.getresponse()
    return response.status, response.headers, response.read()


def login(c):
    status, headers, _ = request(c, "POST", "/anmelden", urllib.parse.urlencode({"name": "koordinator", "passwort": PASSWORD}))
    assert status == 303, status
    return headers["Set-Cookie"]


def served_certificate():
    c = connection()
    try:
        c.connect()
        return c.sock.getpeercert(binary_form=True)
    finally:
        c.close()


class HttpsTest(unittest.TestCase):
    def test_the_login_goes_over_https_with_hsts_and_a_secure_cookie(self):
        c = connection()
        status, headers, body = request(c, "GET", "/anmelden")
        self.assertEqual(status, 200)
        self.assertIn("max-age=", headers["Strict-Transport-Security"])
        self.assertEqual(c.sock.version() in ("TLSv1.2", "TLSv1.3"), True)
        cookie = login(c)
        for flag in ("Secure", "HttpOnly", "SameSite=Strict"):
            self.assertIn(flag, cookie)
        status, headers, _ = request(c, "GET", "/heute", cookie=cookie.split(";")[0])
        self.assertEqual(status, 200)
        self.assertIn("max-age=", headers["Strict-Transport-Security"])
        c.close()

    def test_plain_http_gets_no_page(self):
        plain = http.client.HTTPConnection("127.0.0.1", SERVICE.port, timeout=10)
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            plain.request("GET", "/anmelden")
            plain.getresponse().read()
        plain.close()

    def test_a_renewed_certificate_is_taken_on_sighup_and_sessions_and_open_connections_go_on(self):
        kept = connection()
        cookie = login(kept).split(";")[0]
        before = served_certificate()
        make_certificate("web")  # the same names, a new key and serial
        SERVICE.process.send_signal(signal.SIGHUP)
        started = time.monotonic()
        while served_certificate() == before:
            self.assertLess(time.monotonic() - started, 5)
            time.sleep(0.1)
        # The connection opened before and the session made before both go on.
        self.assertEqual(request(kept, "GET", "/heute", cookie=cookie)[0], 200)
        kept.close()
        c = connection()
        self.assertEqual(request(c, "GET", "/heute", cookie=cookie)[0], 200)
        c.close()
        self.assertEqual(SERVICE.process.poll(), None)

    def test_a_certificate_that_cannot_be_used_on_sighup_leaves_the_one_in_use(self):
        before = served_certificate()
        pem = os.path.join(CERTS, "web.pem")
        with open(pem, "rb") as f:
            good = f.read()
        try:
            with open(pem, "wb") as f:
                f.write(b"-----BEGIN CERTIFICATE-----\nkaputt\n-----END CERTIFICATE-----\n")
            SERVICE.process.send_signal(signal.SIGHUP)
            started = time.monotonic()
            while "Das neue Zertifikat wird nicht verwendet" not in SERVICE.log_text():
                self.assertLess(time.monotonic() - started, 5)
                time.sleep(0.1)
            self.assertEqual(served_certificate(), before)
        finally:
            with open(pem, "wb") as f:
                f.write(good)

    def test_a_certificate_that_cannot_be_used_stops_the_start_with_its_reason(self):
        subprocess.run([os.path.join(ROOT, "scripts", "tls-certs"), "server", CERTS, "fremd", "--san", "IP:127.0.0.1"], check=True)
        subprocess.run([os.path.join(ROOT, "scripts", "tls-certs"), "server", CERTS, "abgelaufen", "--san", "IP:127.0.0.1",
                        "--expired"], check=True)
        cases = [("web.pem", "fremd.key", "gehört nicht zum Zertifikat"),
                 ("abgelaufen.pem", "abgelaufen.key", "ist am"),
                 ("fehlt.pem", "web.key", "lässt sich nicht lesen"),
                 ("web.pem", "", "braucht HTTPS beides")]
        with open(SERVICE.settings, encoding="utf-8") as f:
            settings = f.read()
        for certificate, key, reason in cases:
            with self.subTest(certificate=certificate, key=key):
                other = os.path.join(SERVICE.folder, "Anders.ini")
                text = settings.replace(f"Port={SERVICE.port}\n", f"Port={free_port()}\n", 1)
                text = text.replace("Zertifikat=zertifikate/web.pem", f"Zertifikat=zertifikate/{certificate}")
                text = text.replace("Schluessel=zertifikate/web.key", f"Schluessel=zertifikate/{key}" if key else "")
                with open(os.open(other, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w", encoding="utf-8") as f:
                    f.write(text)
                result = subprocess.run([os.path.join(SERVICE.bin, "schwellwacht-auswertung"), "--einstellungen", other],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(reason, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
