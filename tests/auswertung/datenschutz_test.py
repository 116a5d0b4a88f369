#!/usr/bin/python3
"""Personal data in the web overview, over HTTP against the real service and the private
database: every route that shows one person's data writes exactly one row of the access
log (a table over all routes of the service, read from its route table); each role gets
exactly what the role table of the guide says (route x role: status and what shows); the
access log's page and export for the role Datenschutz with their filters; and a person's
own copy, checked field by field against the database, with nothing of another person.
With SCHWELLWACHT_SCREENSHOTS=DIR the browser test leaves its screenshots there."""

import csv
import datetime
import io
import os
import re
import sys
import time
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stammdaten_test as web  # noqa: E402
from service import DATENSCHUTZ, PASSWORD, ROOT, VERWALTER, Service  # noqa: E402

SERVICE = None
LESER = "koordinator"
ROLES = {LESER: "leser", VERWALTER: "verwalter", DATENSCHUTZ: "datenschutz"}

# Every GET route of the service: who may open it, the path the test opens, and what the
# access log gets: (WAS, person id or None) for one row, None for none. {berg}: a person
# with history, photo and changes; {today}: the day.
ROUTES = {
    "/anmelden": ("public", "/anmelden", None),
    "/static/auswertung.css": ("public", "/static/auswertung.css", None),
    "/static/": ("session", "/static/heute.js", None),
    "/": ("leser", "/", None),
    "/heute": ("leser", "/heute", None),
    "/heute/inhalt": ("leser", "/heute/inhalt", None),
    "/heute.csv": ("leser", "/heute.csv", ("Export Heute", None)),
    "/messungen": ("leser", "/messungen", None),
    "/messungen.csv": ("leser", "/messungen.csv?mitarbeiter={berg}", ("Export Messungen", "{berg}")),
    "/messungen/druck": ("leser", "/messungen/druck", ("Nachweis (Druck)", None)),
    "/mitarbeiter": ("leser", "/mitarbeiter?id={berg}", ("Verlauf", "{berg}")),
    "/auswertung": ("leser", "/auswertung", None),
    "/stationen": ("leser", "/stationen", None),
    "/stammdaten": ("verwalter", "/stammdaten", None),
    "/stammdaten/person": ("verwalter", "/stammdaten/person?id={berg}", ("Stammdaten", "{berg}")),
    "/stammdaten/foto": ("verwalter", "/stammdaten/foto?id={berg}", ("Foto", "{berg}")),
    "/stammdaten/abteilungen": ("verwalter", "/stammdaten/abteilungen", None),
    "/stammdaten/abteilung": ("verwalter", "/stammdaten/abteilung?id=2", None),
    "/stammdaten/import": ("verwalter", "/stammdaten/import", None),
    "/stammdaten/protokoll": ("verwalter", "/stammdaten/protokoll?id={berg}", ("Änderungsprotokoll", "{berg}")),
    "/stammdaten/abwesenheiten": ("verwalter", "/stammdaten/abwesenheiten", None),
    "/stammdaten/schluessel": ("verwalter", "/stammdaten/schluessel", None),
    "/stammdaten/auskunft": ("verwalter", "/stammdaten/auskunft?id={berg}", ("Auskunft", "{berg}")),
    "/stammdaten/auskunft.zip": ("verwalter", "/stammdaten/auskunft.zip?id={berg}", ("Auskunft", "{berg}")),
    "/datenschutz": ("datenschutz", "/datenschutz?person={berg}", ("Zugriffsprotokoll", "{berg}")),
    "/datenschutz/zugriffe.csv": ("datenschutz", "/datenschutz/zugriffe.csv", ("Zugriffsprotokoll", None)),
}
# Routes that only answer for the session's own HR import (its progress, the pictures of its
# preview: the photos of the file just uploaded, not yet anybody's stored data): 404 for
# anything else, and never a row.
IMPORT_ONLY = ["/stammdaten/import/stand?nr=fremd", "/stammdaten/import/bild?vorschau=fremd&nr=0"]

# The same routes without one person: an overview names nobody in particular.
OVERVIEWS = ["/mitarbeiter", "/mitarbeiter?suche=Berg", "/messungen?name=Berg", "/stammdaten/protokoll", "/datenschutz"]

