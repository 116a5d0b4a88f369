#!/usr/bin/python3
"""The web overview's access and input handling, over plain HTTP without a browser."""

import datetime
import http.client
import os
import re
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service import DATENSCHUTZ, PASSWORD, Service  # noqa: E402

SERVICE = None

PAGES = ["/", "/heute", "/heute/inhalt", "/messungen", "/messungen.csv", "/messungen/druck", "/mitarbeiter",
         "/mitarbeiter?id=2", "/auswertung", "/static/heute.js", "/static/plots.js",
         "/static/vendor/uplot/uPlot.iife.min.js", "/static/vendor/uplot/LICENSE", "/gibt-es-nicht"]

INJECTIONS = ["' OR '1'='1", '" OR "1"="1', "1 OR 1=1", "%' OR 1=1 -- ", "0; DROP TABLE ESD_MESSWERTE_SCHUHE; --",
              "Montage' UNION SELECT 1,2,3 -- ", "\\'; SELECT SLEEP(5); --"]


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def request(path, data=None, cookie=None, method=None, headers=None):
    """(status, headers, body) without following redirects."""
    opener = urllib.request.build_opener(NoRedirect)
    req = urllib.request.Request(SERVICE.base + path, data=data, method=method, headers=headers or {})
    if cookie:
        req.add_header("Cookie", cookie)
    try:
        with opener.open(req, timeout=30) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def login(user="koordinator", password=PASSWORD):
    return request("/anmelden", data=SERVICE.login_body(user, password).encode(), cookie=SERVICE.login_cookie)


def login_from(address, user, password):
    """Status of a login sent from the given local address (any 127.x.y.z reaches the service)."""
    connection = http.client.HTTPConnection("127.0.0.1", SERVICE.port, timeout=30, source_address=(address, 0))
    try:
        connection.request("POST", "/anmelden", body=SERVICE.login_body(user, password),
                           headers={"Content-Type": "application/x-www-form-urlencoded", "Cookie": SERVICE.login_cookie})
        response = connection.getresponse()
        response.read()
        return response.status, response.headers
    finally:
        connection.close()


def session_cookie():
    status, headers, _ = login()
    assert status == 303, status
    return headers["Set-Cookie"].split(";")[0]


def setUpModule():
    global SERVICE
    SERVICE = Service("security").start()


def tearDownModule():
    SERVICE.stop()


