#!/usr/bin/python3
"""Lists that scale and changes of many people at once, in a real browser (headless
Chromium) against the real service and the private database, on a site of about 1,100
people: the master-data list paged and sorted all the way through, its filters, Heute for
one department (kept for the user), a bulk move of 40 people and a bulk absence for 25;
and over plain HTTP what a bulk change refuses. Screenshots at 1400 and 390 px go to
SCHWELLWACHT_SCREENS (default build/screens/listen); the clicks and seconds of each job are
printed."""

import datetime
import html
import os
import re
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from service import PASSWORD, ROOT, VERWALTER, Service, sql_text  # noqa: E402
from stammdaten_test import Browser, request  # noqa: E402
import stammdaten_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

SERVICE = None
SCREENS = os.environ.get("SCHWELLWACHT_SCREENS", os.path.join(ROOT, "build", "screens", "listen"))
# Surnames that sort differently by bytes and by the database's collation.
SURNAMES = ["Müller", "Mueller", "Äbel", "abel", "Zimmer", "Özdemir", "Ostermann", "Schmidt", "Schmitt", "Weiß", "Weiss", "Łukasz",
            "Nguyen", "van Dijk", "Ćosić", "Becker", "Bäcker", "d'Angelo"]
TEAMS = 10
PEOPLE = 1000
NORD, SUED = 31, 32  # 40 people in Nord; Süd is where they go
FIRST_ID = 101


def seed_site(service):
    today = service.today
    rows = ["INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES "
            + ", ".join(f"({20 + t}, 'Team {t:02d}', 'N')" for t in range(1, TEAMS + 1))
            + f", ({NORD}, 'Nord', 'N'), ({SUED}, 'Süd', 'N');"]
    contacts, people, absences = [], [], []
    for n in range(PEOPLE + 40):
        eid = FIRST_ID + n
        surname = SURNAMES[(n * 7) % len(SURNAMES)]
        first = f"Vorname{(n * 37) % 997:03d}"
        dept = NORD if n >= PEOPLE else 20 + 1 + n % TEAMS
        photo = "'x'" if n % 3 == 0 else "NULL"
        inactive = "J" if n % 50 == 7 and n < PEOPLE else "N"
        contacts.append(f"({eid}, {sql_text(surname)}, {sql_text(first)}, 'J')")
        people.append(f"({eid}, {eid}, {dept}, 'l{eid}', '{500000 + (n * 7919) % 100000}', '{inactive}', 'J', NULL, {photo})")
        if n % 11 == 4:
            absences.append(f"({eid}, '{today - datetime.timedelta(days=1)}', '{today + datetime.timedelta(days=2)}', 'Urlaub', 'N')")
    rows.append("INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) VALUES " + ", ".join(contacts) + ";")
    rows.append("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, INAKTIV, "
                "ESD_MESSUNG, DATUM_ESD_MESSUNG, FOTO) VALUES " + ", ".join(people) + ";")
    rows.append("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES " + ", ".join(absences) + ";")
    service.sql("\n".join(rows), service.db)


def setUpModule():
    global SERVICE
    SERVICE = Service("listen").start()
    seed_site(SERVICE)
    stammdaten_test.SERVICE = SERVICE
    os.makedirs(SCREENS, exist_ok=True)


def tearDownModule():
    if SERVICE:
        SERVICE.stop()


def ordered_ids(where="1 = 1", order="COALESCE(K.NACHNAME, ''), COALESCE(K.VORNAME, ''), M.MITARBEITER_ID"):
    """The people in the database's own order (its collation decides, as in the list)."""
    text = SERVICE.scalar(
        "SELECT M.MITARBEITER_ID FROM MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
        f"LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID WHERE {where} ORDER BY {order}")
    return [int(x) for x in text.split()]


def screenshot(driver, name, width):
    """The whole page at the width; at a phone's width nothing may be wider than the screen."""
    driver.set_window_size(width, 900)
    time.sleep(0.2)
    height = driver.execute_script("return Math.min(document.documentElement.scrollHeight, 6000)")
    driver.set_window_size(width, max(900, height))
    time.sleep(0.3)
    path = os.path.join(SCREENS, f"{name}-{width}.png")
    driver.save_screenshot(path)
    print(f"\n  {path}", file=sys.stderr)
    inner = driver.execute_script("return window.innerWidth")
    wide = driver.execute_script("return document.documentElement.scrollWidth")
    return wide, inner


