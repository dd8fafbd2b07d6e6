"""A window in trouble under Wine, as on Linux: a server that comes late, stays down, takes the
request and says nothing, or answers with no page; a page process that ends on the loading page
or on the app's. The program is the product with a schedule of seconds (3 s of quick retries
before the error page, 5 s of patience for a silent server); the stand-in runtime's page has a
network, so that its navigations ask the test's loopback servers as the runtime would, and the
loading page's way on navigates it."""

import json
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import ClosedPort, RawServer, RecordingServer, StallingServer, wait_until  # noqa: E402
from standin_product import OWN, StandInTestCase  # noqa: E402

QUICK = os.environ["PELMARIN_QUICK_SCHEDULE_BIN"]
APP_PAGE = "<!doctype html><title>app</title><p>the app"


class ScenarioTestCase(StandInTestCase):
    def setUp(self):
        super().setUp()
        shutil.copy(QUICK, os.path.join(self.install, "pelmarin.exe"))

    def open(self, address, actions=()):
        return self.start_installed({"STARTUP_URL": address, "PELMARIN_STANDIN_NETWORK": "1",
                                     "PELMARIN_STANDIN_ACTIONS": json.dumps(list(actions))})

    def wait_for(self, predicate, what, timeout=60):
        """The first event that `predicate` holds for, once the stand-in has logged it."""
        return wait_until(lambda: next((e for e in self.events() if predicate(e)), None),
                          timeout, what=what)

    def answer(self, address, failed):
        return self.wait_for(lambda e: e["event"] == "network answer" and e["uri"] == address
                             and (e["failure"] is not None) == failed,
                             f"the network's {'failure' if failed else 'answer'} for {address}")

    def error_page(self, words):
        return self.wait_for(lambda e: e["event"] == "navigate to string" and words in e["html"],
                             f"the error page saying {words!r}")

    def count(self, event, **fields):
        return len([e for e in self.events() if e["event"] == event
                    and all(e.get(k) == v for k, v in fields.items())])


class LateServerTest(ScenarioTestCase):
    def test_a_server_that_comes_late_is_tried_behind_the_loading_page(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        app = port.origin + "/app"
        self.open(app)
        self.answer(app, failed=True)
        # The failed navigation left a blank document; the loading page comes back in its place,
        # and the next tries ask the server without the view.
        self.wait_for(lambda e: e["event"] == "navigate" and e["uri"] == OWN + "/index.html"
                      and self.count("network answer", uri=app) > 0, "the loading page back")
        server = RecordingServer(port=port)
        self.addCleanup(server.close)
        server.page("/app", APP_PAGE)
        self.answer(app, failed=False)
        # Only the navigation that the server then answered was made in the view.
        self.assertEqual(self.count("navigate", uri=app), 1)
        # Grey for the shell's own pages, the engine's white once the app's page is there.
        backgrounds = [e["argb"] for e in self.events() if e["event"] == "background"]
        self.assertEqual(backgrounds[0], [255, 128, 128, 128])
        self.wait_for(lambda e: e["event"] == "background" and e["argb"] == [255, 255, 255, 255],
                      "the engine's white behind the app's page")
        # The engine's own error page is off: its failures come to the window.
        settings = {e["name"]: e["value"] for e in self.events() if e["event"] == "setting"}
        self.assertFalse(settings["IsBuiltInErrorPageEnabled"])

    def test_a_server_that_stays_down_gets_the_error_page_then_the_app(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        app = port.origin + "/app"
        self.open(app)
        shown = self.error_page("nothing listens")
        self.assertIn(app, shown["html"])
        server = RecordingServer(port=port)
        self.addCleanup(server.close)
        server.page("/app", APP_PAGE)
        self.answer(app, failed=False)
        # The tries behind the error page never put a blank page in its place: it was shown
        # once, and never had to be shown again.
        self.assertEqual(self.count("navigate to string"), 1)


class UnansweredTest(ScenarioTestCase):
    def test_a_server_that_says_nothing_gets_the_error_page_and_is_asked_again(self):
        body = APP_PAGE.encode()
        # Says nothing to its first request; answers every later one with the app's page.
        server = StallingServer(b"", b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.addCleanup(server.close)
        app = server.origin + "/app"
        self.open(app)
        self.error_page("took too long")
        self.assertTrue(server.given_up.wait(30), "the silent request was never given up")
        self.answer(app, failed=False)

    def test_an_answer_that_cannot_be_mended_gets_the_error_page_at_once(self):
        cannot = "The page cannot be shown."
        # (case, the server's whole answer to every request)
        cases = [("not_http", b"this is not HTTP\r\n\r\n"),
                 ("redirect_loop", b"HTTP/1.1 302 Found\r\nLocation: /app\r\nContent-Length: 0\r\n\r\n")]
        for label, answer in cases:
            with self.subTest(label):
                server = RawServer(answer)
                self.addCleanup(server.close)
                app = server.origin + "/app"
                program = self.open(app)
                shown = self.error_page(cannot)
                self.assertIn(app, shown["html"])
                program.close()
                os.remove(self.log)


class CrashTest(ScenarioTestCase):
    def test_a_page_process_that_ends_on_the_app_page_brings_the_app_back(self):
        server = RecordingServer()
        self.addCleanup(server.close)
        server.page("/app", APP_PAGE)
        app = server.origin + "/app"
        self.open(app, [{"wait_event": {"answered": app}}, {"process_failed": 1}])
        self.wait_for(lambda e: e["event"] == "navigate" and e["uri"] == app, "the app asked again")
        wait_until(lambda: self.count("network answer", uri=app, failure=None) == 2, 30,
                   what="the app's page again")

    def test_a_page_process_that_ends_on_the_loading_page_starts_its_way_on_again(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        app = port.origin + "/app"
        self.open(app, [{"wait_event": {"failed": app}}, {"process_failed": 1}])
        way_on = "window.location.href = '%s';" % app
        # The loading page again, whose way on runs again in its new life.
        wait_until(lambda: self.count("script", source=way_on) == 2, 30,
                   what="the way on run again")


class UnresponsiveTest(ScenarioTestCase):
    """A page that stops answering is reported again and again; it is never reloaded on a
    report, and once the reports have gone on for the patience (1 s in this build) the user
    decides whether to wait or to reload."""

    QUESTION_WORDS = "Reload"

    def test_the_user_decides_between_waiting_and_reloading(self):
        server = RecordingServer()
        self.addCleanup(server.close)
        server.page("/app", APP_PAGE)
        app = server.origin + "/app"
        program = self.open(app, [{"wait_event": {"answered": app}}, {"hang": 200}])
        # The box is the window's own, titled as the window is.
        question = self.xserver.find_window("Page not responding", timeout=60)
        reports = self.count("reported unresponsive")
        self.assertGreater(reports, 1)
        self.assertEqual(self.count("reload") + self.count("navigate to string"), 0)
        # Waiting (the default) keeps the page; the question comes again after another patience.
        self.xserver.press(question, "Return")
        wait_until(lambda: not self.xserver.windows_titled("Page not responding"), 30,
                   what="the question closed")
        question = self.xserver.find_window("Page not responding", timeout=60)
        self.assertEqual(self.count("reload"), 0)
        self.xserver.press(question, "y")
        self.wait_for(lambda e: e["event"] == "reload", "the page reloaded")
        wait_until(lambda: self.count("network answer", uri=app, failure=None) == 2, 30,
                   what="the app's page again")
        self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main()