class AccessTest(unittest.TestCase):
    def test_every_route_without_a_session_leads_to_the_login(self):
        for cookie in (None, "schwellwacht_sitzung=" + "0" * 64, "schwellwacht_sitzung="):
            for path in PAGES:
                with self.subTest(path=path, cookie=cookie):
                    status, headers, body = request(path, cookie=cookie)
                    self.assertEqual(status, 303)
                    self.assertEqual(urllib.parse.urlsplit(headers["Location"]).path, "/anmelden")
                    self.assertNotIn(b"Adler", body)
        status, headers, _ = request("/abmelden", data=b"", method="POST")
        self.assertEqual((status, headers["Location"]), (303, "/anmelden"))

    def test_only_the_login_page_and_its_style_sheet_are_public(self):
        for path in ("/anmelden", "/static/auswertung.css"):
            with self.subTest(path=path):
                self.assertEqual(request(path)[0], 200)

    def test_wrong_passwords_and_unknown_users_are_refused(self):
        for user, password in (("koordinator", "falsch-falsch"), ("koordinator", PASSWORD + " "),
                               ("niemand", PASSWORD), ("", "")):
            with self.subTest(user=user, password=password):
                status, headers, body = login(user, password)
                self.assertEqual(status, 401)
                # Only a fresh token of the login form, no session.
                self.assertFalse([c for c in headers.get_all("Set-Cookie") or [] if c.startswith("schwellwacht_sitzung")])
                self.assertIn("Benutzername oder Passwort ist falsch.", body.decode())

    def test_a_login_gives_a_strict_http_only_session_that_logout_ends(self):
        status, headers, _ = login()
        self.assertEqual((status, headers["Location"]), (303, "/"))
        cookie = headers["Set-Cookie"]
        for flag in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(flag, cookie)
        session = cookie.split(";")[0]
        status, _, page = request("/messungen", cookie=session)
        self.assertEqual(status, 200)
        token = re.search(rb'name="formular" value="([0-9a-f]+)"', page).group(1)
        self.assertEqual(request("/abmelden", data=b"formular=" + token, cookie=session)[0], 303)
        self.assertEqual(request("/messungen", cookie=session)[0], 303)

    def test_a_new_login_returns_to_the_page_asked_for(self):
        status, headers, _ = request("/messungen?von=2026-01-01&ort=M%C3%BCnchen")
        self.assertEqual(status, 303)
        status, _, page = request(headers["Location"])
        self.assertEqual(status, 200)
        target = re.search(r'name="ziel" value="([^"]*)"', page.decode()).group(1)
        self.assertEqual(target, "/messungen?von=2026-01-01&amp;ort=M%C3%BCnchen")
        status, headers, _ = request("/anmelden", cookie=SERVICE.login_cookie, data=SERVICE.login_body(
            "koordinator", PASSWORD, ziel="/messungen?von=2026-01-01&ort=M%C3%BCnchen").encode())
        self.assertEqual((status, headers["Location"]), (303, "/messungen?von=2026-01-01&ort=M%C3%BCnchen"))
        # A refused password keeps the target for the next try.
        status, _, page = request("/anmelden", cookie=SERVICE.login_cookie,
                                  data=SERVICE.login_body("koordinator", "falsch-falsch", ziel="/messungen").encode())
        self.assertEqual(status, 401)
        self.assertIn('name="ziel" value="/messungen"', page.decode())

    def test_only_a_local_page_of_the_service_is_a_login_target(self):
        for user, target, lands in (
                ("koordinator", "/messungen", "/messungen"),
                ("koordinator", "/mitarbeiter?id=2", "/mitarbeiter?id=2"),
                ("koordinator", "/heute", "/heute"),
                ("koordinator", "", "/"),
                ("koordinator", "//evil.example/anmelden", "/"),
                ("koordinator", "/messungen//evil.example", "/"),
                ("koordinator", "https://evil.example/", "/"),
                ("koordinator", "evil.example", "/"),
                ("koordinator", "javascript:alert(1)", "/"),
                ("koordinator", "/\\evil.example", "/"),
                ("koordinator", "\\evil.example", "/"),
                ("koordinator", "/\t/evil.example", "/"),
                ("koordinator", "/ /evil.example", "/"),
                ("koordinator", "/%2F%2Fevil.example", "/"),
                ("koordinator", "/messungen\r\nSet-Cookie: x=y", "/"),
                ("koordinator", "/anmelden", "/"),
                ("koordinator", "/abmelden", "/"),
                ("koordinator", "/gibt-es-nicht", "/"),
                ("koordinator", "/" + "a" * 3000, "/"),
                # A page the role may not open leads to the role's start page.
                (DATENSCHUTZ, "/messungen", "/datenschutz"),
        ):
            with self.subTest(user=user, target=target):
                status, headers, body = request("/anmelden", cookie=SERVICE.login_cookie,
                                                data=SERVICE.login_body(user, PASSWORD, ziel=target).encode())
                self.assertEqual((status, headers["Location"]), (303, lands))
                # Nor is a refused target offered again by the login page.
                _, _, page = request("/anmelden?" + urllib.parse.urlencode({"ziel": target}))
                offered = re.search(r'name="ziel" value="([^"]*)"', page.decode())
                if lands == target:
                    self.assertEqual(offered.group(1), target)
                elif user != DATENSCHUTZ and target not in ("/gibt-es-nicht", "/%2F%2Fevil.example"):
                    # Plain local paths; the login itself finds no page there.
                    self.assertIsNone(offered)

    def test_repeated_failures_lock_the_name_even_for_the_right_password(self):
        for _ in range(5):
            self.assertEqual(login("gesperrt", "rate-mal-123")[0], 401)
        status, headers, body = login("gesperrt", PASSWORD)
        self.assertEqual(status, 429)
        self.assertIn("Zu viele Fehlversuche", body.decode())
        self.assertGreater(int(headers["Retry-After"]), 0)
        # Another user is not locked by it.
        self.assertEqual(login()[0], 303)

    def test_an_attacker_guessing_every_few_seconds_never_locks_out_the_right_password_from_elsewhere(self):
        refused = 0
        for attempt in range(12):
            status, headers = login_from("127.0.0.66", "pruefer", f"geraten-{attempt}")
            self.assertIn(status, (401, 429))
            if status == 429:
                refused += 1
                self.assertLessEqual(int(headers["Retry-After"]), 30)
            # The coordinator at her own desk gets in every time.
            self.assertEqual(login_from("127.0.0.7", "pruefer", PASSWORD)[0], 303, attempt)
            time.sleep(0.2)
        # The attacker's own address is held after five wrong guesses, also with the right password.
        self.assertEqual(refused, 7)
        self.assertEqual(login_from("127.0.0.66", "pruefer", PASSWORD)[0], 429)

    def test_a_guess_spread_over_many_addresses_is_logged_and_held_only_seconds(self):
        addresses = [f"127.0.1.{i}" for i in range(1, 6)]
        for address in addresses:
            self.assertEqual(login_from(address, "schichtleiter", "geraten-1")[0], 401)
        status, headers = login_from(addresses[0], "schichtleiter", "geraten-2")
        self.assertEqual(status, 429)
        self.assertLessEqual(int(headers["Retry-After"]), 10)
        self.assertEqual(login_from("127.0.1.99", "schichtleiter", PASSWORD)[0], 303)
        with open(SERVICE.log.name, encoding="utf-8") as log:
            lines = [line for line in log if "verteiltes Raten" in line and "„schichtleiter“" in line]
        self.assertTrue(lines)
        for address in addresses:
            self.assertIn(address, lines[-1])

    def test_a_login_from_another_sites_page_or_without_the_login_pages_token_changes_nothing(self):
        own = f"http://127.0.0.1:{SERVICE.port}"
        session = session_cookie()
        token_cookie = SERVICE.login_cookie
        cases = [
            # (what the browser sends beside the form, status)
            ({"Origin": "http://boese.example"}, token_cookie, True, 403),
            ({"Origin": "null"}, token_cookie, True, 403),
            ({"Origin": f"http://127.0.0.1:{SERVICE.port + 1}"}, token_cookie, True, 403),
            ({"Referer": "http://boese.example/seite.html"}, token_cookie, True, 403),
            ({"Origin": own}, None, True, 403),                          # the token without its cookie
            ({"Origin": own}, token_cookie, False, 403),                 # the cookie without the token
            ({"Origin": own}, "schwellwacht_anmeldung=" + "0" * 64, True, 403),  # another token
            ({"Origin": own}, token_cookie, True, 303),
            ({"Referer": own + "/anmelden"}, token_cookie, True, 303),
            ({}, token_cookie, True, 303),
        ]
        for headers, cookie, with_token, status in cases:
            with self.subTest(headers=headers, cookie=cookie, with_token=with_token):
                fields = {"name": "pruefer", "passwort": PASSWORD}
                if with_token:
                    fields["anmeldung"] = SERVICE.login_token
                # The browser also sends the session it has: a refused login leaves it alone.
                cookies = "; ".join(c for c in (session, cookie) if c)
                got, answer, body = request("/anmelden", data=urllib.parse.urlencode(fields).encode(), cookie=cookies,
                                            headers=headers)
                self.assertEqual(got, status, body[:300])
                set_cookies = answer.get_all("Set-Cookie") or []
                if status == 403:
                    self.assertFalse([c for c in set_cookies if c.startswith("schwellwacht_sitzung=")])
                    self.assertTrue("fremden Seite" in body.decode() or "Anmeldeseite war abgelaufen" in body.decode())
                else:
                    self.assertTrue([c for c in set_cookies if c.startswith("schwellwacht_sitzung=")])
        self.assertEqual(request("/heute", cookie=session)[0], 200)
        self.assertIn("abgelehnt: gesendet von fremder Seite", SERVICE.log_text())

    def test_the_login_page_gives_its_token_in_the_form_and_in_a_strict_cookie_for_the_login_only(self):
        status, headers, body = request("/anmelden")
        self.assertEqual(status, 200)
        cookie = headers["Set-Cookie"]
        for flag in ("schwellwacht_anmeldung=", "Path=/anmelden", "HttpOnly", "SameSite=Strict"):
            self.assertIn(flag, cookie)
        token = cookie.split(";")[0].split("=", 1)[1]
        self.assertIn(f'name="anmeldung" value="{token}"', body.decode())

    def test_pages_forbid_foreign_scripts_and_framing(self):
        _, headers, _ = request("/anmelden")
        csp = headers["Content-Security-Policy"]
        self.assertIn("script-src 'self'", csp)
        self.assertIn("frame-ancestors 'none'", csp)
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")