class Clicks:
    """Counts what a user does: clicks, choices in a list, and typed fields."""

    def __init__(self, driver):
        self.driver = driver
        self.count = 0
        self.started = time.monotonic()

    def click(self, element):
        self.count += 1
        element.click()

    def choose(self, name, text, within=None):
        self.count += 1
        Select((within or self.driver).find_element(By.NAME, name)).select_by_visible_text(text)

    def type(self, element, text):
        self.count += 1
        element.clear()
        element.send_keys(text)

    def report(self, job):
        seconds = time.monotonic() - self.started
        print(f"\n  {job}: {self.count} Bedienschritte, {seconds:.1f} s im Browser", file=sys.stderr)
        return seconds


class BrowserLists(unittest.TestCase):
    driver = None

    @classmethod
    def setUpClass(cls):
        cls.driver = browser.start(width=1400, height=1000)

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            browser.stop(cls.driver)

    def setUp(self):
        self.driver.delete_all_cookies()

    def wait_for(self, by, what):
        return WebDriverWait(self.driver, 20).until(EC.presence_of_element_located((by, what)))

    def page_ids(self):
        return [int(r.get_attribute("data-id")) for r in self.driver.find_elements(By.CSS_SELECTOR, "#stammdatenliste tbody tr")]

    def hits(self):
        return int(self.driver.find_element(By.CSS_SELECTOR, "#treffer [data-anzahl=treffer]").text.replace(".", ""))

    def follow(self, rel):
        link = self.driver.find_element(By.CSS_SELECTOR, f"nav.seiten a[rel={rel}]")
        link.click()
        WebDriverWait(self.driver, 20).until(EC.staleness_of(link))

    def test_paging_and_sorting_through_all_people(self):
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        d.get(SERVICE.base + "/stammdaten")
        Select(d.find_element(By.CSS_SELECTOR, "#listenfilter select[name=stand]")).select_by_visible_text("alle")
        d.find_element(By.CSS_SELECTOR, "#listenfilter button[type=submit]").click()
        self.wait_for(By.ID, "stammdatenliste")
        expected = ordered_ids()
        self.assertGreater(len(expected), 1000)
        self.assertEqual(self.hits(), len(expected))

        # Forward through every page: each person once, in the database's order.
        started = time.monotonic()
        seen = self.page_ids()
        pages = 1
        while d.find_elements(By.CSS_SELECTOR, "nav.seiten a[rel=next]"):
            self.follow("next")
            seen += self.page_ids()
            pages += 1
        forward = time.monotonic() - started
        self.assertEqual(seen, expected)
        self.assertIn(f"Seite {pages} von {pages}", d.find_element(By.CSS_SELECTOR, "nav.seiten").text)
        # And back from the last page, each page as it was.
        self.follow("prev")
        self.assertEqual(self.page_ids(), expected[(pages - 2) * 50:(pages - 1) * 50])
        print(f"\n  {len(expected)} Personen auf {pages} Seiten vorwärts in {forward:.1f} s", file=sys.stderr)

        # By personnel number, then the other way round; the last page and back.
        heading = d.find_element(By.CSS_SELECTOR, "#stammdatenliste th a[data-sortierung=personalnummer]")
        heading.click()
        WebDriverWait(d, 20).until(EC.staleness_of(heading))
        by_number = ordered_ids(order="COALESCE(M.PERSONALNUMMER, ''), COALESCE(K.NACHNAME, ''), COALESCE(K.VORNAME, ''), "
                                      "M.MITARBEITER_ID")
        self.assertEqual(self.page_ids(), by_number[:50])
        heading = d.find_element(By.CSS_SELECTOR, "#stammdatenliste th a[data-sortierung=personalnummer]")
        self.assertIn("▲", heading.text)
        heading.click()
        WebDriverWait(d, 20).until(EC.staleness_of(heading))
        self.assertIn("▼", d.find_element(By.CSS_SELECTOR, "#stammdatenliste th a[data-sortierung=personalnummer]").text)
        descending = list(reversed(by_number))
        self.assertEqual(self.page_ids(), descending[:50])
        self.follow("next")
        self.assertEqual(self.page_ids(), descending[50:100])
        self.follow("last")
        last = (len(descending) - 1) // 50 * 50
        self.assertEqual(self.page_ids(), descending[last:])
        self.follow("prev")
        self.assertEqual(self.page_ids(), descending[last - 50:last])

        # By department, with the order chosen in the filter (as on a phone, where the headings are hidden).
        Select(d.find_element(By.CSS_SELECTOR, "#listenfilter select[name=sortierung]")).select_by_visible_text("Abteilung")
        down = d.find_element(By.CSS_SELECTOR, "#listenfilter input[name=absteigend]")
        if not down.is_selected():
            down.click()
        d.find_element(By.CSS_SELECTOR, "#listenfilter button[type=submit]").click()
        WebDriverWait(d, 20).until(EC.presence_of_element_located((By.CSS_SELECTOR, "th[aria-sort=descending] a[data-sortierung=abteilung]")))
        by_department = ordered_ids(order="COALESCE(A.ABTEILUNG, '') DESC, COALESCE(K.NACHNAME, '') DESC, "
                                          "COALESCE(K.VORNAME, '') DESC, M.MITARBEITER_ID DESC")
        self.assertEqual(self.page_ids(), by_department[:50])

        for width in (1400, 390):
            d.get(SERVICE.base + "/stammdaten?stand=alle")
            wide, inner = screenshot(d, "stammdaten-liste", width)
            self.assertLessEqual(wide, inner, f"die Liste ist bei {width} px breiter als der Bildschirm")

    def test_filters_of_the_list(self):
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        today = SERVICE.today
        absent = (f"EXISTS (SELECT 1 FROM ABWESENHEITEN W WHERE W.MITARBEITER_ID = M.MITARBEITER_ID AND W.INAKTIV = 'N' "
                  f"AND W.VON <= '{today}' AND W.BIS >= '{today}')")
        cases = [
            ({"abteilung": "Team 03"}, "M.ABTEILUNG_ID = 23 AND M.INAKTIV <> 'J'"),
            ({"abteilung": "Team 03", "foto": "mit Foto"}, "M.ABTEILUNG_ID = 23 AND M.INAKTIV <> 'J' AND COALESCE(M.FOTO_MD5, '') <> ''"),
            ({"foto": "ohne Foto", "stand": "inaktive"}, "M.INAKTIV = 'J' AND COALESCE(M.FOTO_MD5, '') = ''"),
            ({"abwesend": "abwesend"}, f"M.INAKTIV <> 'J' AND {absent}"),
            ({"abwesend": "anwesend", "abteilung": "Team 07", "stand": "alle"}, f"M.ABTEILUNG_ID = 27 AND NOT {absent}"),
        ]
        for choices, where in cases:
            with self.subTest(choices=choices):
                d.get(SERVICE.base + "/stammdaten")
                form = d.find_element(By.ID, "listenfilter")
                for name, text in choices.items():
                    Select(form.find_element(By.NAME, name)).select_by_visible_text(text)
                form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
                WebDriverWait(d, 20).until(EC.staleness_of(form))
                expected = ordered_ids(where)
                self.assertGreater(len(expected), 0)
                self.assertEqual(self.hits(), len(expected))
                self.assertEqual(self.page_ids(), expected[:50])

    def test_heute_for_one_department_is_kept_for_the_user(self):
        d = self.driver
        browser.login(d, SERVICE.base, "koordinator", PASSWORD)
        d.set_window_size(390, 900)
        d.get(SERVICE.base + "/heute")
        self.wait_for(By.ID, "heute-filter")
        all_sections = len(d.find_elements(By.CSS_SELECTOR, "section.abteilung"))
        self.assertGreater(all_sections, 10)
        whole_height = d.execute_script("return document.documentElement.scrollHeight")

        clicks = Clicks(d)
        select = d.find_element(By.ID, "heute-abteilung")
        clicks.choose("abteilung", "Team 03")
        WebDriverWait(d, 20).until(EC.staleness_of(select))
        clicks.report("Heute: eine Abteilung wählen")
        sections = d.find_elements(By.CSS_SELECTOR, "section.abteilung")
        self.assertEqual([s.get_attribute("data-abteilung") for s in sections], ["Team 03"])
        self.assertIn("Abteilung Team 03:", d.find_element(By.ID, "gesamt").text)
        one_height = d.execute_script("return document.documentElement.scrollHeight")
        print(f"\n  Heute bei 390 px: alle Abteilungen {whole_height} px hoch, eine {one_height} px", file=sys.stderr)
        self.assertLess(one_height * 4, whole_height)
        for width in (390, 1400):
            wide, inner = screenshot(d, "heute-abteilung", width)
            self.assertLessEqual(wide, inner)
        d.set_window_size(390, 900)

        # Kept: another page and back, and the page's own refresh, show the same department.
        d.get(SERVICE.base + "/messungen")
        d.get(SERVICE.base + "/heute")
        self.assertEqual([s.get_attribute("data-abteilung") for s in d.find_elements(By.CSS_SELECTOR, "section.abteilung")],
                         ["Team 03"])
        stand = d.find_element(By.ID, "stand").text
        WebDriverWait(d, 25).until(lambda drv: drv.find_element(By.ID, "stand").text != stand)
        self.assertEqual([s.get_attribute("data-abteilung") for s in d.find_elements(By.CSS_SELECTOR, "section.abteilung")],
                         ["Team 03"])

        # Another user in the same browser has a choice of their own; the first keeps theirs.
        d.find_element(By.CSS_SELECTOR, "form.abmelden button").click()
        browser.login(d, SERVICE.base, "pruefer", PASSWORD)
        d.get(SERVICE.base + "/heute")
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "section.abteilung")), all_sections)
        d.find_element(By.CSS_SELECTOR, "form.abmelden button").click()
        browser.login(d, SERVICE.base, "koordinator", PASSWORD)
        d.get(SERVICE.base + "/heute")
        self.assertEqual([s.get_attribute("data-abteilung") for s in d.find_elements(By.CSS_SELECTOR, "section.abteilung")],
                         ["Team 03"])
        # Back to all.
        Select(d.find_element(By.ID, "heute-abteilung")).select_by_visible_text("alle Abteilungen")
        WebDriverWait(d, 20).until(lambda drv: len(drv.find_elements(By.CSS_SELECTOR, "section.abteilung")) == all_sections)
        d.set_window_size(1400, 1000)

    def test_bulk_move_of_40_people(self):
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        team = ordered_ids(f"M.ABTEILUNG_ID = {NORD}")
        self.assertEqual(len(team), 40)
        before = int(SERVICE.scalar("SELECT COALESCE(MAX(PROTOKOLL_ID), 0) FROM STAMMDATEN_PROTOKOLL"))
        d.get(SERVICE.base + "/stammdaten")
        clicks = Clicks(d)
        form = d.find_element(By.ID, "listenfilter")
        clicks.choose("abteilung", "Nord", form)
        clicks.click(form.find_element(By.CSS_SELECTOR, "button[type=submit]"))
        WebDriverWait(d, 20).until(EC.staleness_of(form))
        self.assertEqual(self.hits(), 40)
        clicks.click(d.find_element(By.ID, "alle-treffer"))
        clicks.choose("aktion", "in eine Abteilung verschieben")
        clicks.choose("ziel", "Süd")
        clicks.click(d.find_element(By.ID, "sammel-vorschau"))
        self.wait_for(By.ID, "sammelvorschau")
        self.assertEqual(d.find_element(By.CSS_SELECTOR, "[data-anzahl=aendern]").text, "40")
        self.assertIn("In die Abteilung „Süd“ verschieben", d.find_element(By.ID, "sammel-aktion").text)
        rows = d.find_elements(By.CSS_SELECTOR, "#sammelvorschau tbody tr.aendern")
        self.assertEqual(sorted(int(r.get_attribute("data-id")) for r in rows), sorted(team))
        self.assertEqual(rows[0].find_elements(By.TAG_NAME, "td")[1].text, "Nord")
        self.assertEqual(rows[0].find_elements(By.TAG_NAME, "td")[2].text, "Süd")
        # Nothing is written by the preview.
        self.assertEqual(ordered_ids(f"M.ABTEILUNG_ID = {NORD}"), team)
        for width in (1400, 390):
            wide, inner = screenshot(d, "sammelaenderung-vorschau", width)
            self.assertLessEqual(wide, inner)
        d.set_window_size(1400, 1000)
        button = d.find_element(By.CSS_SELECTOR, "#bestaetigen button[type=submit]")
        self.assertEqual(button.text, "40 Einträge ändern")
        clicks.click(button)
        notice = self.wait_for(By.CSS_SELECTOR, ".hinweis")
        clicks.report("Sammeländerung: 40 Personen in eine andere Abteilung")
        self.assertIn("40 Einträge geändert.", notice.text)

        self.assertEqual(ordered_ids(f"M.ABTEILUNG_ID = {NORD}"), [])
        self.assertEqual(sorted(ordered_ids(f"M.ABTEILUNG_ID = {SUED}")), sorted(team))
        # One protocol row per person, by the user, as a bulk change, and nothing else.
        rows = SERVICE.sql(f"SELECT MITARBEITER_ID, BENUTZER, HERKUNFT, FELD FROM STAMMDATEN_PROTOKOLL WHERE PROTOKOLL_ID > {before}",
                           SERVICE.db).split("\n")
        rows = [r.split("\t") for r in rows if r]
        self.assertEqual(len(rows), 40)
        self.assertEqual(sorted(int(r[0]) for r in rows), sorted(team))
        self.assertEqual({(r[1], r[2]) for r in rows}, {(VERWALTER, "Sammeländerung")})

    def test_bulk_absence_for_25_people(self):
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        d.get(SERVICE.base + "/stammdaten")
        clicks = Clicks(d)
        form = d.find_element(By.ID, "listenfilter")
        clicks.choose("abteilung", "Team 05", form)
        clicks.choose("abwesend", "anwesend", form)
        clicks.click(form.find_element(By.CSS_SELECTOR, "button[type=submit]"))
        WebDriverWait(d, 20).until(EC.staleness_of(form))
        boxes = d.find_elements(By.CSS_SELECTOR, "#stammdatenliste input[name=id]")[:25]
        chosen = [int(b.get_attribute("value")) for b in boxes]
        for box in boxes:
            clicks.click(box)
        self.assertEqual(d.find_element(By.ID, "anzahl-markiert").text, "25")
        clicks.choose("aktion", "Abwesenheit eintragen")
        clicks.choose("art", "Schulung")
        start = SERVICE.today + datetime.timedelta(days=20)
        clicks.type(d.find_element(By.CSS_SELECTOR, "#sammel input[name=von]"), start.strftime("%d.%m.%Y"))
        clicks.type(d.find_element(By.CSS_SELECTOR, "#sammel input[name=bis]"), (start + datetime.timedelta(days=2)).strftime("%d.%m.%Y"))
        clicks.click(d.find_element(By.ID, "sammel-vorschau"))
        self.wait_for(By.ID, "sammelvorschau")
        self.assertEqual(d.find_element(By.CSS_SELECTOR, "[data-anzahl=aendern]").text, "25")
        text = f"Schulung {start.strftime('%d.%m.%Y')} – {(start + datetime.timedelta(days=2)).strftime('%d.%m.%Y')}"
        self.assertIn(text, d.find_element(By.ID, "sammel-aktion").text)
        self.assertEqual(SERVICE.scalar("SELECT COUNT(*) FROM ABWESENHEITEN WHERE ART = 'Schulung'"), "0")
        clicks.click(d.find_element(By.CSS_SELECTOR, "#bestaetigen button[type=submit]"))
        notice = self.wait_for(By.CSS_SELECTOR, ".hinweis")
        clicks.report("Sammeländerung: eine Abwesenheit für 25 Personen")
        self.assertIn("25 Einträge geändert.", notice.text)
        stored = SERVICE.sql(f"SELECT MITARBEITER_ID, VON, BIS FROM ABWESENHEITEN WHERE ART = 'Schulung' AND INAKTIV = 'N'",
                             SERVICE.db).split("\n")
        stored = [r.split("\t") for r in stored if r]
        self.assertEqual(sorted(int(r[0]) for r in stored), sorted(chosen))
        self.assertEqual({(r[1], r[2]) for r in stored}, {(str(start), str(start + datetime.timedelta(days=2)))})
        protocol = SERVICE.scalar(f"SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'Sammeländerung' AND NEU = '{text}'")
        self.assertEqual(protocol, "25")

    def test_one_form_each_as_before_for_comparison(self):
        """The way without bulk changes, for five people: search, open, change, save. The
        clicks and seconds per person, to set beside the bulk change's."""
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        people = ordered_ids("M.ABTEILUNG_ID = 30 AND M.INAKTIV <> 'J'")[:5]
        clicks = Clicks(d)
        for eid in people:
            d.get(SERVICE.base + "/stammdaten")
            clicks.type(d.find_element(By.CSS_SELECTOR, "#listenfilter input[name=suche]"), f"l{eid}")
            form = d.find_element(By.ID, "listenfilter")
            clicks.click(form.find_element(By.CSS_SELECTOR, "button[type=submit]"))
            WebDriverWait(d, 20).until(EC.staleness_of(form))
            clicks.click(d.find_element(By.CSS_SELECTOR, f"#stammdatenliste tr[data-id='{eid}'] td.name a"))
            person = self.wait_for(By.ID, "person")
            clicks.choose("abteilung", "Team 01", person)
            clicks.click(person.find_element(By.CSS_SELECTOR, "button[type=submit]"))
            WebDriverWait(d, 20).until(EC.staleness_of(person))
        seconds = clicks.report("Einzeln (wie bisher): 5 Personen in eine andere Abteilung")
        print(f"\n  je Person {clicks.count / 5:.0f} Bedienschritte, {seconds / 5:.1f} s im Browser", file=sys.stderr)
        self.assertEqual(sorted(ordered_ids("M.ABTEILUNG_ID = 21 AND M.MITARBEITER_ID IN (%s)" % ",".join(map(str, people)))),
                         sorted(people))

    def test_removing_an_absence_asks_and_an_absence_can_be_changed(self):
        d = self.driver
        browser.login(d, SERVICE.base, VERWALTER, PASSWORD)
        person = ordered_ids("M.ABTEILUNG_ID = 29 AND M.INAKTIV <> 'J' AND M.MITARBEITER_ID NOT IN "
                             "(SELECT MITARBEITER_ID FROM ABWESENHEITEN)")[0]
        day = SERVICE.today + datetime.timedelta(days=60)
        SERVICE.sql(f"INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES ({person}, '{day}', '{day}', "
                    "'Urlaub', 'N')", SERVICE.db)
        d.get(SERVICE.base + f"/stammdaten/person?id={person}")

        # Changed: other days and another kind, in place.
        row = self.wait_for(By.CSS_SELECTOR, "#abwesenheitsliste tbody tr")
        row.find_element(By.CSS_SELECTOR, "details.aendern summary").click()
        edit = row.find_element(By.CSS_SELECTOR, "details.aendern form")
        screenshot(d, "abwesenheit-aendern", 1400)
        Select(edit.find_element(By.NAME, "art")).select_by_visible_text("Schulung")
        later = day + datetime.timedelta(days=1)
        for name, value in (("von", day), ("bis", later)):
            field = edit.find_element(By.NAME, name)
            field.clear()
            field.send_keys(value.strftime("%d.%m.%Y"))
        edit.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        WebDriverWait(d, 20).until(EC.staleness_of(row))
        changed = f"Schulung {day.strftime('%d.%m.%Y')} – {later.strftime('%d.%m.%Y')}"
        self.assertEqual(SERVICE.scalar(f"SELECT CONCAT(ART, ' ', VON, ' ', BIS) FROM ABWESENHEITEN WHERE MITARBEITER_ID = {person} "
                                        "AND INAKTIV = 'N'"), f"Schulung {day} {later}")
        self.assertEqual(SERVICE.scalar(f"SELECT CONCAT(ALT, ' -> ', NEU) FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID = {person} "
                                        "ORDER BY PROTOKOLL_ID DESC LIMIT 1"), f"Urlaub {day.strftime('%d.%m.%Y')} -> {changed}")
        screenshot(d, "abwesenheit-geaendert", 1400)
        d.set_window_size(1400, 1000)

        # "Entfernen" asks; cancelled, nothing happens.
        remove = d.find_element(By.CSS_SELECTOR, "#abwesenheitsliste button[data-aktion=entfernen]")
        remove.click()
        alert = WebDriverWait(d, 10).until(EC.alert_is_present())
        self.assertEqual(alert.text, f"„{changed}“ entfernen? Sie zählt dann nirgends mehr.")
        alert.dismiss()
        time.sleep(0.5)
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM ABWESENHEITEN WHERE MITARBEITER_ID = {person} AND INAKTIV = 'N'"), "1")
        # Confirmed, it is withdrawn.
        d.find_element(By.CSS_SELECTOR, "#abwesenheitsliste button[data-aktion=entfernen]").click()
        WebDriverWait(d, 10).until(EC.alert_is_present()).accept()
        WebDriverWait(d, 20).until(lambda drv: SERVICE.scalar(
            f"SELECT COUNT(*) FROM ABWESENHEITEN WHERE MITARBEITER_ID = {person} AND INAKTIV = 'N'") == "0")


