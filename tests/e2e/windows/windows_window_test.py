"""The Windows program under Wine on a private X server: the main window as X sees it, closing
it, the start-up failure without a web engine, one instance per user, the .env file and the
environment, and the
Opener reaching the system's browser. The program is the product with a recording engine in the
engine's slot (recording_engine.cpp); the product itself is started once, to see it stop."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import XServer, wait_until  # noqa: E402
from wine_prefix import WINE, WinePrefix  # noqa: E402

PROGRAM = os.environ["PELMARIN_WIN32_BIN"]
PRODUCT = os.environ["PELMARIN_PRODUCT_BIN"]
TITLE = "Vornhale Pelmarin"

RECORDING_BROWSER = """#!/bin/sh
# Stands in for the desktop's browser: records the address it was handed, byte for byte.
printf '%%s' "$1" > "%s.partial" && mv "%s.partial" "%s"
"""


def windows_path(path):
    """A Unix path as Wine's programs name it: the root of the Unix file system is drive Z."""
    return "Z:" + path.replace("/", "\\")


def read_events(log):
    """The events a Windows program logged, one JSON object a line, so far."""
    try:
        with open(log, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.strip()]
    except FileNotFoundError:
        return []


def recorded_address(record):
    """The address that the recording browser was handed, once it has been started."""
    return wait_until(lambda: os.path.exists(record) and open(record).read(), 30,
                      what="the browser to be started")