# Which roles each kind of route lets in (the guide's role table).
MAY = {"public": {"leser", "verwalter", "datenschutz"}, "session": {"leser", "verwalter", "datenschutz"},
       "leser": {"leser", "verwalter"}, "verwalter": {"verwalter"}, "datenschutz": {"datenschutz"}}


def setUpModule():
    global SERVICE
    SERVICE = Service("datenschutz").start()
    web.SERVICE = SERVICE
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)
    berg = SERVICE.ids["Berg"]
    photo = web.picture("-size", "60x80", "xc:orange")
    SERVICE.sql(f"UPDATE MITARBEITER SET FOTO = 0x{photo.hex()} WHERE MITARBEITER_ID = {berg};"
                f"INSERT INTO STAMMDATEN_PROTOKOLL (ZEITPUNKT, BENUTZER, HERKUNFT, VORGANG, MITARBEITER_ID, FELD, ALT, NEU) "
                f"VALUES (NOW(), 'verwalterin', 'Formular', 'geändert', {berg}, 'VORNAME', 'Bernhard', 'Bernd');"
                f"INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART) VALUES ({SERVICE.ids['Dorn']}, CURDATE(), "
                f"CURDATE() + INTERVAL 3 DAY, 'krank');", SERVICE.db)


def tearDownModule():
    SERVICE.stop()


def concrete(path):
    return path.format(berg=SERVICE.ids["Berg"], today=SERVICE.today)


def route_table():
    """The GET routes of the service as its route table lists them."""
    with open(os.path.join(ROOT, "auswertung", "AuswertungRoutes.cpp"), encoding="utf-8") as f:
        return {path: access for method, path, access in
                re.findall(r'\{"(GET|POST)",\s*"([^"]+)",\s*Access::(\w+)', f.read()) if method == "GET"}


def access_rows():
    return SERVICE.sql("SELECT ZUGRIFF_ID, BENUTZER, WAS, COALESCE(MITARBEITER_ID, 'NULL'), UMFANG FROM ZUGRIFFSPROTOKOLL "
                       "ORDER BY ZUGRIFF_ID", SERVICE.db).splitlines()


def fetch(browser, path):
    return web.request(path, cookie=browser.cookie if browser else None, raw=True)


class RouteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browsers = {user: web.Browser(user) for user in ROLES}

    def test_every_route_that_shows_one_persons_data_writes_exactly_one_row(self):
        self.assertEqual(set(route_table()), set(ROUTES) | {p.split("?")[0] for p in IMPORT_ONLY},
                         "every GET route needs its line in ROUTES")
        for path in IMPORT_ONLY:
            with self.subTest(import_only=path):
                before = access_rows()
                self.assertEqual(fetch(self.browsers[VERWALTER], path)[0], 404)
                self.assertEqual(access_rows(), before)
        for route, (kind, path, logged) in ROUTES.items():
            with self.subTest(route=route):
                user = next((u for u, role in ROLES.items() if role in MAY[kind]), None)
                browser = None if kind == "public" else self.browsers[user]
                before = access_rows()
                status, _, body = fetch(browser, concrete(path))
                self.assertEqual(status, 200, body[:300])
                new = access_rows()[len(before):]
                if logged is None:
                    self.assertEqual(new, [])
                    continue
                self.assertEqual(len(new), 1, new)
                _, who, was, person, _ = new[0].split("\t")
                self.assertEqual((who, was, person), (user, logged[0], concrete(logged[1]) if logged[1] else "NULL"))
        for path in OVERVIEWS:
            with self.subTest(overview=path):
                user = VERWALTER if path.startswith("/stammdaten") else DATENSCHUTZ if path.startswith("/datenschutz") else LESER
                before = access_rows()
                self.assertEqual(fetch(self.browsers[user], path)[0], 200)
                self.assertEqual(access_rows(), before)
        # Nothing shown, nothing recorded: a person that is not there, a role refused.
        before = access_rows()
        self.assertEqual(fetch(self.browsers[LESER], "/mitarbeiter?id=99999")[0], 404)
        self.assertEqual(fetch(self.browsers[VERWALTER], "/stammdaten/auskunft?id=99999")[0], 404)
        self.assertEqual(fetch(self.browsers[LESER], concrete("/stammdaten/auskunft?id={berg}"))[0], 403)
        self.assertEqual(access_rows(), before)

    def test_each_role_gets_what_the_role_table_says(self):
        for route, (kind, path, _) in ROUTES.items():
            if kind == "public":
                continue
            for user, role in ROLES.items():
                with self.subTest(route=route, role=role):
                    status, headers, body = fetch(self.browsers[user], concrete(path))
                    if role in MAY[kind]:
                        self.assertEqual(status, 200)
                    elif route == "/":
                        # The role Datenschutz begins at the access log.
                        self.assertEqual((status, headers["Location"]), (303, "/datenschutz"))
                    else:
                        self.assertEqual(status, 403, body[:200])
                        text = body.decode()
                        self.assertIn("Keine Berechtigung", text)
                        self.assertNotIn("Berg", text)
        # What each role's pages show of the navigation, the absences and the copy.
        pages = {user: fetch(self.browsers[user], "/" if ROLES[user] != "datenschutz" else "/datenschutz")[2].decode()
                 for user in ROLES}
        links = {user: sorted(re.findall(r'href="([^"]+)"', re.search(r"<nav>(.*?)</nav>", page, re.S).group(1)))
                 for user, page in pages.items()}
        self.assertEqual(links[LESER], ["/", "/auswertung", "/messungen", "/mitarbeiter", "/stationen"])
        self.assertEqual(links[VERWALTER], ["/", "/auswertung", "/messungen", "/mitarbeiter", "/stammdaten", "/stationen"])
        self.assertEqual(links[DATENSCHUTZ], ["/datenschutz"])
        self.assertNotIn("krank", pages[LESER])
        self.assertIn("abwesend (krank bis", pages[VERWALTER])
        self.assertIn('id="zugriffe"', pages[DATENSCHUTZ])
        self.assertIn("Urteile_Monate", pages[DATENSCHUTZ])
        form = fetch(self.browsers[VERWALTER], concrete("/stammdaten/person?id={berg}"))[2].decode()
        self.assertIn(concrete('href="/stammdaten/auskunft?id={berg}"'), form)
        self.assertIn(concrete('href="/stammdaten/auskunft.zip?id={berg}"'), form)


