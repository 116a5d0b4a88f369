#!/usr/bin/python3
"""Master data end to end: a Verwalter adds a person in Chromium and takes the photo with
the browser's (fake) camera; the real station under Xvfb shows that person with that photo
on its next reload, measures them with the simulated tester, and shows a name made of
markup as its letters. Two browsers edit one person: the second save is refused."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import stammdaten_test as web  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402
from service import PASSWORD, VERWALTER, Service  # noqa: E402

SERVICE = None
STATION = None
START_DEPARTMENT = "SMD / AOI"
# The station's design size: on a screen of exactly this size nothing is scaled, so the
# slots are where the layout puts them.
SCREEN = (1920, 1093)
GRID_TOP = 95
IMAGE = [(35 + 235 * c, GRID_TOP + 20, 180, 225) for c in range(7)]
LABEL = [(35 + 235 * c, GRID_TOP + 260, 208, 25) for c in range(7)]
FIRST_DEPARTMENT_BUTTON = (143 + 125, 1093 - 116 + 22 + 35)


def wait_until(condition, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def displays():
    """X displays to try: SCHWELLWACHT_TEST_DISPLAYS ("95-96"), else a free one of a wide range."""
    given = os.environ.get("SCHWELLWACHT_TEST_DISPLAYS")
    if given:
        first, _, last = given.partition("-")
        return list(range(int(first), int(last or first) + 1))
    return random.sample(range(400, 500), 20)


class Station:
    """The real station binary on its own Xvfb, with the simulated tester on a pseudo-terminal."""

    def __init__(self, service, name=None):
        self.service = service
        self.name = name  # the station's name in ESD_STATIONEN; None: the settings writer's default
        self.work = tempfile.mkdtemp(prefix="schwellwacht-station-")
        self.user = f"st_{os.getpid()}_{name or ''}"[:32]
        self.password = "station-" + os.urandom(6).hex()
        service.sql(f"CREATE USER '{self.user}'@'127.0.0.1' IDENTIFIED BY '{self.password}';")
        service.sql(service.schema_tool("grants", "station", "127.0.0.1", self.user))
        self.xvfb = self.process = self.tester = None
        self.logs = []
        # Where the station connects (a proxy in front of the server), and more options of
        # the settings writer (its TLS).
        self.port = service.env["DB_PORT"]
        self.settings_options = []

    def start(self):
        self.display = self.start_xvfb()
        binary = os.path.join(self.work, "Schwellwacht")
        shutil.copy2(os.path.join(self.service.bin, "Schwellwacht"), binary)
        link = os.path.join(self.work, "testgeraet")
        self.logs = [open(os.path.join(self.work, name), "w") for name in ("testgeraet.log", "station.log")]
        self.tester = subprocess.Popen([os.path.join(self.service.bin, "schwellwacht-testgeraet"), "--link", link, "--bleiben"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.logs[0], text=True)
        self.device = self.tester.stdout.readline().strip()
        subprocess.run([os.path.join(self.service.bin, "schwellwacht-einstellungen"), "--password-stdin", "--user", self.user,
                        "--host", "127.0.0.1", "--port", str(self.port), "--database", self.service.db, "--com", "1",
                        "--device", link, "--output", os.path.join(self.work, "Einstellungen.ini"),
                        *(["--station", self.name] if self.name else [])] + self.settings_options,
                       input=self.password + "\n", text=True, check=True, stdout=subprocess.DEVNULL)
        self.log_path = os.path.join(self.work, "daten", "Teststation Personenerdung", "Schwellwacht.log")
        self.process = subprocess.Popen([binary], env=self.env(), cwd=self.work, stdout=self.logs[1], stderr=subprocess.STDOUT)
        if not wait_until(lambda: "Fotoraster vollständig" in self.log() or self.process.poll() is not None, 60):
            raise RuntimeError("Die Station zeigt kein Fotoraster:\n" + self.log())
        if self.process.poll() is not None:
            raise RuntimeError("Die Station endete beim Start:\n" + open(os.path.join(self.work, "station.log")).read())
        self.touched = time.monotonic()

    def start_xvfb(self):
        for number in displays():
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Ours only if our server is still alive once the socket is there.
            if wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10) and \
                    not wait_until(lambda: self.xvfb.poll() is not None, 1):
                return f":{number}"
            if self.xvfb.poll() is None:
                self.xvfb.kill()
                self.xvfb.wait()
        raise RuntimeError("Kein freies Display für Xvfb")

    def env(self):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "XDG_DATA_HOME": os.path.join(self.work, "daten"),
                    "XDG_CACHE_HOME": os.path.join(self.work, "cache"), "XDG_CONFIG_HOME": os.path.join(self.work, "config")})
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env(), check=True, timeout=30)
        self.touched = time.monotonic()

    def show_grid(self):
        """After 30 idle seconds the station shows its welcome page; the start department's button brings the grid back."""
        if time.monotonic() - self.touched > 20:
            self.click(*FIRST_DEPARTMENT_BUTTON)
            time.sleep(1)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=30)
        return path

    def port_open(self):
        """Whether the station holds the tester's line open: a measurement is waiting."""
        folder = f"/proc/{self.process.pid}/fd"
        for fd in os.listdir(folder):
            try:
                if os.readlink(os.path.join(folder, fd)) == self.device:
                    return True
            except OSError:
                pass
        return False

    def send(self, *commands):
        for command in commands:
            self.tester.stdin.write(command + "\n")
        self.tester.stdin.flush()

    def stop(self):
        for process in (self.process, self.tester, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for stream in [*self.logs, *(s for s in (self.tester.stdin, self.tester.stdout) if self.tester)]:
            stream.close()
        self.service.sql(f"DROP USER IF EXISTS '{self.user}'@'127.0.0.1';")
        shutil.rmtree(self.work, ignore_errors=True)


def region(shot, box, out):
    x, y, w, h = box
    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out], check=True)
    return out