def post(session, fields, token=True):
    """A bulk change's form as the browser sends it: repeated fields for the ticked boxes."""
    fields = dict(fields)
    if token:
        fields["formular"] = session.token
    return request("/stammdaten/sammelaenderung", data=urllib.parse.urlencode(fields, doseq=True).encode(), cookie=session.cookie)


class BulkChangeOverHttp(unittest.TestCase):
    """What a bulk change refuses, and that it refuses it whole."""

    def preview(self, keeper, fields):
        status, _, body = post(keeper, {"schritt": "vorschau", **fields})
        self.assertEqual(status, 200, body)
        digest = re.search(r'name="pruefsumme" value="([0-9a-f]+)"', body)
        return body, digest.group(1) if digest else None

    def department_of(self, eid):
        return SERVICE.scalar(f"SELECT ABTEILUNG_ID FROM MITARBEITER WHERE MITARBEITER_ID = {eid}")

    def test_a_person_changed_after_the_preview_stops_the_whole_change(self):
        keeper = Browser(VERWALTER)
        people = ordered_ids("M.ABTEILUNG_ID = 24 AND M.INAKTIV <> 'J'")[:3]
        fields = {"aktion": "abteilung", "ziel": "25", "id": [str(p) for p in people]}
        body, digest = self.preview(keeper, fields)
        self.assertIn('data-anzahl="aendern">3<', body)
        # Someone else renames one of them meanwhile.
        SERVICE.sql(f"UPDATE KONTAKTDATEN SET VORNAME = 'Umbenannt' WHERE KONTAKTDATEN_ID = {people[1]}", SERVICE.db)
        status, _, body = post(keeper, {"schritt": "ausfuehren", "pruefsumme": digest, **fields})
        self.assertEqual(status, 409, body)
        self.assertIn("Inzwischen hat sich etwas geändert; es wurde nichts geändert.", html.unescape(body))
        self.assertEqual([self.department_of(p) for p in people], ["24"] * 3)
        # The fresh preview can be confirmed.
        digest = re.search(r'name="pruefsumme" value="([0-9a-f]+)"', body).group(1)
        status, headers, body = post(keeper, {"schritt": "ausfuehren", "pruefsumme": digest, **fields})
        self.assertEqual(status, 303, body)
        self.assertIn("geaendert=3", headers["Location"])
        self.assertEqual([self.department_of(p) for p in people], ["25"] * 3)

    def test_who_the_single_form_would_refuse_is_named_and_the_others_get_it(self):
        keeper = Browser(VERWALTER)
        people = ordered_ids("M.ABTEILUNG_ID = 26 AND M.INAKTIV <> 'J' AND M.MITARBEITER_ID NOT IN "
                             "(SELECT MITARBEITER_ID FROM ABWESENHEITEN)")[:3]
        day = SERVICE.today + datetime.timedelta(days=40)
        SERVICE.sql(f"INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES ({people[0]}, '{day}', '{day}', "
                    "'Urlaub', 'N')", SERVICE.db)
        fields = {"aktion": "abwesenheit", "art": "Dienstreise", "von": day.strftime("%d.%m.%Y"), "bis": day.strftime("%d.%m.%Y"),
                  "id": [str(p) for p in people]}
        body, digest = self.preview(keeper, fields)
        text = html.unescape(body)
        self.assertIn('data-anzahl="aendern">2<', body)
        self.assertIn('data-anzahl="abgelehnt">1<', body)
        self.assertIn(f"überschneidet sich mit „Urlaub {day.strftime('%d.%m.%Y')}“", text)
        status, _, body = post(keeper, {"schritt": "ausfuehren", "pruefsumme": digest, **fields})
        self.assertEqual(status, 303, body)
        trips = SERVICE.scalar("SELECT GROUP_CONCAT(MITARBEITER_ID ORDER BY MITARBEITER_ID) FROM ABWESENHEITEN WHERE ART = 'Dienstreise'")
        self.assertEqual(trips, ",".join(str(p) for p in sorted(people[1:])))

    def test_switching_off_and_on_is_protocolled_per_person_and_nothing_twice(self):
        keeper = Browser(VERWALTER)
        people = ordered_ids("M.ABTEILUNG_ID = 28 AND M.INAKTIV <> 'J'")[:4]
        fields = {"aktion": "abschalten", "id": [str(p) for p in people]}
        _, digest = self.preview(keeper, fields)
        status, _, _ = post(keeper, {"schritt": "ausfuehren", "pruefsumme": digest, **fields})
        self.assertEqual(status, 303)
        ids = ",".join(str(p) for p in people)
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM MITARBEITER WHERE INAKTIV = 'J' AND MITARBEITER_ID IN ({ids})"), "4")
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE HERKUNFT = 'Sammeländerung' "
                                        f"AND MITARBEITER_ID IN ({ids})"), "4")
        # Again: they are switched off already, nothing to change and nothing to confirm.
        body, digest = self.preview(keeper, fields)
        self.assertIn('data-anzahl="gleich">4<', body)
        self.assertIsNone(digest)
        fields = {"aktion": "einschalten", "id": [str(p) for p in people]}
        _, digest = self.preview(keeper, fields)
        self.assertEqual(post(keeper, {"schritt": "ausfuehren", "pruefsumme": digest, **fields})[0], 303)
        self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM MITARBEITER WHERE INAKTIV = 'N' AND MITARBEITER_ID IN ({ids})"), "4")

    def test_what_is_refused_before_any_preview(self):
        keeper = Browser(VERWALTER)
        cases = [
            ({"aktion": "abschalten"}, 422, "Bitte zuerst Einträge markieren"),
            ({"aktion": "loeschen", "id": "150"}, 422, "Bitte wählen, was mit der Auswahl geschehen soll."),
            ({"aktion": "abwesenheit", "art": "Urlaub", "von": "31.02.2026", "bis": "01.03.2026", "id": "150"}, 422,
             "Der erste Tag fehlt oder ist kein Datum"),
            ({"aktion": "abschalten", "auswahl": "treffer", "stand": "alle"}, 422, "mehr als 1.000"),
        ]
        for fields, status, text in cases:
            with self.subTest(fields=fields):
                got, _, body = post(keeper, fields)
                self.assertEqual(got, status, body)
                self.assertIn(text, html.unescape(body))
        # The ticked boxes come back ticked.
        first = ordered_ids("M.INAKTIV <> 'J'")[0]
        _, _, body = post(keeper, {"aktion": "", "id": str(first)})
        self.assertRegex(body, f'name="id" value="{first}"[^>]*checked')
        # The form token as on every form; and readers have no master data at all.
        self.assertEqual(post(keeper, {"aktion": "abschalten", "id": "150"}, token=False)[0], 403)
        reader = Browser("koordinator")
        self.assertEqual(post(reader, {"aktion": "abschalten", "id": "150"})[0], 403)
        self.assertEqual(SERVICE.scalar("SELECT INAKTIV FROM MITARBEITER WHERE MITARBEITER_ID = 150"), "N")

    def test_only_known_columns_sort_the_list(self):
        keeper = Browser(VERWALTER)
        status, _, body = keeper.get("/stammdaten?sortierung=" + urllib.parse.quote("K.NACHNAME; DROP TABLE MITARBEITER") +
                                     "&nach=" + urllib.parse.quote("1 OR 1=1"))
        self.assertEqual(status, 200)
        self.assertIn("lässt sich nicht sortieren", html.unescape(body))
        ids = [int(x) for x in re.findall(r'<tr[^>]*data-id="(\d+)"', body)]
        self.assertEqual(ids, ordered_ids("M.INAKTIV <> 'J'")[:50])


