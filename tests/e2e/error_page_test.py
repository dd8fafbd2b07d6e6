"""The error page, read from inside through a WebDriver session: the window shows it for the
address that failed, while its document has an opaque origin of its own, so the shell counts it
as a remote page, without module rights. The program under test keeps a schedule of seconds in
trouble (3 s of quick retries before the error page, 5 s of patience for a silent server); the
shipped schedule is the unit tests'."""

import os
import unittest

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.support.ui import WebDriverWait

from harness import (QUICK_SCHEDULE_PROGRAM, ClosedPort, E2ETestCase, RawServer,
                     StallingServer)


class ErrorPageTest(E2ETestCase):
    def drive(self, address, page_load_strategy=None):
        """A WebDriver session on the program started with `address` as its startup address."""
        driver = self.webdriver_session({"STARTUP_URL": address, "ORIEL_AUTOMATION": "1"},
                                        page_load_strategy, QUICK_SCHEDULE_PROGRAM)
        self.addCleanup(driver.quit)
        return driver

    def error_page(self, driver, timeout):
        """What the error page says, once the window shows it. A look that meets a page as it
        goes (the loading page when the error page replaces it) is tried again."""
        WebDriverWait(driver, timeout, poll_frequency=0.5, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script("return !!document.getElementById('action')"))
        return driver.execute_script(
            "return {href: location.href, address: document.getElementById('address').textContent,"
            " action: document.getElementById('action').textContent,"
            " reason: document.getElementById('reason').textContent}")

    def test_error_page_shows_the_address_and_has_no_module_rights(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        address = port.origin + "/app?x=<b>"
        driver = self.drive(address)
        # The window gives the address 3 s from its first failed try; a busy machine takes
        # longer to start the window and to make the tries.
        shown = self.error_page(driver, 60)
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

    def check_error_page_and_retry(self, driver, address, reason, engine_words):
        """The error page names `address` and says `reason` (and `engine_words`, when given,
        among the details), and its Retry tries the address again (from the loading page, when
        only its script could try it) and comes back to the error page, not to the engine's
        bare text or to the loading page for ever."""
        shown = self.error_page(driver, 60)
        self.assertEqual(shown["address"], address)
        self.assertEqual(shown["reason"], reason)
        self.assertEqual(shown["action"], "Retry")
        if engine_words:
            self.assertIn(engine_words, driver.execute_script(
                "return document.getElementById('detail').textContent"))
        driver.execute_script("window.before_retry = true;"
                              " setTimeout(() => document.getElementById('action').click(), 0)")
        WebDriverWait(driver, 60, poll_frequency=0.5, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script("return !window.before_retry && !!document.getElementById('action')"))
        self.assertEqual(self.error_page(driver, 60)["address"], address)

    def test_address_the_window_cannot_open_gets_the_error_page_and_retry_keeps_it(self):
        no_scheme = ("This address cannot be opened: it does not start with a scheme the window can "
                     "open, such as http:// or https://.")
        not_valid = "This address cannot be opened: it is not a valid web address."
        refused = "This address cannot be opened: the web view refuses to go to it."
        no_page = "The app's address did not answer with a page."
        # (case, startup address, reason, the engine's words): a slip that trying again cannot
        # mend, so no waiting for it.
        cases = [("no_scheme", "localhost:3000", no_scheme, None),
                 ("unknown_scheme", "nosuch://127.0.0.1/app", no_scheme, None),
                 # The engine turns FTP away by itself, with its own bare page.
                 ("ftp", "ftp://127.0.0.1/", no_scheme, None),
                 # The script that sends the loading page on throws, so no load ever starts.
                 ("invalid_address", "http://[::1", not_valid, "Invalid URL"),
                 # The engine will not go to these from the loading page, and starts no load:
                 # a port and a host that web views never connect to, a file, a data address.
                 ("restricted_port", "http://127.0.0.1:1/", refused, "restricted network port"),
                 ("any_address_host", "http://0.0.0.0:3000/", refused, "restricted network host"),
                 ("file", "file://" + os.path.abspath(__file__), refused, "local resource"),
                 ("data", "data:text/html,<p>app", refused, "data URL"),
                 # An address of the window's own that names no page file shows the loading
                 # page's document, whose way on would never run there.
                 ("own_address_naming_no_page", "oriel://localhost/made/up", no_page,
                  "names no page of the app")]
        for label, address, reason, engine_words in cases:
            with self.subTest(label):
                driver = self.drive(address)
                self.check_error_page_and_retry(driver, address, reason, engine_words)
                driver.quit()

    def test_answer_that_holds_no_page_gets_the_error_page_at_once(self):
        no_page = "The app's address did not answer with a page."
        cannot = "The page cannot be shown."
        # (case, the server's whole answer to every request, reason, words of the details): the
        # engine shows nothing of such an answer and just ends the load, or shows its own bare
        # text, so without the error page the window would stay on the loading page or blank.
        cases = [("no_content", b"HTTP/1.1 204 No Content\r\n\r\n", no_page, "status 204"),
                 ("download", b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                  b"Content-Disposition: attachment; filename=app.bin\r\nContent-Length: 3\r\n\r\nabc",
                  no_page, "a file to download (application/octet-stream)"),
                 ("unshown_type", b"HTTP/1.1 200 OK\r\nContent-Type: application/x-unknown\r\n"
                  b"Content-Length: 3\r\n\r\nabc", no_page, "application/x-unknown, which the window"),
                 ("redirect_loop", b"HTTP/1.1 302 Found\r\nLocation: /\r\nContent-Length: 0\r\n\r\n",
                  cannot, "redirections"),
                 # The own origin is never reached this way, and its address is not named.
                 ("redirect_to_own_origin", b"HTTP/1.1 302 Found\r\nLocation: oriel://localhost/\r\n"
                  b"Content-Length: 0\r\n\r\n", cannot, "not HTTP(S)"),
                 ("not_http", b"this is not HTTP\r\n\r\n", cannot, "parse")]
        for label, answer, reason, details in cases:
            with self.subTest(label):
                server = RawServer(answer)
                self.addCleanup(server.close)
                address = server.origin + "/app"
                driver = self.drive(address)
                self.check_error_page_and_retry(driver, address, reason, details)
                driver.quit()

    def test_server_that_takes_the_request_and_sends_no_page_gets_the_error_page_then_the_app(self):
        reason = "The app took too long to answer."
        # (case, what the server sends of its first answer before it falls silent, how long it
        # takes over every later answer): the engine waits for the rest for ever, and the
        # loading page would stay with no word of why. A server slower than the first patience
        # on every request is still waited for long enough the next time.
        cases = [("no_answer", b"", 0),
                 ("start_of_a_page", b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                  b"Content-Length: 1000\r\n\r\n<!doctype html><p>the start", 0),
                 ("every_answer_slower_than_the_first_patience", b"", 7)]
        for label, opening, answer_delay in cases:
            with self.subTest(label):
                page = b"<!doctype html><title>late app</title><p>here"
                server = StallingServer(opening, b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                        b"Content-Length: %d\r\n\r\n" % len(page) + page,
                                        answer_delay)
                self.addCleanup(server.close)
                address = server.origin + "/app"
                # The driver's commands would wait for the load that never ends.
                driver = self.drive(address, page_load_strategy="none")
                # 5 s from the request; a busy machine takes longer to start the window.
                shown = self.error_page(driver, 60)
                self.assertEqual(shown["address"], address)
                self.assertEqual(shown["reason"], reason)
                self.assertIn("No page came from the server within 5 seconds", driver.execute_script(
                    "return document.getElementById('detail').textContent"))
                # The request that waited was given up, not left open beside the next one.
                self.assertTrue(server.given_up.wait(30), "the silent request was never given up")
                # Asked again behind the error page, the server answers this time.
                WebDriverWait(driver, 60 + answer_delay, poll_frequency=0.5, ignored_exceptions=(WebDriverException,)).until(
                    lambda d: d.title == "late app")
                driver.quit()


if __name__ == "__main__":
    unittest.main()
