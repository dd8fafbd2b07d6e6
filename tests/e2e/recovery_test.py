"""The window holds up when the web app is late, fails, or its page process dies: the
loading page stays while the app's server is not up yet, a clear error page shows when it
stays down, and a dead page process is replaced by a new one."""

import json
import os
import queue
import re
import signal
import threading
import time
import unittest

from harness import (QUICK_SCHEDULE_PROGRAM, ClosedPort, E2ETestCase, RawSocketServer,
                     RecordingServer, artifact_dir, descendants, loading_page_problems,
                     report_script, wait_for_loading_page, wait_until)

TITLE = "Vornhale Pelmarin"
GREY = (128, 128, 128)


def app_page(origin, label):
    """A page that reports its label, the greeting the bridge answers and history's length."""
    return ("<!doctype html><meta charset=utf-8><body style='background:#fff'>" + report_script(origin) +
            "<script>window.__ORIEL__.core.invoke('greet', {name: %r}).then("
            "(greeting) => report({page: %r, greeting, history: history.length}), "
            "(error) => report({page: %r, error: String(error)}));</script>" % (label, label, label))


def greeting(name):
    return f"Hello, {name}! You've been greeted from C++!"


def web_processes(root):
    """The web content processes below `root` (the engine names them WebKitWebProcess)."""
    return descendants(root, "WebKitWebProces")


def network_processes(root):
    return descendants(root, "WebKitNetworkPr")


