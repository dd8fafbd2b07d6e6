"""Where the window goes after the loading page: the startup address from the environment or
from .env, sent by a script in the loading page, and only once."""

import errno
import json
import os
import shutil
import tempfile
import time
import unittest

from harness import (E2ETestCase, RecordingServer, TEST_PAGES_BUILT, TEST_PAGES_MISSING,
                     artifact_dir, loading_page_problems, needs_program, report_script,
                     wait_for_loading_page, wait_until)

TITLE = "Vornhale Pelmarin"


def reporting_page(origin, script):
    return "<!doctype html><meta charset=utf-8>" + report_script(origin) + "<script>" + script + "</script>"


class StartupNavigationTest(E2ETestCase):
    def test_window_asks_the_server_at_the_startup_address(self):
        self.web.page("/app/start", reporting_page(self.web.origin, "report({href: location.href})"))
        self.start(env={"STARTUP_URL": self.web.origin + "/app/start"})

        self.assertEqual(self.web.wait_for_request("/app/start"), [])
        self.assertEqual(self.web.next_report(), {"href": self.web.origin + "/app/start"})

    def test_address_with_quotes_backslashes_and_line_breaks_arrives_intact(self):
        # Each of these characters ends or breaks the script's string literal unless it is
        # escaped, and then the window never leaves the loading page. What the engine makes of
        # the address (a backslash in the path is a separator, quotes in the query are
        # escaped, line breaks are dropped) is what it also makes of the same text given to
        # its URL parser in the page, which is what "intact" means here.
        address = self.web.origin + "/it's\\here/\u2028\u2029?q='x'\\y\n\r#frag'\\"
        served_path = "/it's/here/%E2%80%A8%E2%80%A9"
        self.web.page(served_path, reporting_page(
            self.web.origin, "report({href: location.href, expected: new URL(%s).href})" % json.dumps(address)))
        self.start(env={"STARTUP_URL": address})

        self.assertEqual(self.web.wait_for_request(served_path + "?q=%27x%27\\y"), [])
        seen = self.web.next_report()
        self.assertEqual(seen["href"], seen["expected"])
        self.assertTrue(seen["href"].endswith("#frag'\\"), seen["href"])

    def test_startup_address_from_dot_env(self):
        # (where .env is, relative to the working directory; STARTUP_URL in the environment;
        #  the path the window must ask for first)
        cases = [
            ("working directory, nothing in the environment", ".", None, "/from-file"),
            ("parent directory, nothing in the environment", "..", None, "/from-file"),
            ("working directory, the environment wins", ".", "/from-environment", "/from-environment"),
        ]
        self.web.page("/from-file", "<p>file")
        self.web.page("/from-environment", "<p>environment")
        for label, where, inherited, expected in cases:
            with self.subTest(label):
                top = tempfile.mkdtemp(prefix="pelmarin-env-")
                self.addCleanup(shutil.rmtree, top, ignore_errors=True)
                cwd = os.path.join(top, "work")
                os.mkdir(cwd)
                with open(os.path.join(cwd, where, ".env"), "w") as env_file:
                    env_file.write(f"# startup address for the test\nSTARTUP_URL={self.web.origin}/from-file\n")
                env = {"STARTUP_URL": self.web.origin + inherited} if inherited else {}
                program = self.start(env=env, cwd=cwd)
                self.assertEqual(self.web.wait_for_request(expected), [])
                program.close()

    @needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
    def test_relative_address_resolves_against_the_loading_page(self):
        self.start(env={"STARTUP_URL": f"e2e/probe.html?port={self.web.port}"}, test_pages=True)
        seen = self.web.next_report()
        self.assertEqual(seen, {"href": f"oriel://localhost/e2e/probe.html?port={self.web.port}",
                                "bridge": "object"})

    def test_empty_address_keeps_the_loading_page(self):
        # The empty literal sends the loading page to its own address; a substituted default
        # would leave it for plain HTTP on port 3000, where either a server of ours answers
        # or the engine shows its error page. Nothing announces that a navigation did not
        # happen, so the test looks again after a while.
        watchers = port_3000_servers()
        for watcher in watchers:
            self.addCleanup(watcher.close)
        self.start(env={"STARTUP_URL": ""})
        window = self.xserver.find_window(TITLE)
        wait_for_loading_page(self, window, "empty-first")
        time.sleep(2)
        image = self.xserver.capture(window)
        problems = loading_page_problems(image)
        if problems:
            path = image.save(os.path.join(artifact_dir(self), "empty-later.png"))
            self.fail(f"the loading page went away ({path}): {problems}")
        for watcher in watchers:
            self.assertEqual(watcher.requests_so_far(), [], "the window went to the default address")

    def test_reloads_and_later_navigations_do_not_run_the_startup_script_again(self):
        # The start page reloads itself once and then goes on to a second page, which reports
        # half a second after it has loaded. Had the startup script run again on any of these
        # loads, the window would have been sent back to the start page.
        self.web.page("/start", reporting_page(self.web.origin, """
            if (!sessionStorage.getItem('reloaded')) {
              sessionStorage.setItem('reloaded', '1');
              location.reload();
            } else {
              location.href = '/second';
            }"""))
        self.web.page("/second", reporting_page(self.web.origin, """
            addEventListener('load', () => setTimeout(() => report({href: location.href}), 500));"""))
        self.start(env={"STARTUP_URL": self.web.origin + "/start"})

        self.assertEqual(self.web.next_report(), {"href": self.web.origin + "/second"})
        self.assertEqual(self.web.requests_so_far(), ["/start", "/start", "/second"])

    def test_page_that_goes_to_an_own_address_comes_back_to_the_app(self):
        # (case, where the app's page sends the window): the page files answer every address
        # of theirs that names no file with the loading page's document, which would stay there,
        # blank and without its way on, for ever; a remote page could park the window there.
        # The loading page's own address shows it with its way on, which has to run again.
        cases = [("the_loading_page_itself", "oriel://localhost/index.html"),
                 ("made_up_path", "oriel://localhost/made/up.html"),
                 ("origin_alone", "oriel://localhost/"),
                 ("other_host", "oriel://elsewhere/x")]
        for label, target in cases:
            with self.subTest(label):
                path = "/app-" + label
                self.web.page(path, reporting_page(self.web.origin, """
                    const went = sessionStorage.getItem('went');
                    report({went}).then(() => {
                      if (!went) { sessionStorage.setItem('went', '1'); location.href = %s; }
                    });""" % json.dumps(target)))
                program = self.start(env={"STARTUP_URL": self.web.origin + path})
                self.assertEqual(self.web.next_report(), {"went": None})
                self.assertEqual(self.web.next_report(), {"went": "1"})
                program.close()


class DefaultAddressTest(E2ETestCase):
    def test_without_an_address_the_window_goes_to_port_3000(self):
        watchers = port_3000_servers()
        if not watchers:
            self.skipTest("port 3000 of the loopback host is taken by another program")
        for watcher in watchers:
            self.addCleanup(watcher.close)
            watcher.page("/", "<p>default")
        self.start()

        def asked():
            return [path for watcher in watchers for path in watcher.requests_so_far()]

        self.assertEqual(wait_until(asked, what="a GET on port 3000"), ["/"])


def port_3000_servers():
    """Recording servers on port 3000 of both loopback addresses that localhost may name (the
    IPv6 one only where the system has it). Empty when another program holds the port."""
    servers = []
    for host in ("127.0.0.1", "::1"):
        try:
            servers.append(RecordingServer(host=host, port=3000))
        except OSError as error:
            if error.errno == errno.EADDRINUSE:
                for server in servers:
                    server.close()
                return []
    return servers


if __name__ == "__main__":
    unittest.main()