class AccessLogPageTest(unittest.TestCase):
    def test_filters_and_the_export_show_who_looked_at_whom(self):
        berg, adler = SERVICE.ids["Berg"], SERVICE.ids["Adler"]
        # A row of last year, outside the default period.
        SERVICE.sql(f"DELETE FROM ZUGRIFFSPROTOKOLL; INSERT INTO ZUGRIFFSPROTOKOLL (ZEITPUNKT, BENUTZER, WAS, MITARBEITER_ID, UMFANG) "
                    f"VALUES (NOW() - INTERVAL 400 DAY, 'pruefer', 'Verlauf', {berg}, 'alt');", SERVICE.db)
        leser, verwalter, ds = web.Browser(LESER), web.Browser(VERWALTER), web.Browser(DATENSCHUTZ)
        fetch(leser, f"/mitarbeiter?id={berg}")
        fetch(leser, f"/mitarbeiter?id={adler}")
        fetch(verwalter, f"/stammdaten/person?id={berg}")
        fetch(verwalter, "/heute.csv")

        def shown(query):
            body = fetch(ds, "/datenschutz?" + urllib.parse.urlencode(query))[2].decode()
            table = re.search(r'<table id="zugriffe">.*?</table>', body, re.S)
            if not table:
                return []
            return [tuple(re.sub(r"<[^>]+>", "", c) for c in re.findall(r"<td>(.*?)</td>", row))[1:4]
                    for row in re.findall(r"<tr><td>.*?</tr>", table.group(0), re.S)]

        everything = shown({})
        self.assertEqual([r[:2] for r in everything], [(VERWALTER, "Export Heute"), (VERWALTER, "Stammdaten"),
                                                       (LESER, "Verlauf"), (LESER, "Verlauf")])
        self.assertEqual(everything[1][2], f"Berg, Bernd (Nr. {berg})")
        self.assertEqual(shown({"benutzer": LESER}), [(LESER, "Verlauf", f"Adler, Anna (Nr. {adler})"),
                                                       (LESER, "Verlauf", f"Berg, Bernd (Nr. {berg})")])
        self.assertEqual(shown({"was": "Stammdaten"}), [(VERWALTER, "Stammdaten", f"Berg, Bernd (Nr. {berg})")])
        # By the beginning of a name or by number; a look at what was seen of people is on record too.
        self.assertEqual([r[1] for r in shown({"person": "Ber"})], ["Stammdaten", "Verlauf"])
        self.assertEqual(access_rows()[-1].split("\t")[1:4], [DATENSCHUTZ, "Zugriffsprotokoll", "NULL"])
        self.assertEqual([r[1] for r in shown({"person": str(berg)})], ["Zugriffsprotokoll", "Stammdaten", "Verlauf"])
        older = shown({"von": (SERVICE.today - datetime.timedelta(days=500)).isoformat(), "person": f"Nr. {berg}"})
        self.assertEqual(older[-1], ("pruefer", "Verlauf", f"Berg, Bernd (Nr. {berg})"))

        # The export for the works council: the same rows, on record as well.
        status, headers, data = fetch(ds, f"/datenschutz/zugriffe.csv?benutzer={LESER}")
        self.assertEqual(status, 200)
        self.assertIn("attachment", headers["Content-Disposition"])
        table = list(csv.DictReader(io.StringIO(data.decode("utf-8-sig")), delimiter=";"))
        self.assertEqual([(r["Benutzer"], r["Was"], r["Mitarbeiter-Nr."]) for r in table],
                         [(LESER, "Verlauf", str(adler)), (LESER, "Verlauf", str(berg))])
        self.assertEqual(table[1]["Person"], "Berg, Bernd")
        self.assertEqual(table[1]["Personalnummer"], str(1000 + berg))
        last = access_rows()[-1].split("\t")
        self.assertEqual(last[1:4], [DATENSCHUTZ, "Zugriffsprotokoll", "NULL"])
        self.assertIn(f"Benutzer „{LESER}“", last[4])
        # A kind that does not exist is named, not guessed.
        self.assertIn("keine Art von Zugriff", fetch(ds, "/datenschutz?was=Erfunden")[2].decode())


def zip_tables(data):
    """{file name: rows (lists of cells)} of a copy's ZIP; foto.jpg as bytes."""
    files = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for name in z.namelist():
            raw = z.read(name)
            files[name] = raw if not name.endswith(".csv") else list(csv.reader(io.StringIO(raw.decode("utf-8-sig")), delimiter=";"))
    return files


def german(value, data_type):
    """A value of the mariadb client as the copy writes it."""
    if value == "NULL":
        return ""
    if data_type == "datetime":
        return datetime.datetime.strptime(value, "%Y-%m-%d %H:%M:%S").strftime("%d.%m.%Y %H:%M:%S")
    if data_type == "date":
        return datetime.datetime.strptime(value, "%Y-%m-%d").strftime("%d.%m.%Y")
    return value


def stored_fields(table, key, value):
    """(field, value as the copy writes it) of every column but the photo, in column order."""
    columns = SERVICE.sql(f"SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '{SERVICE.db}' "
                          f"AND TABLE_NAME = '{table}' ORDER BY ORDINAL_POSITION").splitlines()
    columns = [c.split("\t") for c in columns]
    values = SERVICE.sql("SELECT " + ", ".join("'-'" if name == "FOTO" else f"`{name}`" for name, _ in columns)
                         + f" FROM {table} WHERE {key} = {value}", SERVICE.db).rstrip("\n").split("\t")
    return [(name, german(v, data_type)) for (name, data_type), v in zip(columns, values)]