def runs_the_extension(pid):
    """Whether web process `pid` has loaded the shell's web-process extension: it runs, and
    is still far from drawing its first page."""
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return "oriel-web-extension" in maps.read()
    except OSError:
        return False


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def is_error_page(image):
    """The error page: the loading page's grey all round, no ring, white text in the middle."""
    w, h = image.width, image.height
    if any(image.pixel(x, y) != GREY for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2))):
        return False
    if not loading_page_problems(image):
        return False
    middle = [image.pixel(x, y) for y in range(h // 2 - 60, h // 2 + 60, 2) for x in range(40, w - 40, 3)]
    return sum(1 for p in middle if min(p) >= 230) > 20


def is_white_page(image):
    """A page all in white, as the test app pages are."""
    w, h = image.width, image.height
    return all(image.pixel(x, y) == (255, 255, 255)
               for x, y in ((1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2), (w // 2, h // 2)))


def wait_for_screen(test, window, looks_right, timeout, what, name):
    """Waits until a capture of `window` passes `looks_right`. On a timeout the test fails,
    naming the last capture, saved as `name`.png among its artifacts."""
    last = {}

    def shown():
        last["image"] = test.xserver.capture(window)
        return looks_right(last["image"])

    try:
        wait_until(shown, timeout=timeout, interval=0.2, what=what)
    except AssertionError:
        test.fail(f"no {what} within {timeout}s: "
                  f"{last['image'].save(os.path.join(artifact_dir(test), name + '.png'))}")


class MisbehavingServer(RawSocketServer):
    """A loopback server that answers its first `bad` page requests with `misbehaviour`
    ("close": the connection ends before any header; "empty500": a 500 without a body;
    "page500": a 500 with a page that reports "explained"), and later ones with the app page.
    Reports POSTed to /report are kept."""

    def __init__(self, misbehaviour, bad):
        self.misbehaviour = misbehaviour
        self.bad = bad
        self.count = 0
        self.reports = queue.Queue()
        super().__init__()

    def serve(self, connection, request):
        head, _, body = request.partition(b"\r\n\r\n")
        method, path = head.split(b" ")[:2]
        if path.startswith(b"/report"):
            length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
            while len(body) < length:
                body += connection.recv(4096)
            self.reports.put(json.loads(body))
            return send_answer(connection, b"204 No Content", b"")
        if path != b"/":
            return send_answer(connection, b"404 Not Found", b"")
        self.count += 1
        if self.count <= self.bad:
            if self.misbehaviour == "close":
                return
            if self.misbehaviour == "empty500":
                return send_answer(connection, b"500 Internal Server Error", b"")
            if self.misbehaviour == "cut":
                # The head and 600 of 50,000 promised bytes, then the connection goes.
                return connection.sendall(
                    b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 50000\r\n"
                    b"\r\n<!doctype html><p>" + b"x" * 600)
            if self.misbehaviour == "chunked_empty":
                # A chunked answer that closes before its first chunk.
                return connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                          b"Transfer-Encoding: chunked\r\n\r\n")
            if self.misbehaviour == "unavailable":
                page = b"<!doctype html><p>502 Bad Gateway: the app is starting"
                return connection.sendall(
                    b"HTTP/1.1 502 Bad Gateway\r\nRetry-After: 1\r\nContent-Type: text/html\r\n"
                    b"Content-Length: " + str(len(page)).encode() + b"\r\nConnection: close\r\n\r\n" +
                    page)
            page = report_script(self.origin) + \
                "<p>explained<script>report({page: 'explained'})</script>"
            return send_answer(connection, b"500 Internal Server Error", page.encode())
        send_answer(connection, b"200 OK", app_page(self.origin, "app").encode())


def send_answer(connection, status, body):
    connection.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Length: " + str(len(body)).encode() +
                       b"\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                       body)


class LateServerTest(E2ETestCase):
    def test_server_started_two_seconds_late_gets_the_window_without_a_user_action(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        program = self.start(env={"STARTUP_URL": port.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        wait_for_loading_page(self, window, "late-waiting")
        time.sleep(2)
        image = self.xserver.capture(window)
        if problems := loading_page_problems(image):
            self.fail(f"not the loading page after 2 s: {problems}, "
                      f"{image.save(os.path.join(artifact_dir(self), 'late-2s.png'))}")
        late = RecordingServer(port=port)
        self.addCleanup(late.close)
        late.page("/app", app_page(late.origin, "app"))
        self.assertEqual(late.next_report(timeout=10),
                         {"page": "app", "greeting": greeting("app"), "history": 2})
        self.assertIsNone(program.process.poll())

    def test_answers_that_say_nothing_are_retried_and_a_page_is_shown_as_it_is(self):
        # (case, what the first three answers are, the page the window ends on, answers asked for)
        cases = [
            ("closed_before_headers", "close", "app", 4),
            ("empty_500", "empty500", "app", 4),
            ("500_with_a_page", "page500", "explained", 1),
        ]
        for label, misbehaviour, shown, asked in cases:
            with self.subTest(label):
                server = MisbehavingServer(misbehaviour, 3)
                self.addCleanup(server.close)
                program = self.start(env={"STARTUP_URL": server.origin + "/"})
                self.assertEqual(server.reports.get(timeout=15)["page"], shown)
                self.assertEqual(server.count, asked)
                program.close()


    def test_a_first_page_broken_or_unavailable_is_asked_for_again_until_the_app_comes(self):
        # (case, the first answer): while nothing of the app has been on screen, a page that
        # broke off or came empty would leave a blank or broken window for good, and a proxy's
        # "not there yet" page would stay; each is asked for again (the program's schedule of
        # seconds: 1 s behind the error page, or what Retry-After says).
        cases = [("cut_off_mid_page", "cut"),
                 ("chunked_closed_before_any_chunk", "chunked_empty"),
                 ("unavailable_with_retry_after", "unavailable")]
        for label, misbehaviour in cases:
            with self.subTest(label):
                server = MisbehavingServer(misbehaviour, 1)
                self.addCleanup(server.close)
                program = self.start(env={"STARTUP_URL": server.origin + "/"},
                                     program=QUICK_SCHEDULE_PROGRAM)
                self.assertEqual(server.reports.get(timeout=30)["page"], "app")
                self.assertEqual(server.count, 2)
                program.close()

    def test_server_that_stays_down_gets_the_error_page_and_the_app_once_it_is_up(self):
        port = ClosedPort()
        self.addCleanup(port.close)
        # The program with a schedule of seconds: the loading page for 3 s of quick retries.
        self.start(env={"STARTUP_URL": port.origin + "/app"}, program=QUICK_SCHEDULE_PROGRAM)
        window = self.xserver.find_window(TITLE)
        started = time.monotonic()
        wait_for_loading_page(self, window, "down-waiting")
        # A busy machine may take a while longer to make the tries and draw the page.
        wait_for_screen(self, window, is_error_page, 60, "error page", "down-error")
        self.assertGreater(time.monotonic() - started, 2.5)
        late = RecordingServer(port=port)
        self.addCleanup(late.close)
        late.page("/app", app_page(late.origin, "app"))
        self.assertEqual(late.next_report(timeout=10)["greeting"], greeting("app"))


class CrashedProcessTest(E2ETestCase):
    def kill_web_process(self, program):
        before = wait_until(lambda: web_processes(program.process.pid), what="a web process")
        kill_all(before)
        return before

    def test_killed_web_process_on_the_app_page_is_replaced_and_the_page_asked_again(self):
        self.web.page("/app", app_page(self.web.origin, "app"))
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        self.assertEqual(self.web.next_report()["greeting"], greeting("app"))
        self.web.requests_so_far()
        killed = self.kill_web_process(program)
        self.assertEqual(self.web.next_report(timeout=15)["greeting"], greeting("app"))
        # Asked again, not restored from the engine's cache: the server may have changed.
        self.assertIn("/app", self.web.requests_so_far())
        alive = web_processes(program.process.pid)
        self.assertTrue(alive and not set(alive) & set(killed), (killed, alive))

    def test_four_kills_in_a_row_show_the_error_page(self):
        self.web.page("/app", app_page(self.web.origin, "app"))
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        self.web.next_report()
        for _ in range(3):
            self.kill_web_process(program)
            self.web.next_report(timeout=15)
        self.kill_web_process(program)
        wait_for_screen(self, window, is_error_page, 30, "error page", "crash-error")
        # The error page stays: no reload loop behind it.
        time.sleep(1)
        self.assertEqual(self.web.requests_so_far().count("/app"), 4)
        self.assertTrue(is_error_page(self.xserver.capture(window)))

    def test_killed_processes_on_the_loading_page_bring_back_the_loading_page_flow(self):
        # (case, the engine processes killed while the loading page waits for the app)
        cases = [("web_process", web_processes), ("network_process", network_processes)]
        for label, which in cases:
            with self.subTest(label):
                port = ClosedPort()
                self.addCleanup(port.close)
                program = self.start(env={"STARTUP_URL": port.origin + "/app"})
                window = self.xserver.find_window(TITLE)
                wait_for_loading_page(self, window, label + "-before")
                killed = wait_until(lambda: which(program.process.pid), what=label)
                kill_all(killed)
                # The frame on screen is the dead process's until a new one draws: the loading
                # page is looked for once the engine has started that new process.
                wait_until(lambda: set(which(program.process.pid)) - set(killed),
                           what="a new " + label.replace("_", " "))
                wait_for_loading_page(self, window, label + "-after", timeout=30)
                late = RecordingServer(port=port)
                self.addCleanup(late.close)
                late.page("/app", app_page(late.origin, "app"))
                self.assertEqual(late.next_report(timeout=10)["greeting"], greeting("app"))
                program.close()
                late.close()

    def test_web_process_killed_before_the_loading_page_is_drawn_still_leads_to_the_app(self):
        # The way to the app waits for the loading page's first frame; the process that was to
        # draw it dies first, and the new one must still take the window on.
        self.web.page("/app", app_page(self.web.origin, "app"))
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        kill_all(wait_until(lambda: [pid for pid in web_processes(program.process.pid) if runs_the_extension(pid)],
                            interval=0.001, what="a web process running the extension"))
        self.assertEqual(self.web.next_report(timeout=30)["greeting"], greeting("app"))
        self.assertIsNone(program.process.poll())


class LostNetworkProcessTest(E2ETestCase):
    def test_network_process_lost_during_the_first_request_is_retried(self):
        server = HeldFirstRequestServer()
        self.addCleanup(server.close)
        program = self.start(env={"STARTUP_URL": server.origin + "/"},
                             program=QUICK_SCHEDULE_PROGRAM)
        self.assertTrue(server.held.wait(30), "the first request never came")
        kill_all(wait_until(lambda: network_processes(program.process.pid),
                            what="a network process"))
        # A new network process asks again, and the app comes.
        self.assertEqual(server.reports.get(timeout=30)["page"], "app")


class HeldFirstRequestServer(MisbehavingServer):
    """Holds its first request without an answer until the other side goes; answers the app's
    page to every later one."""

    def __init__(self):
        self.held = threading.Event()
        super().__init__("hold", 0)

    def serve(self, connection, request):
        if b" / " in request.split(b"\r\n", 1)[0] and not self.held.is_set():
            self.held.set()
            while connection.recv(4096):
                pass
            return
        super().serve(connection, request)


class UnresponsivePageTest(E2ETestCase):
    def test_a_page_that_stops_answering_gets_the_question_and_reload_brings_it_back(self):
        # A script that never returns: the engine finds the page's process unresponsive once it
        # has sent it input that it does not take; after the window's patience (1 s in the
        # program of a schedule of seconds) the user is asked whether to wait or to reload.
        self.web.page("/app", "<!doctype html><body style='background:#fff'>" +
                      report_script(self.web.origin) + """
            <script>
              addEventListener('load', () => {
                report({page: 'app'});
                if (!sessionStorage.getItem('hung')) {
                  sessionStorage.setItem('hung', '1');
                  setTimeout(() => { for (;;) {} }, 200);
                }
              });
            </script>""")
        self.start(env={"STARTUP_URL": self.web.origin + "/app"}, program=QUICK_SCHEDULE_PROGRAM)
        window = self.xserver.find_window(TITLE)
        self.assertEqual(self.web.next_report()["page"], "app")

        def asked():
            # Input that the stuck page cannot take is what tells the engine it does not answer.
            self.xserver.press(window, "a")
            try:
                return self.xserver.find_window("Page not responding", timeout=1)
            except Exception:
                return None

        question = wait_until(asked, timeout=60, interval=0.5, what="the question about the page")
        self.xserver.press(question, "Alt_L", "r")
        # A new process loads the page again, where it does not hang.
        self.assertEqual(self.web.next_report(timeout=30)["page"], "app")


class BackgroundTest(E2ETestCase):
    def test_an_app_page_without_a_background_of_its_own_is_white(self):
        # The window is grey from its start, like the loading page, so that no light frame
        # comes before it; once the app's page commits, the engine's white is its background
        # again, where the page paints none.
        self.web.page("/app", "<!doctype html>" + report_script(self.web.origin) +
                      "<script>addEventListener('load', () => report({page: 'bare'}))</script>")
        self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        self.assertEqual(self.web.next_report()["page"], "bare")
        wait_for_screen(self, window, is_white_page, 30, "the engine's white", "bare-app")


class HistoryTest(E2ETestCase):
    def test_back_from_the_first_app_page_stays_on_the_app(self):
        self.web.page("/app", "<!doctype html><body style='background:#fff'>" + report_script(self.web.origin) + """
            <script>
              addEventListener('load', () => {
                report({phase: 'loaded', history: history.length});
                history.back();
                setTimeout(() => report({phase: 'after back', href: location.href}), 1500);
              });
            </script>""")
        self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        # Two reports, which may arrive in either order.
        seen = {report["phase"]: report for report in (self.web.next_report(), self.web.next_report())}
        self.assertEqual(seen["after back"], {"phase": "after back", "href": self.web.origin + "/app"})
        # What the window shows is the app's white page, not the loading page back again; a
        # busy machine may draw it only a while after the page has run.
        wait_for_screen(self, window, is_white_page, 30, "app page on screen", "back")
        self.assertEqual(self.web.requests_so_far(), ["/app"])


if __name__ == "__main__":
    unittest.main()
