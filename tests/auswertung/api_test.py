#!/usr/bin/python3
"""The JSON API and /metrics over HTTP against the real service and the private database:
every answer held against the OpenAPI document the service serves (api_client), every
route answered; keys refused when wrong, expired, revoked, from another address or without
the scope, and in an address; the rate limit's 429 with Retry-After; no key in any log;
status answers, verdicts followed with a cursor across a late commit, the stations, one
person put; the keys made and revoked on the Verwalter's page."""

import datetime
import os
import re
import secrets
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stammdaten_test as pages  # noqa: E402
from api_client import ApiClient, key_digest  # noqa: E402
from service import VERWALTER, Service, sql_text  # noqa: E402

SERVICE = None
API = None
KEYS = {}  # name -> key text
SEEN_KEYS = []  # every key text sent in this run, to look for in the logs
SETTLE_SECONDS = 2


def add_key(name, scopes, addresses="", until=None, per_minute=600, revoked=False):
    key = "swk_" + secrets.token_urlsafe(32)
    SERVICE.sql("INSERT INTO API_SCHLUESSEL (NAME, PRUEFWERT, RECHTE, ADRESSEN, GUELTIG_BIS, ANFRAGEN_JE_MINUTE, ANGELEGT_AM, "
                "ANGELEGT_VON, WIDERRUFEN_AM, WIDERRUFEN_VON) VALUES "
                f"({sql_text(name)}, '{key_digest(key)}', {sql_text(scopes)}, {sql_text(addresses)}, "
                f"{sql_text(until) if until else 'NULL'}, {per_minute}, NOW(), 'test', "
                f"{'NOW()' if revoked else 'NULL'}, '{'test' if revoked else ''}');", SERVICE.db)
    KEYS[name] = key
    SEEN_KEYS.append(key)
    return key


def setUpModule():
    global SERVICE, API
    SERVICE = Service("api", sections=f"[API]\nNachlaufSekunden={SETTLE_SECONDS}\n[Metriken]\nAdressen=127.0.0.2\n")
    SERVICE.start()
    pages.SERVICE = SERVICE
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)
    everything = "status:lesen messungen:lesen stationen:lesen personen:schreiben metriken:lesen"
    add_key("Alles", everything)
    add_key("Drehkreuz", "status:lesen")
    add_key("Abgelaufen", everything, until="2020-01-01 00:00:00")
    add_key("Widerrufen", everything, revoked=True)
    add_key("Nur von 127.0.0.2", everything, addresses="127.0.0.2/32")
    add_key("Knapp", "status:lesen", per_minute=60)
    add_key("Personal", "personen:schreiben")
    API = ApiClient("127.0.0.1", SERVICE.port)


def tearDownModule():
    SERVICE.stop()


def problem_kind(parsed):
    return parsed["type"].rsplit(":", 1)[1]