class PersonCopyTest(unittest.TestCase):
    def test_the_copy_holds_everything_stored_about_the_person_field_by_field_and_nothing_of_another(self):
        keeper = web.Browser(VERWALTER)
        people = {}
        for surname, first, number in (("Kopie", "Karla", "77001"), ("Zweitmann", "Zacharias", "77002")):
            pid = web.new_person(keeper, nachname=surname, vorname=first, loginname=surname.lower(), personalnummer=number,
                                 abteilung="2")
            fields = keeper.form_of(pid)
            fields.update({"vorname": first + "-Marie" if surname == "Kopie" else first})
            self.assertEqual(keeper.post("/stammdaten/person", fields)[0], 303)
            colour = "navy" if surname == "Kopie" else "green"
            self.assertEqual(web.upload_photo(keeper, pid, web.picture("-size", "300x400", f"xc:{colour}"))[0], 303)
            for (start, end), kind in (((5, 6), "krank"), ((20, 24), "Urlaub")) if surname == "Kopie" else (((8, 9), "Schulung"),):
                von, bis = (SERVICE.today + datetime.timedelta(days=d) for d in (start, end))
                status, _, body = keeper.post("/stammdaten/abwesenheit", {"aktion": "neu", "mitarbeiter": str(pid), "von": von.strftime("%d.%m.%Y"),
                                                                          "bis": bis.strftime("%d.%m.%Y"), "art": kind})
                self.assertEqual(status, 303, body)
            people[surname] = (pid, number)
        karla, anton = people["Kopie"][0], people["Zweitmann"][0]
        verdicts = []
        for i in range(50):
            when = datetime.datetime.combine(SERVICE.today - datetime.timedelta(days=i), datetime.time(6, i % 60))
            verdicts.append(f"('{when}', {karla}, 'kopie', ' {1 + i / 10:.1f}E6', ' 2.0E6', ' 9.0E5', '{' 8' if i % 7 == 0 else ''}', "
                            f"'{'N' if i % 7 == 0 else 'J'}')")
        for i in range(10):
            verdicts.append(f"('{SERVICE.today} 07:{i:02d}:00', {anton}, 'zweitmann', ' 7.7E7', ' 7.7E7', ' 7.7E7', '', 'J')")
        checks = [f"('00000000-0000-0000-0000-0000000000a{i}', 'Tor {i}', 'T-{i}', '{number}', NOW() - INTERVAL {i} DAY, 7, 'J')"
                  for i, number in ((1, "77001"), (2, "77002"))]
        readings = [f"('00000000-0000-0000-0000-0000000000a{i}', '{c}', 1000000, 10, ' 1.{i}E6', 'J')" for i in (1, 2) for c in "LR"]
        SERVICE.sql("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                    "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) VALUES " + ", ".join(verdicts) + ";"
                    "INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, BESTANDEN) "
                    "VALUES " + ", ".join(checks) + ";"
                    "INSERT INTO ESD_PRUEFGERAET_MESSWERTE (KENNUNG, KANAL, SOLLWERT_OHM, TOLERANZ_PROZENT, MESSWERT, BESTANDEN) "
                    "VALUES " + ", ".join(readings) + ";"
                    "INSERT INTO ESD_TUER_PROTOKOLL (KENNUNG, STATION, MITARBEITER_ID, ZEITPUNKT, GRUND) VALUES "
                    f"(UUID(), 'Tor 1', {karla}, NOW() - INTERVAL 2 HOUR, 'gueltig'), (UUID(), 'Tor 2', {anton}, NOW(), 'gueltig');",
                    SERVICE.db)
        reader = web.Browser(LESER)
        for pid in (karla, anton):
            self.assertEqual(fetch(reader, f"/mitarbeiter?id={pid}")[0], 200)

        status, headers, data = fetch(keeper, f"/stammdaten/auskunft.zip?id={karla}")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "application/zip")
        files = zip_tables(data)
        self.assertEqual(sorted(files), ["LIESMICH.txt", "abwesenheiten.csv", "aenderungen.csv", "foto.jpg", "messungen.csv",
                                         "pruefungen.csv", "stammdaten.csv", "tueroeffnungen.csv", "zugriffe.csv"])

        # Master data: every column of both rows, as stored; the photo as the file itself.
        kontakt = SERVICE.scalar(f"SELECT KONTAKTDATEN_ID FROM MITARBEITER WHERE MITARBEITER_ID = {karla}")
        expected = [["MITARBEITER", f, v] for f, v in stored_fields("MITARBEITER", "MITARBEITER_ID", karla)]
        expected += [["KONTAKTDATEN", f, v] for f, v in stored_fields("KONTAKTDATEN", "KONTAKTDATEN_ID", kontakt)]
        expected += [["VORGABEN_ABTEILUNG", "ABTEILUNG", "Montage"]]
        for row in expected:
            if row[1] == "FOTO":
                row[2] = "siehe foto.jpg"
            elif row[1] == "PASSWORT":
                row[2] = "gesetzt (nur als Prüfsumme gespeichert, nicht lesbar)"
        self.assertEqual(files["stammdaten.csv"][1:], expected)
        self.assertEqual(files["stammdaten.csv"][0], ["Tabelle", "Feld", "Wert"])
        self.assertIn(["KONTAKTDATEN", "VORNAME", "Karla-Marie"], files["stammdaten.csv"])
        self.assertEqual(files["foto.jpg"], web.stored_photo(karla))

        def db_rows(sql):
            return [line.split("\t") for line in SERVICE.sql(sql, SERVICE.db).splitlines()]

        self.assertEqual(files["abwesenheiten.csv"][1:],
                         [[german(v, "date"), german(b, "date"), a, "ja" if i == "J" else "nein"] for v, b, a, i in
                          db_rows(f"SELECT VON, BIS, ART, INAKTIV FROM ABWESENHEITEN WHERE MITARBEITER_ID = {karla} ORDER BY VON")])
        self.assertEqual(len(files["abwesenheiten.csv"]) - 1, 2)
        stored = db_rows(f"SELECT MESSUNG_ID, ZEITSTEMPEL, NAME, TRIM(MESSWERT_SCHUH_L), TRIM(MESSWERT_SCHUH_R), TRIM(MESSWERT_ARMBAND), "
                         f"TRIM(FEHLERCODE), MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = {karla} "
                         f"ORDER BY ZEITSTEMPEL, MESSUNG_ID")
        self.assertEqual(len(stored), 50)
        self.assertEqual([r[:7] + [r[7]] for r in files["messungen.csv"][1:]],
                         [[i, german(t, "datetime"), n, l, r, a, c, "bestanden" if ok == "J" else "nicht bestanden"]
                          for i, t, n, l, r, a, c, ok in stored])
        self.assertTrue(all(row[8] for row in files["messungen.csv"][1:] if row[7] == "nicht bestanden"))
        self.assertEqual([r[:5] + [r[7]] for r in files["pruefungen.csv"][1:]],
                         [[german(t, "datetime"), "Tor 1", "T-1", "ja", k, m.strip()] for t, k, m in
                          db_rows("SELECT P.ZEITPUNKT, W.KANAL, W.MESSWERT FROM ESD_PRUEFGERAET_PRUEFUNG P JOIN ESD_PRUEFGERAET_MESSWERTE W "
                                  "ON W.KENNUNG = P.KENNUNG WHERE P.PRUEFER = '77001' ORDER BY W.MESSWERT_ID")])
        self.assertEqual(files["tueroeffnungen.csv"][1:],
                         [[german(t, "datetime"), "Tor 1", "gültige Prüfung"] for (t,) in
                          db_rows(f"SELECT ZEITPUNKT FROM ESD_TUER_PROTOKOLL WHERE MITARBEITER_ID = {karla}")])
        self.assertEqual(files["aenderungen.csv"][1:],
                         [[german(t, "datetime"), u, h, v, f, "" if a == "NULL" else a, "" if n == "NULL" else n] for t, u, h, v, f, a, n in
                          db_rows(f"SELECT ZEITPUNKT, BENUTZER, HERKUNFT, VORGANG, FELD, COALESCE(ALT, 'NULL'), COALESCE(NEU, 'NULL') "
                                  f"FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID = {karla} ORDER BY PROTOKOLL_ID")])
        self.assertEqual({r[3] for r in files["aenderungen.csv"][1:]}, {"angelegt", "geändert", "Foto", "Abwesenheit"})
        views = db_rows(f"SELECT ZEITPUNKT, BENUTZER, WAS, UMFANG FROM ZUGRIFFSPROTOKOLL WHERE MITARBEITER_ID = {karla} ORDER BY ZUGRIFF_ID")
        self.assertEqual(files["zugriffe.csv"][1:], [[german(t, "datetime"), u, w, s] for t, u, w, s in views])
        self.assertEqual(files["zugriffe.csv"][-1][1:3], [VERWALTER, "Auskunft"])  # this copy itself
        self.assertIn([LESER, "Verlauf"], [r[1:3] for r in files["zugriffe.csv"][1:]])

        # Nothing of Zacharias: not his name, numbers, verdicts, photo, absence or tester check.
        text = "\n".join(";".join(";".join(r) for r in rows) for name, rows in files.items() if name.endswith(".csv"))
        text += files["LIESMICH.txt"].decode()
        for trace in ("Zacharias", "Zweitmann", "zweitmann", "77002", "Schulung", "T-2", "Tor 2", "7.7E7"):
            self.assertNotIn(trace, text)
        anton_ids = {line.split("\t")[0] for line in SERVICE.sql(
            f"SELECT MESSUNG_ID FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = {anton}", SERVICE.db).splitlines()}
        self.assertFalse(anton_ids & {row[0] for row in files["messungen.csv"][1:]})
        self.assertNotEqual(files["foto.jpg"], web.stored_photo(anton))

        # The print view (the browser saves it as PDF) shows the same tables, the photo inline.
        status, _, body = fetch(keeper, f"/stammdaten/auskunft?id={karla}")
        page = body.decode()
        self.assertEqual(status, 200)
        self.assertIn(f"Kopie, Karla-Marie (Mitarbeiter-Nr. {karla})", page)
        self.assertIn('Messungen <span class="anzahl">(50)</span>', page)
        self.assertIn("src=\"data:image/jpeg;base64,", page)
        self.assertNotIn("Zweitmann", page)
        self.assertEqual(access_rows()[-1].split("\t")[1:4], [VERWALTER, "Auskunft", str(karla)])
        # A guest entry is nobody's copy.
        guest = web.new_person(keeper, nachname="Gast", loginname="Gast9", gast="1")
        self.assertEqual(fetch(keeper, f"/stammdaten/auskunft.zip?id={guest}")[0], 422)