def difference(a, b):
    """Root mean square difference of two pictures of one size, 0 (same) .. 1."""
    result = subprocess.run(["compare", "-metric", "RMSE", a, b, "null:"], capture_output=True, text=True)
    return float(re.search(r"\(([0-9.e-]+)\)", result.stderr).group(1))


def ink_at_right(picture, width):
    """The spread of brightness in the right-most columns of a label: text there or not."""
    out = subprocess.run(["convert", picture, "-gravity", "East", "-crop", f"{width}x+0+0", "+repage", "-colorspace", "Gray",
                          "-format", "%[fx:standard_deviation]", "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


def setUpModule():
    global SERVICE, STATION
    SERVICE = Service("stationbrowser").start()
    web.SERVICE = SERVICE
    SERVICE.sql(f"INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG, INAKTIV) VALUES (5, '{START_DEPARTMENT}', 'N');",
                SERVICE.db)
    # Someone at the door already (the station notes a complete grid only when it shows somebody); last by name.
    SERVICE.sql("INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, NACHNAME, VORNAME, MITARBEITER) VALUES (20, 'Zander', 'Zoe', 'J'); "
                "INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, INAKTIV, "
                "ESD_MESSUNG) VALUES (20, 20, 5, 'zander', '2020', 'N', 'J');", SERVICE.db)
    SERVICE.sql("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) "
                "VALUES ('MITARBEITER', 'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja');", SERVICE.db)
    STATION = Station(SERVICE)
    try:
        STATION.start()
    except Exception:
        STATION.stop()
        SERVICE.stop()
        raise


def tearDownModule():
    try:
        STATION.stop()
    finally:
        SERVICE.stop()


class StationTest(unittest.TestCase):
    def test_a_person_added_in_the_browser_is_shown_with_the_photo_and_measured_at_the_station(self):
        # SCHWELLWACHT_TEST_SHOTS=DIR keeps the station's screenshots there.
        folder = os.environ.get("SCHWELLWACHT_TEST_SHOTS") or tempfile.mkdtemp(prefix="schwellwacht-shots-")
        os.makedirs(folder, exist_ok=True)
        if not os.environ.get("SCHWELLWACHT_TEST_SHOTS"):
            self.addCleanup(shutil.rmtree, folder, True)
        # A name made of markup, added as a person at the same door, beside the one from the camera.
        hostile = web.new_person(web.Browser(VERWALTER), nachname="<script>alert(1)</script>", vorname="\"O'Hara\" 😀",
                                 loginname="feind", abteilung="5")

        driver = browser.start(flags=("--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"))
        try:
            browser.login(driver, SERVICE.base, VERWALTER, PASSWORD)
            WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
            driver.get(SERVICE.base + "/stammdaten/person")
            driver.find_element(By.NAME, "nachname").send_keys("Kamerafrau")
            driver.find_element(By.NAME, "vorname").send_keys("Klara")
            driver.find_element(By.NAME, "loginname").send_keys("kkamera")
            Select(driver.find_element(By.NAME, "abteilung")).select_by_visible_text(START_DEPARTMENT)
            driver.find_element(By.CSS_SELECTOR, "#person button[type=submit]").click()
            WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "fotoformular")))
            person = int(re.search(r"id=(\d+)", driver.current_url).group(1))
            browser.take_camera_photo(driver)
        finally:
            browser.stop(driver)
        stored = os.path.join(folder, "gespeichert.jpg")
        with open(stored, "wb") as f:
            f.write(web.stored_photo(person))
        # The station stretches the photo over its slot.
        expected = os.path.join(folder, "erwartet.png")
        subprocess.run(["convert", stored, "-resize", f"{IMAGE[0][2]}x{IMAGE[0][3]}!", expected], check=True)

        # Its next reload (every five seconds) shows both; by name: "<script>…" before "Kamerafrau".
        def photo_slot():
            STATION.show_grid()
            shot = STATION.screenshot(os.path.join(folder, "station.png"))
            for slot in (0, 1):
                if difference(region(shot, IMAGE[slot], os.path.join(folder, f"slot{slot}.png")), expected) < 0.08:
                    return slot
            return None
        self.assertTrue(wait_until(lambda: photo_slot() is not None, 30, 1), STATION.log()[-2000:])
        slot = photo_slot()
        shot = os.path.join(folder, "station.png")
        self.assertEqual(slot, 1)
        # The other photo slot shows the placeholder, not this photo.
        self.assertGreater(difference(region(shot, IMAGE[0], os.path.join(folder, "slot0.png")), expected), 0.08)
        # The markup name is laid out as its letters: far wider than its label, so text reaches the label's right end
        # (as markup, "<script>…</script>" would vanish and the rest would end half way).
        self.assertGreater(ink_at_right(region(shot, LABEL[0], os.path.join(folder, "name0.png")), 30), 0.05)

        # A tap on the photo opens the measurement; the tester's pass is stored under this person.
        x, y, w, h = IMAGE[slot]
        STATION.click(x + w // 2, y + h // 2)
        self.assertTrue(wait_until(STATION.port_open, 15), STATION.log()[-2000:])
        STATION.screenshot(os.path.join(folder, "messung.png"))
        STATION.send("links 1.0E6", "warte 200", "rechts 1.1E6", "warte 200", "armband 9.0E5", "warte 200", "ok")
        self.assertTrue(wait_until(lambda: SERVICE.scalar(f"SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = {person} "
                                                          "AND MESSWERTE_OK = 'J'") == "1", 20), STATION.log()[-2000:])
        self.assertEqual(SERVICE.scalar(f"SELECT NAME FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = {person}"), "kkamera")
        self.assertEqual(SERVICE.scalar(f"SELECT DATE(DATUM_ESD_MESSUNG) = CURDATE() FROM MITARBEITER WHERE MITARBEITER_ID = {person}"),
                         "1")
        self.assertNotEqual(hostile, person)


class TwoBrowsersTest(unittest.TestCase):
    def test_the_second_of_two_browsers_editing_one_person_is_refused(self):
        first = browser.start()
        second = browser.start()
        try:
            for driver in (first, second):
                browser.login(driver, SERVICE.base, VERWALTER, PASSWORD)
                WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
                driver.get(SERVICE.base + "/stammdaten/person?id=8")
            for driver, name in ((first, "Erster"), (second, "Zweiter")):
                field = driver.find_element(By.NAME, "vorname")
                field.clear()
                field.send_keys(name)
            first.find_element(By.CSS_SELECTOR, "#person button[type=submit]").click()
            WebDriverWait(first, 10).until(lambda d: "Gespeichert." in d.page_source)
            second.find_element(By.CSS_SELECTOR, "#person button[type=submit]").click()
            WebDriverWait(second, 10).until(lambda d: "inzwischen geändert" in d.page_source)
            self.assertIn(VERWALTER, second.find_element(By.CSS_SELECTOR, ".fehler").text)
            # What the second one typed is still in the form, so nothing is lost.
            self.assertEqual(second.find_element(By.NAME, "vorname").get_attribute("value"), "Zweiter")
            self.assertEqual(SERVICE.scalar("SELECT VORNAME FROM KONTAKTDATEN WHERE KONTAKTDATEN_ID = 8"), "Erster")
        finally:
            browser.stop(first)
            browser.stop(second)


if __name__ == "__main__":
    unittest.main(verbosity=2)
