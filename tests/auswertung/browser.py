"""Headless Chromium through Debian's chromedriver, the way the tests and the demo's
screenshot walk use it."""

import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def find_chromedriver():
    for path in (shutil.which("chromedriver"), "/usr/bin/chromedriver"):
        if path and os.path.exists(path):
            return path
    raise RuntimeError("chromedriver fehlt (Debian-Paket chromium-driver)")


def start(download_dir=None, width=1400, height=1000, flags=(), page_load_strategy=None):
    """A fresh browser with its own profile; the caller quits it. `flags`: more of Chromium's
    switches (the fake camera, for instance). page_load_strategy "none": commands do not wait
    for a page that is loading (to watch a page while its form's answer is on its way)."""
    profile = tempfile.mkdtemp(prefix="schwellwacht-chromium-")
    options = webdriver.ChromeOptions()
    if page_load_strategy:
        options.page_load_strategy = page_load_strategy
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}", f"--window-size={width},{height}",
                 "--lang=de-DE", *flags):
        options.add_argument(flag)
    if os.path.exists("/usr/bin/chromium"):
        options.binary_location = "/usr/bin/chromium"
    if download_dir:
        options.add_experimental_option("prefs", {
            "download.default_directory": download_dir,
            "download.prompt_for_download": False,
            "safebrowsing.enabled": False,
        })
    driver = webdriver.Chrome(service=Service(find_chromedriver()), options=options)
    driver.set_page_load_timeout(30)
    driver._schwellwacht_profile = profile
    return driver


def stop(driver):
    profile = getattr(driver, "_schwellwacht_profile", None)
    try:
        driver.quit()
    finally:
        if profile:
            shutil.rmtree(profile, ignore_errors=True)


def login(driver, base_url, user, password):
    from selenium.webdriver.common.by import By
    driver.get(base_url + "/anmelden")
    driver.find_element(By.NAME, "name").send_keys(user)
    driver.find_element(By.NAME, "passwort").send_keys(password)
    submit = driver.find_element(By.CSS_SELECTOR, "form button[type=submit]")
    submit.click()
    # The answer must have arrived (and set its cookie) before the caller navigates on;
    # a get() right after the click can cancel the login's POST. While the page changes,
    # Chromium may answer a look at the old button with an inspector error: look again.
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(driver, 10, ignored_exceptions=(WebDriverException,)).until(EC.staleness_of(submit))


def take_camera_photo(driver):
    """On a person's page: switches the camera on, takes the photo and saves it (Chromium
    started with the fake camera); returns the saved photo's element."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(driver, 10).until(EC.visibility_of_element_located((By.ID, "kamera-an"))).click()
    WebDriverWait(driver, 10).until(lambda d: d.execute_script("return document.getElementById('video').videoWidth") > 0)
    driver.find_element(By.ID, "aufnehmen").click()
    WebDriverWait(driver, 10).until(
        lambda d: d.execute_script("return document.getElementById('fotoformular').dataset.aufgenommen") == "1")
    driver.find_element(By.CSS_SELECTOR, "#fotoformular button[type=submit]").click()
    return WebDriverWait(driver, 10).until(EC.presence_of_element_located((By.ID, "foto-jetzt")))