class BrowserTest(unittest.TestCase):
    """The access log and a person's copy in a real browser: they render, the photo shows,
    and (with SCHWELLWACHT_SCREENSHOTS) a picture of each is kept."""

    def test_the_access_log_and_a_copy_in_the_browser(self):
        import browser
        from selenium.webdriver.common.by import By
        folder = os.environ.get("SCHWELLWACHT_SCREENSHOTS")
        berg = SERVICE.ids["Berg"]
        reader = web.Browser(LESER)
        for path in (f"/mitarbeiter?id={berg}", f"/messungen.csv?mitarbeiter={berg}", "/heute.csv"):
            fetch(reader, path)
        for user, path, ready, name in ((DATENSCHUTZ, "/datenschutz", "zugriffe", "40-auswertung-zugriffsprotokoll.png"),
                                        (VERWALTER, f"/stammdaten/auskunft?id={berg}", "messungen", "41-auswertung-auskunft.png")):
            driver = browser.start(width=1400, height=1000)
            try:
                browser.login(driver, SERVICE.base, user, PASSWORD)
                driver.get(SERVICE.base + path)
                self.assertTrue(driver.find_element(By.ID, ready).is_displayed())
                if "auskunft" in path:
                    loaded = driver.execute_script("const i = document.querySelector('img.auskunft-foto'); "
                                                   "return i && i.complete && i.naturalWidth > 0;")
                    self.assertTrue(loaded, "the photo of the copy did not show")
                if folder:
                    os.makedirs(folder, exist_ok=True)
                    height = driver.execute_script("return Math.min(document.documentElement.scrollHeight, 6000)")
                    driver.set_window_size(1400, max(1000, height))
                    time.sleep(0.5)
                    driver.save_screenshot(os.path.join(folder, name))
            finally:
                browser.stop(driver)


if __name__ == "__main__":
    unittest.main()