class KeyTest(unittest.TestCase):
    def test_each_wrong_key_is_refused_with_its_problem(self):
        status_path = "/api/v1/personen/1002/status"
        unknown = "swk_" + secrets.token_urlsafe(32)
        SEEN_KEYS.append(unknown)
        cases = [
            # key,                         path,                    source,       status, kind
            (None,                         status_path,             None,         401, "schluessel-fehlt"),
            (unknown,                      status_path,             None,         401, "schluessel-unbekannt"),
            ("kein-schluessel",            status_path,             None,         401, "schluessel-unbekannt"),
            (KEYS["Abgelaufen"],           status_path,             None,         401, "schluessel-abgelaufen"),
            (KEYS["Widerrufen"],           status_path,             None,         401, "schluessel-widerrufen"),
            (KEYS["Nur von 127.0.0.2"],    status_path,             None,         403, "adresse-nicht-erlaubt"),
            (KEYS["Drehkreuz"],            "/api/v1/messungen",     None,         403, "recht-fehlt"),
            (KEYS["Drehkreuz"],            "/api/v1/stationen",     None,         403, "recht-fehlt"),
            (KEYS["Drehkreuz"],            "/metrics",              None,         403, "recht-fehlt"),
            (KEYS["Personal"],             status_path,             None,         403, "recht-fehlt"),
            (None,                         "/metrics",              None,         401, "schluessel-fehlt"),
        ]
        for key, path, source, status, kind in cases:
            with self.subTest(key=key and key[:8], path=path):
                got, headers, parsed = API.call("GET", path, key=key, source=source)
                self.assertEqual(got, status, parsed)
                self.assertEqual(headers["Content-Type"], "application/problem+json")
                self.assertEqual(problem_kind(parsed), kind)
                self.assertTrue(parsed["title"] and parsed["detail"])
                if status == 401:
                    self.assertIn("Bearer", headers["WWW-Authenticate"])
        # The right key from its own address, and the key's name never its text in the answer.
        got, _, parsed = API.call("GET", status_path, key=KEYS["Nur von 127.0.0.2"], source="127.0.0.2")
        self.assertEqual(got, 200, parsed)
        # A session of the web overview counts for nothing here.
        browser = pages.Browser(VERWALTER)
        got, _, parsed = API.call("GET", status_path, headers={"Cookie": browser.cookie})
        self.assertEqual((got, problem_kind(parsed)), (401, "schluessel-fehlt"))

    def test_a_key_in_the_address_is_refused_and_nothing_runs(self):
        before = SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER")
        for target in (f"/api/v1/personen/1002/status?access_token={KEYS['Alles']}",
                       f"/api/v1/messungen?seit=0&x={KEYS['Alles']}",
                       f"/api/v1/personen/{KEYS['Alles']}/status",
                       "/metrics?token=abc"):
            with self.subTest(target=target[:40]):
                got, _, parsed = API.call("GET", target.replace(KEYS["Alles"], KEYS["Alles"]), key=KEYS["Alles"])
                self.assertEqual((got, problem_kind(parsed)), (400, "schluessel-in-adresse"), parsed)
        got, _, parsed = API.call("PUT", f"/api/v1/personen/9999?key={KEYS['Personal']}",
                                  body={"nachname": "Nie", "esdTest": True})
        self.assertEqual(got, 400)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER"), before)

    def test_rate_limit_answers_429_with_retry_after(self):
        # 60 a minute: a burst of 6, then one a second.
        answers = [API.raw("GET", "/api/v1/personen/1002/status", key=KEYS["Knapp"]) for _ in range(12)]
        statuses = [a[0] for a in answers]
        self.assertEqual(statuses[:6], [200] * 6)
        self.assertIn(429, statuses)
        limited = next(a for a in answers if a[0] == 429)
        API.check("GET", "/api/v1/personen/1002/status", *limited)
        self.assertGreaterEqual(int(limited[1]["Retry-After"]), 1)
        # Another key is not held back by this one.
        self.assertEqual(API.raw("GET", "/api/v1/personen/1002/status", key=KEYS["Drehkreuz"])[0], 200)
        time.sleep(int(limited[1]["Retry-After"]) + 0.2)
        self.assertEqual(API.raw("GET", "/api/v1/personen/1002/status", key=KEYS["Knapp"])[0], 200)

    def test_keys_made_and_revoked_on_the_page(self):
        browser = pages.Browser(VERWALTER)
        status, _, body = browser.post("/stammdaten/schluessel", {"name": "MES Linie 3", "recht": "messungen:lesen",
                                                                 "adressen": "", "bis": "", "je_minute": "600"})
        self.assertEqual(status, 200, body[:2000])
        key = re.search(r'<code id="neuer-schluessel">(swk_[A-Za-z0-9_-]+)</code>', body).group(1)
        SEEN_KEYS.append(key)
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM API_SCHLUESSEL WHERE PRUEFWERT = '{key_digest(key)}'"), "1")
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM API_SCHLUESSEL WHERE PRUEFWERT LIKE '%{key[4:12]}%' "
                                        f"OR NAME LIKE '%{key[4:12]}%'"), "0")
        status, _, listing = browser.get("/stammdaten/schluessel")
        self.assertNotIn(key, listing)
        self.assertIn("MES Linie 3", listing)
        self.assertEqual(API.call("GET", "/api/v1/messungen?limit=1", key=key)[0], 200)
        self.assertEqual(API.call("GET", "/api/v1/stationen", key=key)[0], 403)
        # Refusals of the form: no scope, a bad address range, a name in force twice.
        for fields, text in (({"name": "Ohne Recht"}, "mindestens ein Recht"),
                             ({"name": "X", "recht": "status:lesen", "adressen": "10.0.0.0/99"}, "keine Adresse"),
                             ({"name": "MES Linie 3", "recht": "status:lesen"}, "gibt es schon"),
                             ({"name": "Y", "recht": "status:lesen", "bis": "01.01.2020"}, "Vergangenheit")):
            status, _, body = browser.post("/stammdaten/schluessel", fields)
            self.assertEqual(status, 422, text)
            self.assertIn(text, body)
        # A Leser may not make keys; a post without the form token makes nothing.
        reader = pages.Browser("koordinator")
        self.assertEqual(reader.post("/stammdaten/schluessel", {"name": "Z", "recht": "status:lesen"})[0], 403)
        self.assertEqual(browser.post("/stammdaten/schluessel", {"name": "Z", "recht": "status:lesen"}, token=False)[0], 403)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM API_SCHLUESSEL WHERE NAME = 'Z'"), "0")
        # Revoked: refused at once.
        key_id = SERVICE.scalar(f"SELECT SCHLUESSEL_ID FROM API_SCHLUESSEL WHERE PRUEFWERT = '{key_digest(key)}'")
        self.assertEqual(browser.post("/stammdaten/schluessel/widerrufen", {"id": key_id})[0], 303)
        got, _, parsed = API.call("GET", "/api/v1/messungen?limit=1", key=key)
        self.assertEqual((got, problem_kind(parsed)), (401, "schluessel-widerrufen"))
        self.assertEqual(SERVICE.scalar(f"SELECT WIDERRUFEN_VON FROM API_SCHLUESSEL WHERE SCHLUESSEL_ID = {key_id}"), VERWALTER)


class RouteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        today = SERVICE.today
        SERVICE.sql(
            f"INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART) VALUES (7, '{today}', '{today + datetime.timedelta(days=2)}', "
            "'krank');"
            "INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, MITARBEITER) VALUES (900, 'Doppel', 'J'), (901, 'Doppel', 'J'), "
            "(902, 'Klein', 'J');"
            "INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, PERSONALNUMMER, INAKTIV, ESD_MESSUNG) VALUES "
            "(900, 900, 2, '7777', 'N', 'J'), (901, 901, 2, '7777', 'N', 'J'), (902, 902, 2, 'ab12', 'N', 'J');"
            "INSERT INTO ESD_STATIONEN (STATION, VERSION, GESTARTET_AM, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN, "
            "WARTENDE_MESSUNGEN, AELTESTE_WARTENDE, UHR_ABWEICHUNG_S) VALUES "
            "('Halle 1', '1.0', NOW(), NOW(), 'J', 0, NULL, 0), "
            "('Halle 2', '1.0', NOW() - INTERVAL 1 HOUR, NOW() - INTERVAL 10 MINUTE, 'N', 3, NOW() - INTERVAL 20 MINUTE, -4);",
            SERVICE.db)

    def status(self, number, key=None):
        return API.call("GET", f"/api/v1/personen/{number}/status", key=key or KEYS["Drehkreuz"])

    def test_status_of_each_kind_of_person(self):
        cases = [
            # number, status, may enter, reason,           absent
            ("1002",  200, True,  "gueltig",       False),   # passed today
            ("1003",  200, False, "abgelaufen",    False),   # passed days ago
            ("1007",  200, True,  "gueltig",       True),    # passed today, absent (kind never told)
            ("1008",  200, False, "nie_bestanden", False),
            ("1006",  200, False, "ohne_esd_test", False),
            ("1005",  404, None,  None,            None),    # left the company
            ("4711",  404, None,  None,            None),
            ("AB12",  404, None,  None,            None),    # a badge number is compared exactly
            ("7777",  409, None,  None,            None),    # two active people carry it
        ]
        for number, status, enter, reason, absent in cases:
            with self.subTest(number=number):
                got, _, parsed = self.status(number)
                self.assertEqual(got, status, parsed)
                if status != 200:
                    continue
                self.assertEqual((parsed["darfEintreten"], parsed["grund"], parsed["abwesend"]), (enter, reason, absent))
                self.assertNotIn("krank", str(parsed))
                if enter:
                    valid_until = datetime.datetime.fromisoformat(parsed["gueltigBis"])
                    self.assertEqual(valid_until.date(), SERVICE.today + datetime.timedelta(days=1))
        got, _, parsed = self.status("1002")
        self.assertEqual(parsed["letztesUrteil"]["bestanden"], True)
        self.assertEqual(self.status("ab12")[0], 200)

    def test_verdicts_followed_with_a_cursor_miss_nothing_and_repeat_nothing(self):
        key = KEYS["Alles"]
        seen, cursor = [], None
        while True:
            got, _, page = API.call("GET", "/api/v1/messungen" + (f"?seit={cursor}&limit=7" if cursor else "?limit=7"), key=key)
            self.assertEqual(got, 200)
            seen += [m["id"] for m in page["messungen"]]
            cursor = page["weiter"]
            if not page["mehr"]:
                break
        ids = SERVICE.scalar("SELECT GROUP_CONCAT(MESSUNG_ID ORDER BY MESSUNG_ID) FROM ESD_MESSWERTE_SCHUHE").split(",")
        self.assertEqual(seen, ids)
        last = int(cursor)
        # A verdict whose number was taken before the next one's but that commits later
        # (number last+1 after last+2): the later one waits for the gap, nothing is skipped.
        insert = ("INSERT INTO ESD_MESSWERTE_SCHUHE (MESSUNG_ID, ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERTE_OK) "
                  "VALUES ({}, NOW(), 2, 'login2', 'J');")
        SERVICE.sql(insert.format(last + 2), SERVICE.db)
        got, _, page = API.call("GET", f"/api/v1/messungen?seit={cursor}", key=key)
        self.assertEqual((page["messungen"], page["weiter"], page["mehr"]), ([], cursor, True))
        SERVICE.sql(insert.format(last + 1), SERVICE.db)
        got, _, page = API.call("GET", f"/api/v1/messungen?seit={cursor}", key=key)
        self.assertEqual([m["id"] for m in page["messungen"]], [str(last + 1), str(last + 2)])
        cursor = page["weiter"]
        # A gap that never fills (a rolled-back verdict) holds the next one only for the settle time.
        SERVICE.sql(insert.format(last + 4), SERVICE.db)
        self.assertEqual(API.call("GET", f"/api/v1/messungen?seit={cursor}", key=key)[2]["messungen"], [])
        time.sleep(SETTLE_SECONDS + 1.5)
        API.call("GET", f"/api/v1/messungen?seit={cursor}", key=key)  # a sample of the newest number
        time.sleep(SETTLE_SECONDS + 1.5)
        got, _, page = API.call("GET", f"/api/v1/messungen?seit={cursor}", key=key)
        self.assertEqual([m["id"] for m in page["messungen"]], [str(last + 4)])
        for target in ("/api/v1/messungen?seit=abc", "/api/v1/messungen?limit=0", "/api/v1/messungen?limit=99999"):
            self.assertEqual(API.call("GET", target, key=key)[0], 400)

    def test_stations_as_the_stationen_page_sees_them(self):
        got, _, parsed = API.call("GET", "/api/v1/stationen", key=KEYS["Alles"])
        self.assertEqual(got, 200)
        stations = {s["station"]: s for s in parsed["stationen"]}
        self.assertEqual(stations["Halle 1"]["zustand"], "ok")
        second = stations["Halle 2"]
        self.assertEqual(second["zustand"], "stoerung")
        self.assertEqual({p["art"] for p in second["probleme"]} >= {"Still", "Testgeraet", "Warten"}, True, second)
        self.assertEqual((second["wartendeMessungen"], second["uhrAbweichungSekunden"]), (3, -4))

    def test_one_person_put_created_unchanged_changed_refused(self):
        key = KEYS["Personal"]
        person = {"nachname": "Neumann", "vorname": "Nora", "abteilung": "Montage", "loginname": "nneumann", "esdTest": True,
                  "sprache": "pl"}
        got, _, parsed = API.call("PUT", "/api/v1/personen/88001?probe=true", body=person, key=key)
        self.assertEqual((got, parsed["ergebnis"], parsed["probe"]), (200, "angelegt", True))
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER WHERE PERSONALNUMMER = '88001'"), "0")
        got, _, parsed = API.call("PUT", "/api/v1/personen/88001", body=person, key=key)
        self.assertEqual((got, parsed["ergebnis"]), (201, "angelegt"), parsed)
        self.assertEqual(SERVICE.scalar("SELECT CONCAT(K.NACHNAME, '|', M.LOGINNAME, '|', M.SPRACHE, '|', M.ESD_MESSUNG) FROM "
                                        "MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
                                        f"WHERE M.MITARBEITER_ID = {parsed['mitarbeiterId']}"), "Neumann|nneumann|pl|J")
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'API' AND BENUTZER = "
                                        f"'api:Personal' AND MITARBEITER_ID = {parsed['mitarbeiterId']}") != "0", True)
        got, _, parsed = API.call("PUT", "/api/v1/personen/88001", body=person, key=key)
        self.assertEqual((got, parsed["ergebnis"]), (200, "unveraendert"))
        got, _, parsed = API.call("PUT", "/api/v1/personen/88001", body={**person, "abteilung": "Prüffeld"}, key=key)
        self.assertEqual((got, parsed["ergebnis"]), (200, "geaendert"))
        self.assertIn({"feld": "ABTEILUNG", "alt": "Montage (2)", "neu": "Prüffeld (3)"}, parsed["aenderung"]["felder"])
        photo = pages.picture("-size", "600x800", "xc:steelblue", suffix="jpg")
        import base64
        got, _, parsed = API.call("PUT", "/api/v1/personen/88001", body={**person, "foto": base64.b64encode(photo).decode()}, key=key)
        self.assertEqual((got, parsed["ergebnis"]), (200, "geaendert"), parsed)
        self.assertNotEqual(SERVICE.scalar("SELECT FOTO_MD5 FROM MITARBEITER WHERE PERSONALNUMMER = '88001'"), "NULL")
        refused = [
            ({**person, "abteilung": "Gibtsnicht"}, "Abteilung „Gibtsnicht“ gibt es nicht"),
            ({**person, "loginname": "login2"}, "gehört schon Adler, Anna"),
            ({**person, "esdTest": "ja"}, "esdTest"),
            ({**person, "personalnummer": "1"}, "nicht die der Adresse"),
            ({**person, "farbe": "blau"}, "Unbekanntes Feld „farbe“"),
            ({**person, "foto": "kein base64!"}, "kein Base64"),
            ({**person, "loginname": "Gast9"}, "Gasteintrag"),
        ]
        for body, text in refused:
            with self.subTest(text=text):
                got, _, parsed = API.call("PUT", "/api/v1/personen/88001", body=body, key=key)
                self.assertEqual(got, 422, parsed)
                self.assertIn(text, parsed["detail"])
        self.assertEqual(API.call("PUT", "/api/v1/personen/88001", body=b"{kaputt", key=key,
                                  headers={"Content-Type": "application/json"})[0], 400)

    def test_a_put_that_shows_a_stored_persons_fields_writes_one_access_log_row(self):
        key = KEYS["Personal"]
        person = {"nachname": "Protokoll", "vorname": "Paula", "abteilung": "Montage", "loginname": "pprotokoll",
                  "esdTest": True}
        moved = {**person, "abteilung": "Prüffeld"}

        def rows_after(last):
            return SERVICE.sql("SELECT BENUTZER, WAS, COALESCE(MITARBEITER_ID, 'NULL'), UMFANG FROM ZUGRIFFSPROTOKOLL "
                               f"WHERE ZUGRIFF_ID > {last} ORDER BY ZUGRIFF_ID", SERVICE.db).splitlines()

        cases = [
            # method, path,                              body,                            key,                status, row
            ("PUT",   "/api/v1/personen/88002?probe=true", person,                        key,                200, None),
            ("PUT",   "/api/v1/personen/88002",            person,                        key,                201, None),
            ("PUT",   "/api/v1/personen/88002",            person,                        key,                200, None),
            ("PUT",   "/api/v1/personen/88002?probe=true", moved,                         key,                200, "Probe einer Änderung"),
            ("PUT",   "/api/v1/personen/88002",            moved,                         key,                200, "Änderung"),
            ("PUT",   "/api/v1/personen/88002",            {**moved, "abteilung": "Nix"}, key,                422, None),
            ("PUT",   "/api/v1/personen/88002",            person,                        KEYS["Drehkreuz"],  403, None),
        ]
        for method, path, body, with_key, status, row in cases:
            with self.subTest(path=path, body=body.get("abteilung"), status=status):
                last = SERVICE.scalar("SELECT COALESCE(MAX(ZUGRIFF_ID), 0) FROM ZUGRIFFSPROTOKOLL")
                got, _, parsed = API.call(method, path, body=body, key=with_key)
                self.assertEqual(got, status, parsed)
                if row is None:
                    self.assertEqual(rows_after(last), [])
                    continue
                person_id = SERVICE.scalar("SELECT MITARBEITER_ID FROM MITARBEITER WHERE PERSONALNUMMER = '88002'")
                self.assertEqual(rows_after(last), [f"api:Personal\tPerson (API)\t{person_id}\t{row}"])
        # The row is written before the answer: without it the old fields are not shown and
        # nothing changes.
        SERVICE.sql("REVOKE INSERT ON ZUGRIFFSPROTOKOLL FROM " + f"'{SERVICE.keeper}'@'127.0.0.1';", SERVICE.db)
        try:
            got, _, parsed = API.call("PUT", "/api/v1/personen/88002", body=person, key=key)
            self.assertEqual(got, 503, parsed)
            self.assertNotIn("Prüffeld", str(parsed))
            self.assertEqual(SERVICE.scalar("SELECT A.ABTEILUNG FROM MITARBEITER M JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = "
                                            "M.ABTEILUNG_ID WHERE M.PERSONALNUMMER = '88002'"), "Prüffeld")
        finally:
            SERVICE.sql("GRANT INSERT ON ZUGRIFFSPROTOKOLL TO " + f"'{SERVICE.keeper}'@'127.0.0.1';", SERVICE.db)

    def test_metrics_with_a_key_and_from_the_allowed_address(self):
        got, headers, text = API.call("GET", "/metrics", key=KEYS["Alles"])
        self.assertEqual(got, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/plain; version=0.0.4"))
        self.assertIn('schwellwacht_station_up{station="Halle 1"} 1', text)
        self.assertIn('schwellwacht_station_up{station="Halle 2"} 0', text)
        self.assertIn('schwellwacht_station_tester_connected{station="Halle 2"} 0', text)
        self.assertIn('schwellwacht_verdicts_today{abteilung="Montage",ergebnis="bestanden"}', text)
        self.assertIn("schwellwacht_database_up 1", text)
        self.assertRegex(text, r'schwellwacht_http_requests_total\{route="/api/v1/personen/\{personalnummer\}/status",method="GET",code="200"\} \d+')
        self.assertNotRegex(re.sub(r"[0-9.e+]+\n", "\n", text), r"(?<![0-9])1002(?![0-9])")  # no personnel number ever becomes a label
        got, _, text = API.call("GET", "/metrics", source="127.0.0.2")
        self.assertEqual(got, 200)

    def test_unknown_routes_and_methods_are_problems(self):
        got, headers, parsed = API.raw("DELETE", "/api/v1/stationen", key=KEYS["Alles"])
        self.assertEqual(got, 405)
        self.assertEqual(headers["Content-Type"], "application/problem+json")
        self.assertIn("GET", headers["Allow"])
        got, headers, parsed = API.raw("GET", "/api/v1/gibtsnicht", key=KEYS["Alles"])
        self.assertEqual((got, headers["Content-Type"]), (404, "application/problem+json"))


def snapshot():
    """Everything a list of people could touch."""
    return SERVICE.sql("SELECT * FROM KONTAKTDATEN ORDER BY 1; SELECT MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, "
                       "PERSONALNUMMER, LOGINNAME, INAKTIV, ESD_MESSUNG, FOTO_MD5, SPRACHE FROM MITARBEITER ORDER BY 1; "
                       "SELECT * FROM STAMMDATEN_PROTOKOLL ORDER BY 1; SELECT * FROM MITARBEITER_FOTO_HERKUNFT ORDER BY 1",
                       SERVICE.db)


class AbgleichTest(unittest.TestCase):
    def abgleich(self, people, query=""):
        return API.call("POST", "/api/v1/personen:abgleich" + query, body={"personen": people}, key=KEYS["Personal"])

    def test_five_hundred_people_of_which_five_are_bad_probe_then_exactly_those_then_nothing(self):
        people = [{"personalnummer": str(50000 + i), "nachname": f"Import{i:04d}", "vorname": "Ida",
                   "abteilung": "Montage" if i % 2 else "Prüffeld", "loginname": f"imp{50000 + i}", "esdTest": bool(i % 3)}
                  for i in range(500)]
        bad = {10: ("personalnummer", ""), 77: ("abteilung", "Gibtsnicht"), 150: ("esdTest", "vielleicht"),
               300: ("personalnummer", "50002"), 420: ("loginname", "login2")}
        for index, (field, value) in bad.items():
            people[index][field] = value
        # Names a spreadsheet would calculate, and markup: data, kept as text.
        people[1]["nachname"] = '=HYPERLINK("http://x.invalid";"klick")'
        people[2]["vorname"] = "<script>alert(1)</script>"
        before = snapshot()
        count_before = int(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER"))

        got, _, probe = self.abgleich(people, "?probe=true")
        self.assertEqual(got, 200, probe)
        self.assertEqual({k: probe[k] for k in ("eintraege", "neu", "geaendert", "abgeschaltet", "unveraendert", "gespeichert")},
                         {"eintraege": 500, "neu": 495, "geaendert": 0, "abgeschaltet": 0, "unveraendert": 0, "gespeichert": 0})
        refused = {r["eintrag"]: r["grund"] for r in probe["abgelehnt"]}
        self.assertEqual(sorted(refused), [i + 1 for i in sorted(bad)])  # entries count from 1
        for entry, text in ((11, "Personalnummer fehlt"), (78, "Abteilung „Gibtsnicht“ gibt es nicht"),
                            (151, "„esdTest“ ist nicht true oder false"), (301, "steht schon in Eintrag 3"),
                            (421, "gehört schon Adler, Anna")):
            self.assertIn(text, refused[entry])
        self.assertEqual(len(probe["aenderungen"]), 495)
        self.assertEqual(snapshot(), before, "the probe wrote something")

        got, _, done = self.abgleich(people)
        self.assertEqual(got, 200, done)
        self.assertEqual((done["gespeichert"], done["fehlgeschlagen"], done["angehalten"]), (495, [], False))
        self.assertEqual([c["personalnummer"] for c in done["aenderungen"]], [c["personalnummer"] for c in probe["aenderungen"]])
        self.assertEqual(int(SERVICE.scalar("SELECT COUNT(*) FROM MITARBEITER")), count_before + 495)
        # Each as the form would have saved them: the station's join finds them all.
        self.assertEqual(int(SERVICE.scalar(
            "SELECT COUNT(*) FROM MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
            "JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID JOIN PLZ P ON P.PLZ_ID = K.PLZ_ID "
            "WHERE M.PERSONALNUMMER BETWEEN '50000' AND '50499' AND M.INAKTIV = 'N' AND K.MITARBEITER = 'J'")), 495)
        for number in (50010, 50077, 50150, 50420):
            self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM MITARBEITER WHERE PERSONALNUMMER = '{number}'"), "0")
        self.assertEqual(SERVICE.scalar("SELECT K.NACHNAME FROM MITARBEITER M JOIN KONTAKTDATEN K ON "
                                        "K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.PERSONALNUMMER = '50001'"),
                         '=HYPERLINK("http://x.invalid";"klick")')
        self.assertEqual(SERVICE.scalar("SELECT COUNT(DISTINCT P.MITARBEITER_ID) FROM STAMMDATEN_PROTOKOLL P JOIN MITARBEITER M "
                                        "ON M.MITARBEITER_ID = P.MITARBEITER_ID WHERE M.PERSONALNUMMER BETWEEN '50000' AND '50499' "
                                        "AND P.HERKUNFT = 'API' AND P.BENUTZER = 'api:Personal' AND P.VORGANG = 'angelegt'"), "495")

        after = snapshot()
        got, _, again = self.abgleich(people)
        self.assertEqual({k: again[k] for k in ("neu", "geaendert", "abgeschaltet", "unveraendert", "gespeichert")},
                         {"neu": 0, "geaendert": 0, "abgeschaltet": 0, "unveraendert": 495, "gespeichert": 0})
        self.assertEqual(len(again["abgelehnt"]), 5)
        self.assertEqual(snapshot(), after)

    def test_people_missing_from_the_list_are_switched_off_only_when_asked(self):
        people = [{"personalnummer": "61001", "nachname": "Bleibt", "esdTest": True},
                  {"personalnummer": "61002", "nachname": "Geht", "esdTest": True}]
        self.assertEqual(self.abgleich(people)[2]["gespeichert"], 2)
        got, _, plain = self.abgleich(people[:1], "?probe=true")
        self.assertEqual((plain["abgeschaltet"], plain["fehlend"] >= 1), (0, True))
        got, _, asked = self.abgleich(people[:1], "?probe=true&abschalten=true")
        self.assertIn("61002", [c["personalnummer"] for c in asked["aenderungen"] if c["art"] == "abschalten"])
        self.assertEqual(SERVICE.scalar("SELECT INAKTIV FROM MITARBEITER WHERE PERSONALNUMMER = '61002'"), "N")
        for body, status in (({"leute": []}, 400), ([], 400)):
            got, _, parsed = API.call("POST", "/api/v1/personen:abgleich", body=body, key=KEYS["Personal"])
            self.assertEqual(got, status)


class ZzEndTest(unittest.TestCase):
    def test_every_route_was_answered_and_no_key_is_in_a_log(self):
        self.assertEqual(API.unseen_operations(), [])
        log = SERVICE.log_text()
        self.assertIn("API: Drehkreuz von 127.0.0.1 GET /api/v1/personen/{personalnummer}/status", log)
        # A status request names nobody in the log: no record of each door pass outside the retention rules.
        self.assertNotRegex(log, r"/status → \d+\s+\(Mitarbeiter")
        for key in SEEN_KEYS:
            self.assertNotIn(key, log)
            self.assertNotIn(key[4:20], log)
        self.assertNotIn("Authorization", log)
        # Badge numbers neither (as a number of its own: a test account may be named after a process id).
        self.assertNotRegex(log, r"(?<![0-9])1002(?![0-9])")


if __name__ == "__main__":
    unittest.main(verbosity=2)
