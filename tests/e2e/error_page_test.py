"""The error page, read from inside through a WebDriver session: the window shows it for the
address that failed, while its document has an opaque origin of its own, so the shell counts it
as a remote page, without module rights."""

import os
import unittest

from selenium import webdriver
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service

from harness import PROGRAM, ClosedPort, E2ETestCase, ProgramEnvironment


class ErrorPageTest(E2ETestCase):
    def test_error_page_shows_the_address_and_has_no_module_rights(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        address = port.origin + "/app?x=<b>"
        environment = ProgramEnvironment(self.xserver, env={"STARTUP_URL": address, "ORIEL_AUTOMATION": "1"})
        self.addCleanup(environment.close)
        service = Service("WebKitWebDriver", env=environment.env,
                          log_path=os.path.join(environment.home, "driver.log"))
        service.start()
        self.addCleanup(service.stop)
        options = Options()
        options.binary_location = PROGRAM
        options.set_capability("browserName", os.path.basename(PROGRAM))
        driver = webdriver.Remote(command_executor=service.service_url, options=options)
        self.addCleanup(driver.quit)

        # The window gives the address 30 s from its first failed try; a busy machine takes
        # longer to start the window and to make the tries.
        WebDriverWait(driver, 120, poll_frequency=0.5).until(
            lambda d: d.execute_script("return !!document.getElementById('action')"))
        shown = driver.execute_script(
            "return {href: location.href, address: document.getElementById('address').textContent,"
            " action: document.getElementById('action').textContent,"
            " reason: document.getElementById('reason').textContent}")
        expected = address.replace("<", "%3C").replace(">", "%3E")
        self.assertEqual(shown["href"], "about:blank")
        self.assertEqual(shown["address"], expected)
        self.assertEqual(shown["action"], "Retry")
        self.assertIn("nothing listens", shown["reason"])
        call = ("const done = arguments[arguments.length - 1];"
                "window.__ORIEL__.core.invoke(%s, %s).then((v) => done({ok: v}), (e) => done({error: e}));")
        self.assertEqual(driver.execute_async_script(call % ("'plugin:opener|open_url'", "{url: 'https://example.org/'}")),
                         {"error": "Command plugin:opener|open_url not allowed by ACL"})
        self.assertEqual(driver.execute_async_script(call % ("'greet'", "{name: 'error page'}")),
                         {"ok": "Hello, error page! You've been greeted from C++!"})


if __name__ == "__main__":
    unittest.main()
