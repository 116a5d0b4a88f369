#!/usr/bin/python3
"""The web overview in a real browser: headless Chromium against the service on the
private test database with known data (service.py)."""

import base64
import datetime
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402
from service import PASSWORD, VERWALTER, Service  # noqa: E402

SERVICE = None
DRIVER = None
DOWNLOADS = None


def setUpModule():
    global SERVICE, DRIVER, DOWNLOADS
    SERVICE = Service("browser").start()
    DOWNLOADS = tempfile.mkdtemp(prefix="schwellwacht-downloads-")
    DRIVER = browser.start(download_dir=DOWNLOADS)


def tearDownModule():
    try:
        browser.stop(DRIVER)
    finally:
        SERVICE.stop()
        shutil.rmtree(DOWNLOADS, ignore_errors=True)


def wait(condition, timeout=10):
    return WebDriverWait(DRIVER, timeout).until(condition)


def logged_in():
    DRIVER.delete_all_cookies()
    browser.login(DRIVER, SERVICE.base, "koordinator", PASSWORD)
    wait(EC.presence_of_element_located((By.ID, "gesamt")))


def no_alert():
    try:
        DRIVER.switch_to.alert
    except NoAlertPresentException:
        return True
    return False


class LoginTest(unittest.TestCase):
    def test_every_page_asks_for_the_login_first(self):
        DRIVER.delete_all_cookies()
        for path in ("/", "/messungen", "/messungen/druck", "/mitarbeiter?id=3", "/auswertung"):
            with self.subTest(path=path):
                DRIVER.get(SERVICE.base + path)
                # The login page, remembering the page asked for (the start page needs nothing).
                address = urllib.parse.urlsplit(DRIVER.current_url)
                self.assertEqual(address.path, "/anmelden")
                self.assertEqual(urllib.parse.parse_qs(address.query).get("ziel"), None if path == "/" else [path])
                self.assertTrue(DRIVER.find_element(By.NAME, "passwort").is_displayed())

    def test_a_wrong_password_is_refused(self):
        DRIVER.delete_all_cookies()
        browser.login(DRIVER, SERVICE.base, "koordinator", "ganz-falsch-99")
        message = wait(EC.presence_of_element_located((By.ID, "meldung")))
        self.assertEqual(message.text, "Benutzername oder Passwort ist falsch.")
        DRIVER.get(SERVICE.base + "/")
        self.assertTrue(DRIVER.current_url.endswith("/anmelden"))


class PagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        logged_in()

    def counts(self, department):
        section = DRIVER.find_element(By.CSS_SELECTOR, f'section.abteilung[data-abteilung="{department}"]')
        return tuple(int(section.find_element(By.CSS_SELECTOR, f'.zahlen [data-zustand="{state}"]').text)
                     for state in ("bestanden", "nicht-bestanden", "nicht-getestet"))

    def test_heute_counts_match_the_data(self):
        DRIVER.get(SERVICE.base + "/")
        self.assertEqual(self.counts("Montage"), (1, 1, 1))
        self.assertEqual(self.counts("Prüffeld"), (1, 0, 1))
        departments = [s.get_attribute("data-abteilung") for s in DRIVER.find_elements(By.CSS_SELECTOR, "section.abteilung")]
        self.assertEqual(departments, ["Montage", "Prüffeld"])
        # Newest verdict first: Berg (07:10) before Adler (07:00), the untested last.
        rows = DRIVER.find_elements(By.CSS_SELECTOR, 'section[data-abteilung="Montage"] tbody tr')
        self.assertEqual([r.find_element(By.TAG_NAME, "a").text for r in rows],
                         ["Berg, Bernd", "Adler, Anna", '<script>alert(1)</script>, O"Neill'])

    def test_a_filter_narrows_the_log(self):
        DRIVER.get(SERVICE.base + "/messungen")
        everything = int(DRIVER.find_element(By.CSS_SELECTOR, '[data-summe="alle"]').text)
        Select(DRIVER.find_element(By.NAME, "ergebnis")).select_by_value("nicht_bestanden")
        Select(DRIVER.find_element(By.NAME, "abteilung")).select_by_visible_text("Montage")
        DRIVER.find_element(By.CSS_SELECTOR, "form.filter button").click()
        wait(EC.url_contains("ergebnis=nicht_bestanden"))
        narrowed = int(DRIVER.find_element(By.CSS_SELECTOR, '[data-summe="alle"]').text)
        rows = DRIVER.find_elements(By.CSS_SELECTOR, "#messungen tbody tr")
        self.assertLess(narrowed, everything)
        self.assertEqual(len(rows), narrowed)
        self.assertTrue(all("nicht-bestanden" in r.get_attribute("class") for r in rows))
        self.assertTrue(all(r.find_elements(By.TAG_NAME, "td")[2].text == "Montage" for r in rows))
        reasons = [r.find_element(By.CSS_SELECTOR, "td.gruende").text for r in rows]
        self.assertIn("Schuh Rechts: Widerstand zu hoch; Schuh Links: Widerstand zu tief", reasons)

    def test_the_csv_download_has_the_rows_of_the_filter_as_utf8(self):
        for old in glob.glob(os.path.join(DOWNLOADS, "*")):
            os.remove(old)
        von = SERVICE.today - datetime.timedelta(days=6)
        DRIVER.get(f"{SERVICE.base}/messungen?von={von}&bis={SERVICE.today}&name=Berg")
        expected = int(DRIVER.find_element(By.CSS_SELECTOR, '[data-summe="alle"]').text)
        DRIVER.find_element(By.ID, "csv").click()
        deadline = time.time() + 15
        files = []
        while time.time() < deadline:
            files = [f for f in glob.glob(os.path.join(DOWNLOADS, "*.csv"))]
            if files:
                break
            time.sleep(0.2)
        self.assertEqual(len(files), 1)
        with open(files[0], "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"))
        lines = [line for line in raw.decode("utf-8-sig").split("\r\n") if line]
        self.assertEqual(len(lines), expected + 1)
        self.assertTrue(all(line.split(";")[3] == "Berg" for line in lines[1:]))
        self.assertIn("Gründe", lines[0])

    def test_the_employee_plot_is_drawn(self):
        DRIVER.get(f"{SERVICE.base}/mitarbeiter?id={SERVICE.ids['Berg']}")
        canvas = wait(EC.presence_of_element_located((By.CSS_SELECTOR, "#verlauf canvas")))
        self.assertGreater(canvas.size["width"], 200)
        painted = DRIVER.execute_script("""
            const c = arguments[0], data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0; for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) n++; return n;""", canvas)
        self.assertGreater(painted, 1000)
        weeks = DRIVER.find_elements(By.CSS_SELECTOR, "#wochen tbody tr")
        self.assertGreater(len(weeks), 0)

    def test_names_that_look_like_markup_show_as_text(self):
        name = '<script>alert(1)</script>, O"Neill'
        for path in ("/", f"/mitarbeiter?id={SERVICE.ids['<script>alert(1)</script>']}",
                     f"/messungen?von={SERVICE.today - datetime.timedelta(days=3)}"):
            with self.subTest(path=path):
                DRIVER.get(SERVICE.base + path)
                self.assertTrue(no_alert())
                self.assertIn(name, DRIVER.find_element(By.TAG_NAME, "main").text)