class WineProgram:
    """One run of a Windows program under Wine, with a clean environment of its own."""

    def __init__(self, program, prefix, display, cwd, env=None):
        self.directory = tempfile.mkdtemp(prefix="pelmarin-win-")
        self.log = os.path.join(self.directory, "engine.log")
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.environ.get("HOME", self.directory),
            "WINEPREFIX": prefix.path,
            "WINEDEBUG": "-all",
            "DISPLAY": display,
            "PELMARIN_TEST_ENGINE_LOG": windows_path(self.log),
        }
        base.update(env or {})
        self.process = subprocess.Popen([WINE, program], env=base, cwd=cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

    def wait(self, timeout=60):
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise
        return self.process.returncode, err.decode(errors="replace")

    def events(self):
        return read_events(self.log)

    def wait_for_event(self, predicate, what, timeout=30):
        return wait_until(lambda: next((e for e in self.events() if predicate(e)), None),
                          timeout, what=what)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        for pipe in (self.process.stdout, self.process.stderr):
            if pipe:
                pipe.close()
        shutil.rmtree(self.directory, ignore_errors=True)


class WindowsTestCase(unittest.TestCase):
    def setUp(self):
        self.xserver = XServer()
        self.addCleanup(self.xserver.close)
        self.prefix = WinePrefix()
        self.addCleanup(self.prefix.close)
        self.folder = tempfile.mkdtemp(prefix="pelmarin-cwd-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, env=None, cwd=None, program=PROGRAM):
        program = WineProgram(program, self.prefix, self.xserver.name, cwd or self.folder, env)
        self.addCleanup(program.close)
        return program

    def dismiss_fatal_error(self, title="pelmarin"):
        """The message box that tells of a fatal start-up error, titled with the program's name,
        closed as a person would; the program ends only then."""
        box = self.xserver.find_window(title, timeout=60)
        self.xserver.press(box, "Return")

    def close_main_window(self, program):
        window = self.xserver.find_window(TITLE, timeout=60)
        self.xserver.close_like_a_window_manager(window)
        return program.wait()

    def navigations(self, program):
        return [e["source"] for e in program.events() if e["event"] == "script"]

    def record_browser(self):
        """Makes Wine hand web addresses to a script that records what it gets (Wine starts
        the programs listed in its browser setting, the first one first); the path of the
        record."""
        record = os.path.join(self.folder, "browser.record")
        browser = os.path.join(self.folder, "record-browser")
        with open(browser, "w") as file:
            file.write(RECORDING_BROWSER % (record, record, record))
        os.chmod(browser, 0o755)
        self.prefix.run("reg", "add", "HKCU\\Software\\Wine\\WineBrowser", "/v", "Browsers", "/d",
                        browser, "/f", display=self.xserver.name)
        return record


class MainWindowTest(WindowsTestCase):
    def test_window_has_its_settings_and_closing_ends_with_zero(self):
        program = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/"})
        window = self.xserver.find_window(TITLE, timeout=60)

        self.assertEqual(self.xserver.size(window), (600, 700))
        self.assertIn((16, 16), self.xserver.icon_sizes(window))
        self.assertIn((32, 32), self.xserver.icon_sizes(window))
        view = program.wait_for_event(lambda e: e["event"] == "view", "the web view")
        self.assertEqual(view["label"], "main")
        # The bridge with this run's invocation key comes first, then the global scripts and the
        # modules' scripts.
        self.assertTrue(view["bridge_first"])
        self.assertGreaterEqual(view["page_scripts"], 3)
        resize = program.wait_for_event(lambda e: e["event"] == "resize", "the view's size")
        self.assertEqual((resize["width"], resize["height"]), (600, 700))

        self.xserver.close_like_a_window_manager(window)
        code, err = program.wait()
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        self.assertIn({"event": "view closed", "label": "main"}, program.events())

    def test_without_a_web_engine_start_up_fails_with_101(self):
        # Wine has no WebView2 runtime, and no loader sits beside the product.
        program = self.start(program=PRODUCT)
        self.dismiss_fatal_error()
        code, err = program.wait()
        self.assertEqual(code, 101, err)
        self.assertIn("Failed to setup app: the WebView2 runtime is not installed; install the "
                      "WebView2 Runtime (https://go.microsoft.com/fwlink/p/?LinkId=2124703)", err)


class SingleInstanceTest(WindowsTestCase):
    def test_a_second_start_hands_over_to_the_first_and_ends_with_zero(self):
        first = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/"})
        window = self.xserver.find_window(TITLE, timeout=60)
        first.wait_for_event(lambda e: e["event"] == "view", "the first start's web view")

        second = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/"})
        code, err = second.wait(timeout=60)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        self.assertEqual(second.events(), [], "the second start made no web view")
        self.assertEqual(len(self.xserver.windows_titled(TITLE, mapped=True)), 1)
        self.assertIsNone(first.process.poll(), "the first start runs on")

        self.xserver.close_like_a_window_manager(window)
        code, err = first.wait()
        self.assertEqual(code, 0, err)

    def test_a_start_after_the_first_has_closed_opens_its_own_window(self):
        first = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/"})
        window = self.xserver.find_window(TITLE, timeout=60)
        first.wait_for_event(lambda e: e["event"] == "script", "the first start's navigation")
        self.xserver.close_like_a_window_manager(window)
        # The view goes after the window has stepped aside as the instance.
        first.wait_for_event(lambda e: e == {"event": "view closed", "label": "main"},
                             "the first start's view to go")
        second = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/"})
        second.wait_for_event(lambda e: e["event"] == "view", "the second start's own web view")
        # Only the exit: the Wine server that the first start began, which keeps its output
        # open, serves the second now.
        self.assertEqual(first.process.wait(timeout=60), 0)
        self.assertIsNone(second.process.poll(), "the second start runs as the instance")
        code, err = self.close_main_window(second)
        self.assertEqual(code, 0, err)


class StartupAddressTest(WindowsTestCase):
    def test_env_file_in_a_parent_folder_gives_the_startup_address(self):
        with open(os.path.join(self.folder, ".env"), "w", newline="\r\n") as file:
            file.write("# the app's own settings\nSTARTUP_URL=http://127.0.0.1:9/from-file\n")
        deep = os.path.join(self.folder, "app", "deep")
        os.makedirs(deep)
        program = self.start(cwd=deep)
        program.wait_for_event(lambda e: e["event"] == "script", "the startup navigation")
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.navigations(program),
                         ["window.location.href = 'http://127.0.0.1:9/from-file';"])

    def test_an_env_file_that_everyone_may_write_is_passed_over(self):
        # Wine gives a file that others may write on the Linux side an access list that lets
        # Everyone change it.
        with open(os.path.join(self.folder, ".env"), "w") as file:
            file.write("STARTUP_URL=http://127.0.0.1:9/from-own-file\n")
        os.chmod(os.path.join(self.folder, ".env"), 0o644)
        shared = os.path.join(self.folder, "app")
        os.makedirs(os.path.join(shared, "deep"))
        with open(os.path.join(shared, ".env"), "w") as file:
            file.write("STARTUP_URL=http://127.0.0.1:9/from-shared-file\n")
        os.chmod(os.path.join(shared, ".env"), 0o666)
        program = self.start(cwd=os.path.join(shared, "deep"))
        program.wait_for_event(lambda e: e["event"] == "script", "the startup navigation")
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.navigations(program),
                         ["window.location.href = 'http://127.0.0.1:9/from-own-file';"])

    def test_the_environment_wins_over_the_env_file(self):
        with open(os.path.join(self.folder, ".env"), "w") as file:
            file.write("STARTUP_URL=http://127.0.0.1:9/from-file\n")
        program = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/from-environment"})
        program.wait_for_event(lambda e: e["event"] == "script", "the startup navigation")
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.navigations(program),
                         ["window.location.href = 'http://127.0.0.1:9/from-environment';"])

    def test_without_env_file_or_variable_the_default_address(self):
        program = self.start()
        program.wait_for_event(lambda e: e["event"] == "script", "the startup navigation")
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.navigations(program), ["window.location.href = 'http://localhost:3000';"])


