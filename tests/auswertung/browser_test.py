#!/usr/bin/python3
"""The web overview in a real browser: headless Chromium against the service on the
private test database with known data (service.py)."""

import datetime
import glob
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from selenium.common.exceptions import NoAlertPresentException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402
from service import PASSWORD, Service  # noqa: E402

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
                self.assertTrue(DRIVER.current_url.endswith("/anmelden"))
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