class HeaderTableTest(unittest.TestCase):
    def test_every_answer_of_every_route_carries_the_security_headers_error_pages_included(self):
        session = session_cookie()
        # (method, path, cookie, body or extra headers, status)
        cases = [
            ("GET", "/anmelden", None, None, 200),
            ("GET", "/static/auswertung.css", None, None, 200),
            ("GET", "/heute", None, None, 303),
            ("GET", "/heute", session, None, 200),
            ("GET", "/mitarbeiter?id=2", session, None, 200),
            ("GET", "/messungen.csv", session, None, 200),
            ("GET", "/gibt-es-nicht", session, None, 404),
            ("DELETE", "/heute", session, None, 405),
            ("GET", "/stammdaten", session, None, 403),
            ("POST", "/abmelden", session, b"formular=falsch", 403),
            ("POST", "/anmelden", None, b"x" * (17 * 1024), 413),
            ("POST", "/anmelden", None, b"name=a&passwort=b", 403),
            ("GET", "/api/v1/stationen", None, None, 401),
        ]
        for method, path, cookie, body, status in cases:
            with self.subTest(method=method, path=path, status=status):
                got, headers, _ = request(path, data=body, cookie=cookie, method=method)
                self.assertEqual(got, status)
                self.assertIn("frame-ancestors 'none'", headers["Content-Security-Policy"] or "")
                self.assertIn("default-src 'none'", headers["Content-Security-Policy"] or "")
                self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
                self.assertTrue(headers["Referrer-Policy"])
                if not path.startswith("/static/"):
                    self.assertEqual(headers["Cache-Control"], "no-store")