class OpenerTest(WindowsTestCase):
    def setUp(self):
        super().setUp()
        self.record = self.record_browser()

    def call(self, calls):
        return self.start(env={"STARTUP_URL": "http://127.0.0.1:9/",
                               "PELMARIN_TEST_ENGINE_CALLS": json.dumps(calls)})

    def test_open_url_reaches_the_browser_with_the_address_unchanged(self):
        address = "https://example.test/path%20x?q=a&b=%C3%A9#frag"
        program = self.call([{"command": "plugin:opener|open_url", "args": {"url": address},
                              "origin": "http://oriel.localhost"}])
        answer = program.wait_for_event(lambda e: e["event"] == "answer", "the Opener's answer")
        self.assertEqual((answer["ok"], answer["payload"]), (True, None))
        self.assertEqual(recorded_address(self.record), address)
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)

    def test_refusals_open_nothing(self):
        calls = [
            # Another origin may not use the Opener.
            {"command": "plugin:opener|open_url", "args": {"url": "https://example.test/"},
             "origin": "http://127.0.0.1:9"},
            # No grant names a program.
            {"command": "plugin:opener|open_url",
             "args": {"url": "https://example.test/", "with": "notepad"},
             "origin": "http://oriel.localhost"},
            {"command": "plugin:opener|open_url", "args": {"url": "HTTPS://example.test/"},
             "origin": "http://oriel.localhost"},
        ]
        program = self.call(calls)
        wait_until(lambda: len([e for e in program.events() if e["event"] == "answer"]) == 3, 30,
                   what="three answers")
        answers = {e["call"]: e for e in program.events() if e["event"] == "answer"}
        self.assertEqual([answers[i]["ok"] for i in range(3)], [False, False, False])
        self.assertEqual(answers[0]["payload"], "Command plugin:opener|open_url not allowed by ACL")
        self.assertEqual(answers[1]["payload"],
                         "Not allowed to open url https://example.test/ with notepad")
        self.assertEqual(answers[2]["payload"], "Not allowed to open url HTTPS://example.test/")
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertFalse(os.path.exists(self.record))


if __name__ == "__main__":
    unittest.main()
