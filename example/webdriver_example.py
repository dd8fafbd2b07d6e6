#!/usr/bin/python3
"""Drives Pelmarin's window with WebDriver, as an end-to-end test of a web app would: Debian's
WebKitWebDriver starts the program as its browser, and the session greets through the example
app's form and the bridge.

Needs `webkit2gtk-driver` and `python3-selenium` (scripts/install-deps.sh installs both), a
display, and the example app at STARTUP_URL (default http://127.0.0.1:3000/, where
scripts/run.sh serves it). PELMARIN_BIN names the program (default build/default/host/pelmarin).
"""

import os
import sys

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

program = os.path.abspath(os.environ.get("PELMARIN_BIN", "build/default/host/pelmarin"))
app = os.environ.get("STARTUP_URL", "http://127.0.0.1:3000/")

# The driver passes its environment on to the program: ORIEL_AUTOMATION=1 lets the session
# take control of the window, and STARTUP_URL sends the window to the app.
service = Service("WebKitWebDriver", env={**os.environ, "ORIEL_AUTOMATION": "1", "STARTUP_URL": app})
service.start()
options = Options()
options.binary_location = program
# The session's browser names itself after the program's file.
options.set_capability("browserName", os.path.basename(program))
driver = webdriver.Remote(command_executor=service.service_url, options=options)
try:
    WebDriverWait(driver, 30).until(lambda d: d.title == "Pelmarin example")
    driver.find_element(By.ID, "greet-input").send_keys("WebDriver")
    driver.find_element(By.CSS_SELECTOR, "#greet-form button").click()
    greeting = WebDriverWait(driver, 10).until(
        lambda d: d.find_element(By.ID, "greet-msg").text)
    print(greeting)
    driver.save_screenshot("greeted.png")
    ok = greeting == "Hello, WebDriver! You've been greeted from C++!"
finally:
    driver.quit()
    service.stop()
sys.exit(0 if ok else 1)