class AbsenceEditOverHttp(unittest.TestCase):
    def test_a_changed_absence_is_checked_like_a_new_one_and_refused_when_stale(self):
        keeper = Browser(VERWALTER)
        person = ordered_ids("M.ABTEILUNG_ID = 22 AND M.INAKTIV <> 'J' AND M.MITARBEITER_ID NOT IN "
                             "(SELECT MITARBEITER_ID FROM ABWESENHEITEN)")[0]
        first, second = (SERVICE.today + datetime.timedelta(days=d) for d in (70, 80))
        SERVICE.sql(f"INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES ({person}, '{first}', '{first}', "
                    f"'Urlaub', 'N'), ({person}, '{second}', '{second}', 'Urlaub', 'N')", SERVICE.db)
        body = keeper.get(f"/stammdaten/person?id={person}")[2]
        later = SERVICE.scalar(f"SELECT ABWESENHEIT_ID FROM ABWESENHEITEN WHERE MITARBEITER_ID = {person} AND VON = '{second}'")
        form = re.search(r'<details class="aendern">.*?name="id" value="%s".*?name="version" value="([^"]+)"' % later, body, re.S)
        version = form.group(1)
        change = {"aktion": "aendern", "id": later, "mitarbeiter": str(person), "version": version, "art": "Urlaub",
                  "von": first.strftime("%d.%m.%Y"), "bis": second.strftime("%d.%m.%Y")}
        status, _, body = keeper.post("/stammdaten/abwesenheit", change)
        self.assertEqual(status, 422, body)
        self.assertIn("überschneidet sich mit", html.unescape(body))
        stale = dict(change, von=second.strftime("%d.%m.%Y"), version="0" * len(version))
        self.assertEqual(keeper.post("/stammdaten/abwesenheit", stale)[0], 409)
        self.assertEqual(SERVICE.scalar(f"SELECT GROUP_CONCAT(VON ORDER BY VON) FROM ABWESENHEITEN WHERE MITARBEITER_ID = {person} "
                                        "AND INAKTIV = 'N'"), f"{first},{second}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
