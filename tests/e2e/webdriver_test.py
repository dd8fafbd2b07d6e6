"""WebDriver automation: a W3C session of Debian's WebKitWebDriver, with the program as its
browser, drives the real `main` window, bridge and all; without ORIEL_AUTOMATION=1 no session
takes control of the program."""

import os
import queue
import struct
import subprocess
import threading
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness import PROGRAM, SOURCE_DIR, E2ETestCase, ProgramEnvironment, report_script, wait_until

TITLE = "Vornhale Pelmarin"
EXAMPLE = os.path.join(SOURCE_DIR, "example")
GREETING = "Hello, WebDriver! You've been greeted from C++!"


def png_size(data):
    assert data.startswith(b"\x89PNG\r\n\x1a\n"), data[:8]
    return struct.unpack(">II", data[16:24])


class WebDriverTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        with open(os.path.join(EXAMPLE, "index.html"), encoding="utf-8") as file:
            self.web.page("/", file.read())
        self.web.page("/second", "<!doctype html><title>second page</title><p id=p>second</p>")

    def driver(self, automation=True):
        """A WebKitWebDriver service whose browser is the program, started with the environment
        the tests give the program, and a session on it."""
        env = {"STARTUP_URL": self.web.origin + "/"}
        if automation:
            env["ORIEL_AUTOMATION"] = "1"
        return self.webdriver_session(env)

    def test_session_drives_the_main_window_through_the_example_app(self):
        driver = self.driver()
        quit_driver = self.addCleanup(driver.quit) or driver.quit
        WebDriverWait(driver, 30).until(lambda d: d.title == "Pelmarin example")
        # The session drives the one window the program opened, not a window of its own.
        window = self.xserver.find_window(TITLE)
        self.assertEqual(len(self.xserver.windows_titled(TITLE)), 1)
        self.assertEqual(driver.execute_script("return typeof window.__ORIEL__.core.invoke"), "function")

        driver.find_element(By.ID, "greet-input").send_keys("WebDriver")
        driver.find_element(By.CSS_SELECTOR, "#greet-form button").click()
        message = WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "greet-msg").text)
        self.assertEqual(message, GREETING)
        self.assertEqual(driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "window.__ORIEL__.core.invoke('greet', {name: 'script'}).then(done, done);"),
            "Hello, script! You've been greeted from C++!")

        self.assertEqual(png_size(driver.get_screenshot_as_png()), self.xserver.size(window))

        driver.get(self.web.origin + "/second")
        self.assertEqual(driver.title, "second page")
        self.assertEqual(driver.find_element(By.ID, "p").text, "second")

        quit_driver()
        wait_until(lambda: not self.xserver.windows_titled(TITLE, mapped=True),
                   timeout=30, what="the window to close with the session")

    def test_without_the_variable_no_session_takes_control(self):
        # The driver starts the program with the inspector's variable; without
        # ORIEL_AUTOMATION=1 the program takes it away before the engine starts, so the driver
        # never reaches the window (it waits until the test stops it), and the window runs as an
        # ordinary one.
        self.web.page("/", "<!doctype html>%s<script>report({webdriver: navigator.webdriver})</script>"
                      % report_script(self.web.origin))
        sessions = queue.Queue()

        def start_session():
            try:
                sessions.put(self.driver(automation=False))
            except Exception as error:  # the driver, stopped with the test
                sessions.put(error)

        threading.Thread(target=start_session, daemon=True).start()
        self.assertEqual(self.web.next_report(), {"webdriver": False})
        self.assertTrue(sessions.empty(), "a session took control")

    def test_the_readme_example_greets(self):
        environment = ProgramEnvironment(self.xserver, env={
            "STARTUP_URL": self.web.origin + "/", "PELMARIN_BIN": PROGRAM})
        self.addCleanup(environment.close)
        result = subprocess.run(["/usr/bin/python3", os.path.join(EXAMPLE, "webdriver_example.py")],
                                env=environment.env, cwd=environment.home, capture_output=True,
                                text=True, timeout=120)
        self.assertEqual((result.returncode, result.stdout.strip()), (0, GREETING), result.stderr)
        with open(os.path.join(environment.home, "greeted.png"), "rb") as file:
            self.assertEqual(png_size(file.read()), (600, 700))


class AutomationOffTest(E2ETestCase):
    def test_an_ordinary_run_is_not_controlled_by_automation(self):
        for env in ({}, {"ORIEL_AUTOMATION": "0"}, {"ORIEL_AUTOMATION": "yes"}):
            with self.subTest(env=env):
                self.web.page("/", "<!doctype html>%s<script>report({webdriver: navigator.webdriver})</script>"
                              % report_script(self.web.origin))
                program = self.start(env={"STARTUP_URL": self.web.origin + "/", **env})
                self.assertEqual(self.web.next_report(), {"webdriver": False})
                program.close()


if __name__ == "__main__":
    unittest.main()
