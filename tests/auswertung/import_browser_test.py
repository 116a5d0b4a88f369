#!/usr/bin/python3
"""The HR import of a real photo set in Chromium: a site of 300 people in 10 departments,
a CSV file and a ZIP archive of 300 photos of 600 × 800 px (about 95 KB each, some 29 MB
together, more than the upload limit of a form). The archive goes up on its own with a
progress bar, the preview shows the server's progress and the pictures of the new and
changed photos, the confirmation shows its progress, and then every person and every
photo is in the database; the same files again change nothing. At 1400 and 390 px.

With SCHWELLWACHT_SCREENSHOTS=DIR the screenshots stay there; the timings go to stderr."""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException, WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402
from service import PASSWORD, VERWALTER, Service  # noqa: E402

SERVICE = None
FILES = None
DEPARTMENTS = [f"Linie {i:02d}" for i in range(1, 11)]
PEOPLE = 300
NEW = 20  # of them not yet in the database
FIRST_NUMBER = 20001
MOVED = range(0, PEOPLE - NEW, 25)  # existing people the file moves to the next department


def number_of(i):
    return str(FIRST_NUMBER + i)


def department_of(i):
    return DEPARTMENTS[(i + (1 if i in MOVED else 0)) % len(DEPARTMENTS)]


def photos(folder):
    """{file name: bytes}: ten camera-like pictures, each person's file made unique by a JPEG
    comment (its pixels are those of its base picture)."""
    bases = []
    for seed in range(10):
        path = os.path.join(folder, f"basis{seed}.jpg")
        subprocess.run(["convert", "-seed", str(seed + 1), "-size", "600x800", "plasma:fractal", "-quality", "88", path], check=True)
        with open(path, "rb") as f:
            bases.append(f.read())
    result = {}
    for i in range(PEOPLE):
        comment = f"Personalnummer {number_of(i)}".encode()
        base = bases[i % 10]
        result[f"foto_{number_of(i)}.jpg"] = base[:2] + b"\xff\xfe" + (len(comment) + 2).to_bytes(2, "big") + comment + base[2:]
    return result


def setUpModule():
    global SERVICE, FILES
    SERVICE = Service("importbrowser").start()
    # The site: 10 departments; 280 of the 300 people are there already, without photos.
    rows = ["INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES "
            + ", ".join(f"({11 + i}, '{name}', 'N')" for i, name in enumerate(DEPARTMENTS)) + ";"]
    for i in range(PEOPLE - NEW):
        eid = 101 + i
        rows.append(f"INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) "
                    f"VALUES ({eid}, 'Werker{i:03d}', 'Wilma', 'J');")
        rows.append(f"INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, INAKTIV, "
                    f"ESD_MESSUNG) VALUES ({eid}, {eid}, {11 + i % 10}, 'werker{i}', '{number_of(i)}', 'N', 'J');")
    SERVICE.sql("\n".join(rows), SERVICE.db)
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)

    FILES = tempfile.mkdtemp(prefix="schwellwacht-hr-")
    pictures = photos(FILES)
    with zipfile.ZipFile(os.path.join(FILES, "Fotos Personal.zip"), "w", zipfile.ZIP_STORED) as archive:
        for name, data in pictures.items():
            archive.writestr(name, data)
    lines = ["Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test;Foto"]
    for i in range(PEOPLE):
        surname = f"Werker{i:03d}" if i < PEOPLE - NEW else f"Neu{i:03d}"
        lines.append(f"{number_of(i)};{surname};Wilma;{department_of(i)};werker{i};J;foto_{number_of(i)}.jpg")
    with open(os.path.join(FILES, "personal.csv"), "w", encoding="utf-8") as f:
        f.write("\r\n".join(lines) + "\r\n")
    FILES_SOURCES.update({number_of(i): hashlib.md5(pictures[f"foto_{number_of(i)}.jpg"]).hexdigest() for i in range(PEOPLE)})


FILES_SOURCES = {}


def tearDownModule():
    try:
        SERVICE.stop()
    finally:
        shutil.rmtree(FILES, ignore_errors=True)


