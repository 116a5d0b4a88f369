#!/usr/bin/python3
"""Screenshots of the four pages of schwellwacht-auswertung (used by scripts/demo).

    screenshots.py BASE_URL USER OUTPUT_DIR      (the password comes on standard input)
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def full_page(driver, path):
    # The window grows to the page's height, so the picture shows all of it.
    height = driver.execute_script("return Math.min(document.documentElement.scrollHeight, 4000)")
    driver.set_window_size(1400, max(900, height))
    time.sleep(0.3)
    driver.save_screenshot(path)
    driver.set_window_size(1400, 1000)
    print("  " + path)


def main():
    base, user, out = sys.argv[1], sys.argv[2], sys.argv[3]
    password = sys.stdin.readline().rstrip("\n")
    os.makedirs(out, exist_ok=True)
    driver = browser.start()
    try:
        driver.get(base + "/anmelden")
        full_page(driver, os.path.join(out, "10-auswertung-anmelden.png"))
        browser.login(driver, base, user, password)
        WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "gesamt")))
        full_page(driver, os.path.join(out, "11-auswertung-heute.png"))
        driver.get(base + "/messungen?ergebnis=alle")
        full_page(driver, os.path.join(out, "12-auswertung-messungen.png"))
        # Someone who passed today has a history to show.
        driver.get(base + "/")
        driver.find_element(By.CSS_SELECTOR, "table.heute tr.bestanden a").click()
        WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.CSS_SELECTOR, "#verlauf canvas")))
        full_page(driver, os.path.join(out, "13-auswertung-mitarbeiter.png"))
        driver.get(base + "/auswertung")
        WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.CSS_SELECTOR, "#plot-gruende canvas")))
        full_page(driver, os.path.join(out, "14-auswertung-auswertung.png"))
    finally:
        browser.stop(driver)


if __name__ == "__main__":
    main()