def german(day):
    return day.strftime("%d.%m.%Y")


class EvidenceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Five months of one verdict a day, a year ago: enough rows for several printed pages.
        cls.von = SERVICE.today - datetime.timedelta(days=400)
        cls.bis = cls.von + datetime.timedelta(days=149)
        SERVICE.sql("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                    "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) "
                    f"SELECT TIMESTAMP('{cls.von}', '07:30:00') + INTERVAL seq DAY, 8, 'login8', ' 1.0E6', ' 1.0E6', ' 1.0E6', "
                    "IF(seq % 5 = 0, ' 8', ''), IF(seq % 5 = 0, 'N', 'J') FROM seq_0_to_149", SERVICE.db)
        logged_in()

    def pdf_pages(self, path):
        DRIVER.get(SERVICE.base + path)
        # What chromium --print-to-pdf does, with the page's own paper size and margins.
        pdf = base64.b64decode(DRIVER.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"])
        folder = tempfile.mkdtemp(prefix="schwellwacht-nachweis-")
        try:
            name = os.path.join(folder, "nachweis.pdf")
            with open(name, "wb") as f:
                f.write(pdf)
            count = int(re.search(r"Pages:\s+(\d+)", subprocess.run(["pdfinfo", name], capture_output=True, text=True,
                                                                   check=True).stdout).group(1))
            return [subprocess.run(["pdftotext", "-f", str(n), "-l", str(n), "-layout", name, "-"], capture_output=True,
                                   text=True, check=True).stdout for n in range(1, count + 1)]
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_every_printed_page_carries_the_heading_and_its_number(self):
        pages = self.pdf_pages(f"/messungen/druck?von={self.von}&bis={self.bis}")
        self.assertGreaterEqual(len(pages), 3)
        for number, text in enumerate(pages, start=1):
            with self.subTest(page=number):
                flat = " ".join(text.split())
                self.assertIn(f"Seite {number} von {len(pages)}", flat)
                self.assertIn("Nachweis der ESD-Prüfungen", flat)
                self.assertIn(f"Zeitraum {german(self.von)} bis {german(self.bis)}", flat)
                self.assertIn("150 Messungen · 120 bestanden · 30 nicht bestanden", flat)
                self.assertIn("erstellt am", flat)
                self.assertIn("koordinator", flat)
        # Names are plain text on paper, not links.
        self.assertEqual(DRIVER.find_elements(By.CSS_SELECTOR, "#messungen tbody a"), [])
        self.assertIn("Dorn, Dieter", DRIVER.find_element(By.CSS_SELECTOR, "#messungen tbody td.person").text)


class WallDisplayTest(unittest.TestCase):
    def test_a_database_outage_is_named_with_the_date_and_time_of_the_numbers(self):
        logged_in()
        DRIVER.get(SERVICE.base + "/")
        stand = DRIVER.find_element(By.ID, "stand").text
        self.assertRegex(stand, r"^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")
        SERVICE.cut_off_reader()
        try:
            # As when the network comes back: the page asks at once instead of in ten seconds
            # (the service shares one picture for two seconds, so it may take a few asks).
            def outage_shown(_):
                DRIVER.execute_script("window.dispatchEvent(new Event('online'))")
                return DRIVER.execute_script("var e = document.getElementById('verbindung'); return e && !e.hidden ? e.textContent : '';")
            text = WebDriverWait(DRIVER, 15, poll_frequency=0.5).until(outage_shown)
            self.assertEqual(text, f"– Datenbank nicht erreichbar, die Zahlen sind vom {stand}")
            # The old picture stays.
            self.assertEqual(self_counts("Montage"), (1, 1, 1))
        finally:
            SERVICE.grant_reader()
        # Back with fresh numbers, the line is gone.
        def recovered(_):
            DRIVER.execute_script("window.dispatchEvent(new Event('online'))")
            return DRIVER.execute_script("var e = document.getElementById('verbindung'); return e !== null && e.hidden;")
        WebDriverWait(DRIVER, 15, poll_frequency=0.5).until(recovered)


def self_counts(department):
    section = DRIVER.find_element(By.CSS_SELECTOR, f'section.abteilung[data-abteilung="{department}"]')
    return tuple(int(section.find_element(By.CSS_SELECTOR, f'.zahlen [data-zustand="{state}"]').text)
                 for state in ("bestanden", "nicht-bestanden", "nicht-getestet"))


class PhoneTest(unittest.TestCase):
    def test_no_page_is_wider_than_a_phone_also_with_a_long_name(self):
        logged_in()
        long_name = "Oberfeldwebelstellvertreterin-Schwarzenberg-Hohenlohe-Langenburg"
        old = SERVICE.scalar("SELECT NACHNAME FROM KONTAKTDATEN WHERE KONTAKTDATEN_ID = 8")
        SERVICE.sql(f"UPDATE KONTAKTDATEN SET NACHNAME = '{long_name}' WHERE KONTAKTDATEN_ID = 8", SERVICE.db)
        DRIVER.set_window_size(390, 844)
        try:
            for path in ("/", f"/messungen?von={SERVICE.today - datetime.timedelta(days=10)}", "/mitarbeiter", "/mitarbeiter?id=3",
                         "/mitarbeiter?id=8", "/auswertung"):
                with self.subTest(path=path):
                    DRIVER.get(SERVICE.base + path)
                    wide = DRIVER.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
                    self.assertLessEqual(wide[0], wide[1])
        finally:
            DRIVER.set_window_size(1400, 1000)
            SERVICE.sql(f"UPDATE KONTAKTDATEN SET NACHNAME = '{old}' WHERE KONTAKTDATEN_ID = 8", SERVICE.db)


class CameraTest(unittest.TestCase):
    """A Verwalter adds a person and takes the photo with the page's camera (Chromium's
    fake camera, allowed without asking)."""

    def test_a_new_person_gets_the_photo_taken_in_the_page(self):
        driver = browser.start(flags=("--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"))
        try:
            browser.login(driver, SERVICE.base, VERWALTER, PASSWORD)
            WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
            driver.find_element(By.CSS_SELECTOR, "nav a[href='/stammdaten']").click()
            driver.find_element(By.LINK_TEXT, "Neuer Mitarbeiter").click()
            driver.find_element(By.NAME, "nachname").send_keys("Kamerafrau")
            driver.find_element(By.NAME, "vorname").send_keys("Klara")
            driver.find_element(By.NAME, "loginname").send_keys("kkamera")
            driver.find_element(By.CSS_SELECTOR, "#person button[type=submit]").click()
            WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "fotoformular")))
            self.assertIn("Gespeichert.", driver.page_source)
            person = int(re.search(r"id=(\d+)", driver.current_url).group(1))

            photo = browser.take_camera_photo(driver)
            WebDriverWait(driver, 10).until(lambda d: d.execute_script("return arguments[0].naturalWidth", photo) > 0)
            width, height = driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]", photo)
            self.assertEqual(width * 4, height * 3)
            self.assertLessEqual(height, 1600)
            self.assertEqual(SERVICE.scalar(f"SELECT FOTO_MD5 = CONVERT(MD5(FOTO) USING ascii) FROM MITARBEITER WHERE MITARBEITER_ID = {person}"), "1")
            self.assertEqual(SERVICE.scalar(f"SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID = {person} "
                                            "AND FELD = 'FOTO'"), "1")
        finally:
            browser.stop(driver)


if __name__ == "__main__":
    unittest.main(verbosity=2)
