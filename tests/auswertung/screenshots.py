#!/usr/bin/python3
"""Screenshots of schwellwacht-auswertung (used by scripts/demo): the login and the
pages on an office screen (1400 px) and on a phone (390 px), the first two pages of
the printed evidence as the browser prints them (PDF, turned into PNG by pdftoppm), and
for a Verwalter the master data: the list, one person's form, the change protocol and the
preview of an HR import (of a small file made here; nothing is written).

    screenshots.py BASE_URL USER OUTPUT_DIR      (the password comes on standard input)
"""

import base64
import datetime
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

WIDTHS = (1400, 390)


def full_page(driver, path, width):
    # The window grows to the page's height, so the picture shows all of it.
    driver.set_window_size(width, 900)
    time.sleep(0.2)
    height = driver.execute_script("return Math.min(document.documentElement.scrollHeight, 5000)")
    driver.set_window_size(width, max(900, height))
    time.sleep(0.4)
    driver.save_screenshot(path)
    print("  " + path)


def page(driver, base, out, name, path, ready=None):
    for width in WIDTHS:
        driver.set_window_size(width, 900)
        driver.get(base + path)
        if ready:
            WebDriverWait(driver, 10).until(EC.presence_of_element_located(ready))
        suffix = "" if width == WIDTHS[0] else f"-{width}"
        full_page(driver, os.path.join(out, f"{name}{suffix}.png"), width)


def evidence(driver, base, out, path):
    driver.get(base + path)
    pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"])
    with tempfile.TemporaryDirectory(prefix="schwellwacht-nachweis-") as folder:
        name = os.path.join(folder, "nachweis.pdf")
        with open(name, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-png", "-r", "80", "-f", "1", "-l", "2", name, os.path.join(folder, "seite")], check=True)
        for number, png in enumerate(sorted(p for p in os.listdir(folder) if p.endswith(".png")), start=1):
            target = os.path.join(out, f"15-auswertung-nachweis-seite{number}.png")
            os.replace(os.path.join(folder, png), target)
            print("  " + target)


def master_data(driver, base, out):
    page(driver, base, out, "30-auswertung-stammdaten", "/stammdaten", (By.ID, "stammdatenliste"))
    driver.set_window_size(1400, 900)
    driver.get(base + "/stammdaten")
    person = driver.find_element(By.CSS_SELECTOR, "#stammdatenliste a").get_attribute("href")
    page(driver, base, out, "31-auswertung-stammdaten-person", person[len(base):], (By.ID, "person"))
    page(driver, base, out, "32-auswertung-stammdaten-protokoll", "/stammdaten/protokoll")
    page(driver, base, out, "34-auswertung-api-schluessel", "/stammdaten/schluessel", (By.ID, "schluessel"))
    import_preview(driver, base, out)


def import_preview(driver, base, out):
    """The preview of an HR file: the first person of the list with a new first name, two
    new people, and rows the import refuses. Only previewed, never confirmed."""
    driver.set_window_size(1400, 900)
    driver.get(base + "/stammdaten")
    cells = [c.text for c in driver.find_elements(By.CSS_SELECTOR, "#stammdatenliste tbody tr:first-child td:not(.wahl)")]
    surname = cells[0].split(", ")[0]
    rows = ["Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test",
            f"{cells[2]};{surname};Maria-Luise;{cells[3]};{cells[1]};J",
            f"990001;Neumann;Nora;{cells[3]};nneumann;J",
            "990002;=HYPERLINK(\"http://beispiel.invalid\");Otto;;ohyper;N",
            "990003;Quast;Quirin;Gibt es nicht;qquast;J",
            ";Ohne;Nummer;;ohne;J",
            "990004;Roth;Rita;;rroth;vielleicht"]
    with tempfile.TemporaryDirectory(prefix="schwellwacht-import-") as folder:
        name = os.path.join(folder, "personal.csv")
        with open(name, "w", encoding="utf-8") as f:
            f.write("\r\n".join(rows) + "\r\n")
        for width in WIDTHS:
            driver.set_window_size(width, 900)
            driver.get(base + "/stammdaten/import")
            driver.find_element(By.NAME, "datei").send_keys(name)
            driver.find_element(By.CSS_SELECTOR, "#import button[type=submit]").click()
            WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "summe")))
            suffix = "" if width == WIDTHS[0] else f"-{width}"
            full_page(driver, os.path.join(out, f"33-auswertung-hr-import-vorschau{suffix}.png"), width)


def main():
    base, user, out = sys.argv[1], sys.argv[2], sys.argv[3]
    password = sys.stdin.readline().rstrip("\n")
    os.makedirs(out, exist_ok=True)
    driver = browser.start()
    try:
        page(driver, base, out, "10-auswertung-anmelden", "/anmelden")
        browser.login(driver, base, user, password)
        WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
        page(driver, base, out, "11-auswertung-heute", "/", (By.ID, "gesamt"))
        page(driver, base, out, "12-auswertung-messungen", "/messungen?ergebnis=alle")
        # Someone who passed today has a history to show.
        driver.set_window_size(1400, 900)
        driver.get(base + "/")
        person = driver.find_element(By.CSS_SELECTOR, "table.heute tr.bestanden a").get_attribute("href")
        page(driver, base, out, "13-auswertung-mitarbeiter", person[len(base):], (By.CSS_SELECTOR, "#verlauf canvas"))
        page(driver, base, out, "13-auswertung-mitarbeitersuche", "/mitarbeiter")
        page(driver, base, out, "14-auswertung-auswertung", "/auswertung", (By.CSS_SELECTOR, "#plot-gruende canvas"))
        page(driver, base, out, "16-auswertung-stationen", "/stationen")
        today = datetime.date.today()
        evidence(driver, base, out, f"/messungen/druck?von={today - datetime.timedelta(days=13)}&bis={today}")
        driver.get(base + "/")
        if driver.find_elements(By.CSS_SELECTOR, "nav a[href='/stammdaten']"):
            master_data(driver, base, out)
    finally:
        browser.stop(driver)


if __name__ == "__main__":
    main()
