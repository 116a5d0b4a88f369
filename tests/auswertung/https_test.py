#!/usr/bin/python3
"""The web overview speaking HTTPS itself: certificate and key from Auswertung.ini, HSTS and
a cookie that never goes out in clear, a certificate renewed on SIGHUP without ending a
session, and a certificate that cannot be used refused with a German text."""

import base64
import hashlib
import http.client
import os
import re
import signal
import ssl
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import PASSWORD, ROOT, VERWALTER, Service, free_port  # noqa: E402
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

HOST = "auswertung.test"  # not localhost: the browser's camera needs HTTPS there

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
    status, headers, _ = request(c, "POST", "/anmelden", SERVICE.login_body("koordinator", PASSWORD), cookie=SERVICE.login_cookie)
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


def spki_of(pem):
    """What Chromium's --ignore-certificate-errors-spki-list takes: the certificate's public
    key, SHA-256, base64 (only this key is trusted, as a site CA would make it)."""
    key = subprocess.run(["openssl", "x509", "-in", pem, "-pubkey", "-noout"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, capture_output=True, check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def new_person_in_the_browser(driver, base, surname, login):
    browser.login(driver, base, VERWALTER, PASSWORD)
    WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
    driver.find_element(By.CSS_SELECTOR, "nav a[href='/stammdaten']").click()
    driver.find_element(By.LINK_TEXT, "Neuer Mitarbeiter").click()
    driver.find_element(By.NAME, "nachname").send_keys(surname)
    driver.find_element(By.NAME, "loginname").send_keys(login)
    driver.find_element(By.CSS_SELECTOR, "#person button[type=submit]").click()
    WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "fotoformular")))
    return int(re.search(r"id=(\d+)", driver.current_url).group(1))


class CameraAtAHostNameTest(unittest.TestCase):
    """The master-data form's camera from another device: a host name that is not localhost
    (mapped to the loopback address for the test), Chromium's fake camera."""

    def test_over_https_the_photo_is_taken_and_stored(self):
        flags = ("--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                 f"--host-resolver-rules=MAP {HOST} 127.0.0.1",
                 f"--ignore-certificate-errors-spki-list={spki_of(os.path.join(CERTS, 'web.pem'))}")
        driver = browser.start(flags=flags)
        try:
            base = f"https://{HOST}:{SERVICE.port}"
            person = new_person_in_the_browser(driver, base, "Fernkamera", "fkamera")
            self.assertTrue(driver.execute_script("return window.isSecureContext"))
            photo = browser.take_camera_photo(driver)
            WebDriverWait(driver, 10).until(lambda d: d.execute_script("return arguments[0].naturalWidth", photo) > 0)
            self.assertEqual(SERVICE.scalar(f"SELECT FOTO IS NOT NULL FROM MITARBEITER WHERE MITARBEITER_ID = {person}"), "1")
        finally:
            browser.stop(driver)

    def test_over_http_the_page_says_why_the_camera_is_off(self):
        plain = Service("httpkamera").start()
        driver = browser.start(flags=("--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                                      f"--host-resolver-rules=MAP {HOST} 127.0.0.1"))
        try:
            new_person_in_the_browser(driver, f"http://{HOST}:{plain.port}", "Nahkamera", "nkamera")
            hint = WebDriverWait(driver, 10).until(EC.visibility_of_element_located((By.ID, "kamera-hinweis")))
            self.assertIn("nur, wenn die Seite über HTTPS", hint.text)
            self.assertFalse(driver.find_element(By.ID, "kamera-an").is_displayed())
        finally:
            browser.stop(driver)
            plain.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