def shots_folder():
    folder = os.environ.get("SCHWELLWACHT_SCREENSHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
    return folder


def full_page(driver, name, width):
    folder = shots_folder()
    if not folder:
        return
    driver.set_window_size(width, 900)
    time.sleep(0.2)
    height = driver.execute_script("return Math.min(document.documentElement.scrollHeight, 6000)")
    driver.set_window_size(width, max(900, height))
    time.sleep(0.5)
    driver.save_screenshot(os.path.join(folder, name))
    driver.set_window_size(width, 900)


def people_state():
    """Everything the import may change, person by person."""
    return SERVICE.sql("SELECT M.MITARBEITER_ID, M.PERSONALNUMMER, K.NACHNAME, K.VORNAME, M.ABTEILUNG_ID, M.LOGINNAME, M.INAKTIV, "
                       "M.ESD_MESSUNG, M.FOTO_MD5, MD5(M.FOTO), H.QUELLE_MD5, V.FOTO_MD5 FROM MITARBEITER M "
                       "JOIN KONTAKTDATEN K USING (KONTAKTDATEN_ID) LEFT JOIN MITARBEITER_FOTO_HERKUNFT H USING (MITARBEITER_ID) "
                       "LEFT JOIN MITARBEITER_VORSCHAUBILD V USING (MITARBEITER_ID) ORDER BY M.MITARBEITER_ID", SERVICE.db)


class ImportInTheBrowserTest(unittest.TestCase):
    def setUp(self):
        # Commands must not wait for the form's answer: the test watches the page meanwhile.
        self.driver = browser.start(width=1400, height=900, page_load_strategy="none")
        self.addCleanup(browser.stop, self.driver)
        self.open("/anmelden", "inhalt")
        self.driver.find_element(By.NAME, "name").send_keys(VERWALTER)
        self.driver.find_element(By.NAME, "passwort").send_keys(PASSWORD)
        self.driver.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
        # The page may be between two documents while asked: such answers count as not yet.
        WebDriverWait(self.driver, 10, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script("return document.readyState") == "complete" and d.find_elements(By.CSS_SELECTOR, "header nav"))

    def open(self, path, ready):
        self.driver.get(SERVICE.base + path)
        self.wait(EC.presence_of_element_located((By.ID, ready)))
        self.wait(lambda d: d.execute_script("return document.readyState") == "complete")

    def wait(self, condition, timeout=10):
        return WebDriverWait(self.driver, timeout).until(condition)

    def send(self, button, done_id, shot=None):
        """Clicks the button and waits for the page with done_id: (seconds, the progress texts
        the page showed, in their order). The browser's driver waits for a page on its way
        before it does anything, so the page itself notes its texts (in the tab's session
        storage, which outlives the page); the archive's upload runs beside the page and is
        watched, and photographed, directly."""
        self.driver.execute_script("""
            const text = document.querySelector("#" + arguments[0] + " .fortschritt-text");
            sessionStorage.setItem("schritte", "[]");
            new MutationObserver(function () {
              const seen = JSON.parse(sessionStorage.getItem("schritte"));
              if (text.textContent && seen[seen.length - 1] !== text.textContent) {
                seen.push(text.textContent);
                sessionStorage.setItem("schritte", JSON.stringify(seen));
              }
            }).observe(text, { childList: true, characterData: true, subtree: true });""", button.find_element(By.XPATH, "./ancestor::form").get_attribute("id"))
        started = time.monotonic()
        button.click()
        while time.monotonic() - started < 240:
            try:
                if self.driver.find_elements(By.ID, done_id):
                    break
                box = self.driver.find_elements(By.CSS_SELECTOR, ".fortschritt-text")
                if shot and box and box[0].text.startswith("ZIP-Archiv hochladen:"):
                    folder = shots_folder()
                    if folder:
                        self.driver.save_screenshot(os.path.join(folder, shot))
                    shot = None
            except (StaleElementReferenceException, TimeoutException):
                pass
            time.sleep(0.05)
        else:
            self.fail(f"keine Antwort nach 240 s auf {done_id}")
        seconds = time.monotonic() - started
        self.wait(lambda d: d.execute_script("return document.readyState") == "complete")
        return seconds, json.loads(self.driver.execute_script("return sessionStorage.getItem('schritte') || '[]'"))

    def slow_line(self, megabytes_per_second):
        """The browser's line to the service as slow as an office network (None: as fast as it is)."""
        throughput = -1 if megabytes_per_second is None else int(megabytes_per_second * 1024 * 1024)
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": throughput})

    def choose_files(self):
        self.driver.find_element(By.NAME, "datei").send_keys(os.path.join(FILES, "personal.csv"))
        self.driver.find_element(By.NAME, "fotos").send_keys(os.path.join(FILES, "Fotos Personal.zip"))

    def summary(self):
        return {li.text.split(" ", 1)[1]: int(li.text.split(" ", 1)[0].replace(".", ""))
                for li in self.driver.find_elements(By.CSS_SELECTOR, "#summe li")}

    def test_2_a_photo_set_of_300_people_previewed_confirmed_and_again_without_change(self):
        driver = self.driver
        archive_size = os.path.getsize(os.path.join(FILES, "Fotos Personal.zip"))
        self.assertGreater(archive_size, 25 << 20)  # more than a form's upload limit (20 MB)
        before = people_state()

        self.open("/stammdaten/import", "import")
        full_page(driver, "import-formular.png", 1400)
        self.choose_files()
        # 29 MB over a line of 100 Mbit/s (some 12 MB/s), as in an office.
        self.slow_line(12)
        preview_seconds, preview_steps = self.send(driver.find_element(By.CSS_SELECTOR, "#import button[type=submit]"), "summe",
                                                   shot="import-fortschritt-hochladen.png")
        # The bytes going up, then the server's steps with its counts.
        self.assertTrue(any(t.startswith("ZIP-Archiv hochladen:") for t in preview_steps), preview_steps)
        self.assertTrue(any(t.startswith("Fotos vorbereiten:") and " von 300" in t for t in preview_steps), preview_steps)
        self.assertEqual(self.summary(), {"neu": NEW, "geändert": PEOPLE - NEW, "abschalten": 0, "abgelehnt": 0, "unverändert": 0})
        self.assertIn("Fotos aus „Fotos Personal.zip“", driver.page_source)
        self.assertEqual(people_state(), before)  # nothing written yet

        # Every new and changed photo has its picture, loaded as it scrolls into view.
        pictures = driver.find_elements(By.CSS_SELECTOR, "img.importbild")
        self.assertEqual(len(pictures), PEOPLE)
        for picture in pictures[::10] + [pictures[-1]]:
            driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", picture)
            self.wait(lambda d: d.execute_script("return arguments[0].complete && arguments[0].naturalWidth === 180;", picture))
        driver.execute_script("window.scrollTo(0, 0);")
        full_page(driver, "import-vorschau.png", 1400)

        confirm_seconds, confirm_steps = self.send(driver.find_element(By.CSS_SELECTOR, "#uebernehmen button[type=submit]"),
                                                   "ergebnis")
        self.assertTrue(any(t.startswith("Speichern:") and " von 300" in t for t in confirm_steps), confirm_steps)
        self.assertIn("300 von 300 Mitarbeitern gespeichert", driver.find_element(By.ID, "inhalt").text)
        full_page(driver, "import-uebernommen.png", 1400)

        # Every person and every photo arrived: fields, department, photo made from the file
        # in the archive, its small picture for the stations.
        rows = SERVICE.sql(
            "SELECT M.PERSONALNUMMER, K.NACHNAME, A.ABTEILUNG, M.INAKTIV, M.FOTO_MD5 = CONVERT(MD5(M.FOTO) USING ascii), H.QUELLE_MD5, "
            "V.FOTO_MD5 = M.FOTO_MD5 FROM MITARBEITER M JOIN KONTAKTDATEN K USING (KONTAKTDATEN_ID) "
            "JOIN VORGABEN_ABTEILUNG A USING (ABTEILUNG_ID) LEFT JOIN MITARBEITER_FOTO_HERKUNFT H USING (MITARBEITER_ID) "
            "LEFT JOIN MITARBEITER_VORSCHAUBILD V USING (MITARBEITER_ID) "
            f"WHERE M.PERSONALNUMMER BETWEEN '{number_of(0)}' AND '{number_of(PEOPLE - 1)}' ORDER BY M.PERSONALNUMMER",
            SERVICE.db).strip().split("\n")
        self.assertEqual(len(rows), PEOPLE)
        for i, row in enumerate(rows):
            surname = f"Werker{i:03d}" if i < PEOPLE - NEW else f"Neu{i:03d}"
            self.assertEqual(row.split("\t"), [number_of(i), surname, department_of(i), "N", "1", FILES_SOURCES[number_of(i)], "1"])
        after = people_state()

        # The same files again: nothing to do, nothing written.
        self.open("/stammdaten/import", "import")
        self.choose_files()
        again_seconds, _ = self.send(driver.find_element(By.CSS_SELECTOR, "#import button[type=submit]"), "summe")
        self.assertEqual(self.summary(), {"neu": 0, "geändert": 0, "abschalten": 0, "abgelehnt": 0, "unverändert": PEOPLE})
        self.assertIn("Die Datei ändert nichts", driver.page_source)
        self.assertEqual(driver.find_elements(By.ID, "uebernehmen"), [])
        self.assertEqual(people_state(), after)

        print(f"\n  Anzeigen der Vorschau: {preview_steps[:3]} … {preview_steps[-3:]}\n  Anzeigen beim Übernehmen: {confirm_steps}",
              file=sys.stderr)
        print(f"\n  {PEOPLE} Personen, ZIP {archive_size / 1e6:.1f} MB: Vorschau {preview_seconds:.1f} s "
              f"({len(preview_steps)} Anzeigen), Übernehmen {confirm_seconds:.1f} s ({len(confirm_steps)} Anzeigen), "
              f"dieselben Dateien noch einmal {again_seconds:.1f} s; Klicks: 2 Dateien wählen, Vorschau, Übernehmen",
              file=sys.stderr)

    def test_1_the_pages_at_390_px_before_anything_is_written(self):
        driver = self.driver
        before = people_state()
        driver.set_window_size(390, 844)
        self.open("/stammdaten/import", "import")
        self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), 390)
        full_page(driver, "import-formular-390.png", 390)
        self.choose_files()
        self.slow_line(12)
        self.send(driver.find_element(By.CSS_SELECTOR, "#import button[type=submit]"), "summe", shot="import-fortschritt-390.png")
        self.wait(EC.presence_of_element_located((By.CSS_SELECTOR, "img.importbild")))
        self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), 390)
        full_page(driver, "import-vorschau-390.png", 390)
        self.assertEqual(people_state(), before)


if __name__ == "__main__":
    unittest.main(verbosity=2)