class UserFileTest(unittest.TestCase):
    """The users as the settings file has them now: no restart between --benutzer and the login."""

    def set_password(self, user, password):
        subprocess.run([os.path.join(SERVICE.bin, "schwellwacht-auswertung"), "--einstellungen", SERVICE.settings, "--benutzer",
                        user, "--passwort-stdin"], input=password + "\n", text=True, check=True, capture_output=True)

    def until(self, condition, seconds=5):
        """Seconds it took until condition() held; fails after the given time."""
        started = time.monotonic()
        while not condition():
            self.assertLess(time.monotonic() - started, seconds)
            time.sleep(0.05)
        return time.monotonic() - started

    def session_of(self, user, password):
        status, headers, _ = login(user, password)
        self.assertEqual(status, 303)
        return headers["Set-Cookie"].split(";")[0]

    def test_a_changed_password_ends_the_users_sessions_and_counts_at_once(self):
        self.set_password("wechsel", "altes-passwort-1")
        # Waited for in the log: trying to log in before would count as failures.
        self.until(lambda: "Benutzer: Benutzer wechsel neu" in SERVICE.log_text())
        sessions = [self.session_of("wechsel", "altes-passwort-1") for _ in range(2)]
        other = session_cookie()
        self.set_password("wechsel", "neues-passwort-2")
        took = self.until(lambda: all(request("/heute", cookie=c)[0] == 303 for c in sessions))
        print(f"\n  Sitzungen nach der Passwortänderung beendet nach {took:.2f} s", file=sys.stderr)
        self.assertEqual(login("wechsel", "altes-passwort-1")[0], 401)
        self.assertEqual(login("wechsel", "neues-passwort-2")[0], 303)
        # Other users stay logged in.
        self.assertEqual(request("/heute", cookie=other)[0], 200)
        self.assertIn("Passwort von wechsel geändert", SERVICE.log_text())

    def test_a_removed_user_is_logged_out(self):
        self.set_password("entfernt", "weg-damit-123")
        self.until(lambda: "Benutzer: Benutzer entfernt neu" in SERVICE.log_text())
        session = self.session_of("entfernt", "weg-damit-123")
        with open(SERVICE.settings, encoding="utf-8") as f:
            lines = [line for line in f if not line.lower().startswith("entfernt=")]
        with open(SERVICE.settings, "w", encoding="utf-8") as f:
            f.writelines(lines)
        self.until(lambda: request("/heute", cookie=session)[0] == 303)
        self.assertEqual(login("entfernt", "weg-damit-123")[0], 401)

    def test_a_settings_file_broken_while_running_keeps_the_users(self):
        cookie = session_cookie()
        with open(SERVICE.settings, encoding="utf-8") as f:
            kept = f.read()
        try:
            with open(SERVICE.settings, "a", encoding="utf-8") as f:
                f.write("[Rollen]\nkoordinator=chef\n")
            self.until(lambda: "Die Benutzer bleiben, wie sie waren" in SERVICE.log_text())
            self.assertEqual(request("/heute", cookie=cookie)[0], 200)
            self.assertEqual(login()[0], 303)
        finally:
            with open(SERVICE.settings, "w", encoding="utf-8") as f:
                f.write(kept)


class InputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cookie = session_cookie()
        cls.rows = SERVICE.scalar("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE")

    def page(self, path, **fields):
        status, _, body = request(path + "?" + urllib.parse.urlencode(fields), cookie=self.cookie)
        return status, body.decode("utf-8")

    def total(self, body):
        marker = 'data-summe="alle">'
        start = body.index(marker) + len(marker)
        return int(body[start:body.index("<", start)].replace(".", ""))

    def test_injection_through_every_log_filter_changes_nothing(self):
        period = {"von": str(SERVICE.today - datetime.timedelta(days=30)), "bis": str(SERVICE.today)}
        for field in ("abteilung", "name", "mitarbeiter", "ergebnis", "von", "bis", "seite"):
            for payload in INJECTIONS:
                with self.subTest(field=field, payload=payload):
                    fields = dict(period)
                    fields[field] = payload
                    status, body = self.page("/messungen", **fields)
                    self.assertEqual(status, 200)
                    if field in ("abteilung", "name"):
                        # Taken as a plain value, which no row has.
                        self.assertEqual(self.total(body), 0)
                    if field in ("mitarbeiter", "ergebnis", "von", "bis"):
                        # Refused with a message, the default used.
                        self.assertIn("hinweis", body)
                    status, body = self.page("/messungen.csv", **fields)
                    self.assertEqual(status, 200)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE"), self.rows)

    def test_injection_through_the_other_pages_changes_nothing(self):
        for payload in INJECTIONS:
            with self.subTest(payload=payload):
                self.assertEqual(self.page("/mitarbeiter", suche=payload, abteilung=payload)[0], 200)
                self.assertIn("Niemand gefunden", self.page("/mitarbeiter", suche=payload)[1])
                self.assertEqual(self.page("/mitarbeiter", id=payload)[0], 404)
                self.assertEqual(self.page("/mitarbeiter", id="3", von=payload, bis=payload)[0], 200)
                status, body = self.page("/auswertung", abteilung=payload, tage=payload, von=payload, bis=payload)
                self.assertEqual(status, 200)
                self.assertIn('data-summe="alle">0<', body)
                self.assertEqual(self.page("/messungen/druck", abteilung=payload)[0], 200)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE"), self.rows)

    def test_filters_narrow_the_log(self):
        week = {"von": str(SERVICE.today - datetime.timedelta(days=6)), "bis": str(SERVICE.today)}
        _, everything = self.page("/messungen", **week)
        _, montage = self.page("/messungen", abteilung="Montage", **week)
        _, failed = self.page("/messungen", ergebnis="nicht_bestanden", **week)
        _, berg = self.page("/messungen", name="Berg", **week)
        self.assertGreater(self.total(everything), self.total(montage))
        self.assertGreater(self.total(everything), self.total(failed))
        self.assertEqual(self.total(berg), 7)  # today and the six days before

    def test_percent_and_underscore_in_a_search_are_plain_characters(self):
        _, body = self.page("/mitarbeiter", suche="_")
        names = [part.split("<")[0] for part in body.split('<a href="/mitarbeiter?id=')[1:]]
        self.assertEqual([n.split('">')[1] for n in names], ["Unter_Strich, Ulla"])
        self.assertIn("Niemand gefunden", self.page("/mitarbeiter", suche="%")[1])
        for text in ("_", "%", "\\"):
            with self.subTest(text=text):
                status, body = self.page("/messungen", name=text, von=str(SERVICE.today - datetime.timedelta(days=30)))
                self.assertEqual((status, self.total(body)), (200, 0))

    def test_csv_is_utf8_with_bom_and_neutralises_formula_cells(self):
        status, headers, raw = request("/messungen.csv?" + urllib.parse.urlencode(
            {"von": str(SERVICE.today - datetime.timedelta(days=1)), "bis": str(SERVICE.today),
             "mitarbeiter": "8"}), cookie=self.cookie)
        self.assertEqual(status, 200)
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"))
        self.assertIn("attachment", headers["Content-Disposition"])
        lines = raw[3:].decode("utf-8").split("\r\n")
        self.assertEqual(lines[0].split(";")[0], "Zeitpunkt")
        names = sorted(line.split(";")[2] for line in lines[1:] if line)
        self.assertEqual(names, sorted(["'+49 123", "'-1+1", "'@SUMME(A1)", '"\'=HYPERLINK(""http://example.invalid"",""x"")"']))

    def test_names_from_the_database_are_escaped(self):
        for path in ("/", "/messungen", "/mitarbeiter", "/mitarbeiter?id=4"):
            with self.subTest(path=path):
                _, _, raw = request(path + ("&" if "?" in path else "?") + "von=2000-01-01", cookie=self.cookie)
                body = raw.decode()
                self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", body)
                self.assertNotIn("<script>alert(1)", body)
                self.assertIn("O&quot;Neill", body)


if __name__ == "__main__":
    unittest.main(verbosity=2)
