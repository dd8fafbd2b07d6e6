"""The Opener from pages in the real engine: addresses, files and folders handed to the
desktop's default handler through GIO, a file manager asked over a private session bus, the
page API, and link interception on local and remote pages.

Each test gets a private desktop: a HOME whose default handler (a .desktop file made the
default in mimeapps.list) records what it is asked to open, a private dbus-daemon, and,
where a test asks for it, a stand-in file manager that records ShowItems."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest
import urllib.parse

from harness import (PROGRAM, SOURCE_DIR, TEST_PAGES_PROGRAM, RecordingServer, SessionBus, XServer,
                     needs_program, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "fixtures", "pages")
FAKE_FILE_MANAGER = os.path.join(SOURCE_DIR, "tests", "unit", "opener", "fake_file_manager.py")
SYSTEM_PYTHON = "/usr/bin/python3"

# The program with the test pages under /e2e/ of the application's own origin.
PAGES_PROGRAM = TEST_PAGES_PROGRAM


def opener_page_built():
    """Whether the test pages that the build adds include the opener's page."""
    try:
        with open(os.path.join(PAGES, "pages.cmake"), encoding="utf-8") as listing:
            listed = "e2e/opener.html" in listing.read()
    except OSError:
        listed = False
    return listed and bool(PAGES_PROGRAM) and os.path.exists(PAGES_PROGRAM)


def local_pages_built():
    return bool(PAGES_PROGRAM) and os.path.exists(PAGES_PROGRAM)


NO_OPENER_PAGE = "the test-page build does not include tests/e2e/fixtures/pages/e2e/opener.html"
NO_LOCAL_PAGES = "no program with the test pages of the application's own origin was built"

HANDLED_TYPES = ["x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto",
                 "x-scheme-handler/tel", "inode/directory", "text/plain"]


def refused(command):
    return "Command " + command + " not allowed by ACL"


def resolved_null():
    return {"state": "resolved", "type": "object", "value": None}


def rejected(text):
    return {"state": "rejected", "type": "string", "value": text}


class PrivateDesktop:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="pelmarin-opener-e2e-")
        self.home = os.path.join(self.root, "home")
        self.opened_record = os.path.join(self.root, "opened")
        self.shown_record = os.path.join(self.root, "shown")
        for folder in ("home", "bin", "data/applications", "config", "cache", "config-dirs"):
            os.makedirs(os.path.join(self.root, folder))
        recorder = os.path.join(self.root, "bin", "record-opened")
        # One line with the number of arguments, then one line each. The script only expands
        # "$@"; it never evaluates what it is given.
        with open(recorder, "w", encoding="utf-8") as script:
            script.write("#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" >> '%s'\n" % self.opened_record)
        os.chmod(recorder, 0o755)
        with open(os.path.join(self.root, "data/applications/pelmarin-recorder.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                        "Exec=%s %%u\nMimeType=%s;\n" % (recorder, ";".join(HANDLED_TYPES)))
        with open(os.path.join(self.root, "config/mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\n" +
                           "".join("%s=pelmarin-recorder.desktop\n" % t for t in HANDLED_TYPES))
        self.bus = SessionBus(self.root)
        self.address = self.bus.address
        if not self.address:
            raise RuntimeError("the private session bus did not start")
        self.file_manager = None

    def environment(self):
        return {
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_CONFIG_DIRS": os.path.join(self.root, "config-dirs"),
            # The system's MIME database tells text files by their name.
            "XDG_DATA_DIRS": os.path.join(self.root, "data") + ":/usr/share",
            "GIO_USE_VFS": "local",
            "DBUS_SESSION_BUS_ADDRESS": self.address,
        }

    def start_file_manager(self):
        self.file_manager = subprocess.Popen(
            [SYSTEM_PYTHON, FAKE_FILE_MANAGER, self.shown_record],
            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.file_manager.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in file manager did not start")

    @staticmethod
    def _lines(path):
        try:
            with open(path, encoding="utf-8") as record:
                return record.read().splitlines()
        except FileNotFoundError:
            return []

    def opened(self, count):
        """The targets that the default handler was asked to open, once there are `count`."""
        def enough():
            lines = self._lines(self.opened_record)
            targets, i = [], 0
            while i < len(lines):
                n = int(lines[i])
                targets.append(lines[i + 1:i + 1 + n] if n != 1 else lines[i + 1])
                i += 1 + n
            return targets if len(targets) >= count else None
        return wait_until(enough, timeout=30, what=f"{count} openings by the default handler")

    def opened_now(self):
        return self._lines(self.opened_record)

    def shown(self, count):
        return wait_until(lambda: (lambda calls: calls if len(calls) >= count else None)(
            [json.loads(line) for line in self._lines(self.shown_record)]),
            timeout=30, what=f"{count} ShowItems calls")

    def shown_now(self):
        return [json.loads(line) for line in self._lines(self.shown_record)]

    def close(self):
        self.bus.close()
        process = self.file_manager
        if process and process.poll() is None:
            process.terminate()
            process.wait(timeout=10)
        if process and process.stdout:
            process.stdout.close()
        shutil.rmtree(self.root, ignore_errors=True)


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


def names_file(text, path):
    """GIO hands a local file to a handler either as a file URI or as its path."""
    return text in (path, file_uri(path))


class Launched:
    """The program (or the one with the test pages) with the private desktop's environment."""

    def __init__(self, binary, server, desktop, startup, stderr=subprocess.DEVNULL):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": server.name,
            "XDG_RUNTIME_DIR": desktop.root,
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
            "STARTUP_URL": startup,
            **desktop.environment(),
        }
        self.process = subprocess.Popen([binary], env=env, cwd=desktop.home, stdout=subprocess.DEVNULL,
                                        stderr=stderr, start_new_session=True)

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait(timeout=10)


class OpenerTestCase(unittest.TestCase):
    def setUp(self):
        self.xserver = XServer()
        self.addCleanup(self.xserver.close)
        self.web = RecordingServer()
        self.addCleanup(self.web.close)
        self.desktop = PrivateDesktop()
        self.addCleanup(self.desktop.close)

    def launch(self, binary, startup, stderr=subprocess.DEVNULL):
        if not binary or not os.path.exists(binary):
            self.fail("the program to run was not built")
        program = Launched(binary, self.xserver, self.desktop, startup, stderr)
        self.addCleanup(program.close)
        return program

    def serve_fixture(self, name):
        with open(os.path.join(PAGES, "e2e", name), encoding="utf-8") as page:
            ctype = "text/javascript" if name.endswith(".js") else "text/html; charset=utf-8"
            self.web.page("/e2e/" + name, page.read(), ctype)


CLICKS = {
    # label: whether the interception script cancels the click
    "blank": True, "plain": False, "ctrl": True, "shift": True, "alt": False, "meta": False,
    "middle button": False, "same origin": False, "file": False, "ftp": False, "mailto": True,
    "tel with ctrl": True, "capital scheme": True, "shadow tree": True,
}
# What the qualifying clicks send, in the parsed form of each address.
CLICKED_ADDRESSES = ["https://example.com/blank", "https://example.com/held", "https://example.com/held",
                     "mailto:someone@example.com", "tel:+15550100", "https://example.com/Caps",
                     "https://example.com/shadow"]


class RemotePageLinkTest(OpenerTestCase):
    def test_qualifying_clicks_are_cancelled_and_open_nothing(self):
        self.serve_fixture("opener.html")
        self.serve_fixture("probe.html")
        self.serve_fixture("report.js")
        self.launch(PROGRAM, f"{self.web.origin}/e2e/opener.html?mode=clicks&port={self.web.port}")
        report = self.web.next_report()
        self.assertEqual(report["cancelled"], CLICKS)
        # The page's own call went out after those of the clicks and was refused; theirs were
        # refused before it, so nothing can still be on its way to the handler.
        self.assertEqual(report["last"], rejected(refused("plugin:opener|open_url")))
        self.assertEqual(self.desktop.opened_now(), [])


@needs_program(opener_page_built(), NO_OPENER_PAGE)
class LocalPageLinkTest(OpenerTestCase):
    def test_qualifying_clicks_open_in_the_default_handler(self):
        self.launch(PAGES_PROGRAM, f"oriel://localhost/e2e/opener.html?mode=clicks&port={self.web.port}")
        report = self.web.next_report()
        self.assertEqual(report["cancelled"], CLICKS)
        self.assertEqual(report["last"], resolved_null())
        opened = self.desktop.opened(len(CLICKED_ADDRESSES) + 1)
        # Each call is a task of its own, so the openings may come in any order.
        self.assertEqual(sorted(opened), sorted(CLICKED_ADDRESSES + ["https://example.com/last"]))


def page_calls(calls):
    return urllib.parse.quote(json.dumps(calls))


@needs_program(opener_page_built(), NO_OPENER_PAGE)
class LocalPageApiTest(OpenerTestCase):
    def run_calls(self, calls):
        self.launch(PAGES_PROGRAM, f"oriel://localhost/e2e/opener.html?port={self.web.port}&calls={page_calls(calls)}")
        return self.web.next_report()

    def test_open_url_reaches_the_handler_and_refusals_read_exactly(self):
        marker = os.path.join(self.desktop.root, "ran")
        metacharacters = ("https://example.com/a?q=$(touch %s)&b=`touch %s`;touch %s|c'\"d"
                          % (marker, marker, marker))
        report = self.run_calls([
            ["openUrl", "https://example.com/page?x=1#y"],
            ["openUrl", "mailto:someone@example.com?subject=Hello"],
            ["openUrl", "tel:+15550100"],
            ["openUrl", metacharacters],
            ["openUrl", "HTTPS://EXAMPLE.COM/"],
            ["openUrl", "https://example.com/", "firefox"],
            ["openUrl", "file:///etc/hostname"],
            ["openPath", "/etc/hostname"],
        ])
        self.assertEqual(report["api"], {"type": "object", "writable": False, "configurable": False})
        undefined_result = {"state": "resolved", "type": "undefined", "value": None}
        self.assertEqual(report["results"], [
            undefined_result, undefined_result, undefined_result, undefined_result,
            rejected("Not allowed to open url HTTPS://EXAMPLE.COM/"),
            rejected("Not allowed to open url https://example.com/ with firefox"),
            rejected("Not allowed to open url file:///etc/hostname"),
            rejected(refused("plugin:opener|open_path")),
        ])
        opened = self.desktop.opened(4)
        self.assertEqual(sorted(opened), sorted([
            "https://example.com/page?x=1#y", "mailto:someone@example.com?subject=Hello",
            "tel:+15550100", metacharacters]))
        self.assertFalse(os.path.exists(marker), "the address ran as a command")

    def test_open_url_never_opens_a_local_path_of_the_same_name(self):
        # The program runs in the private HOME; there, these addresses read as relative paths
        # of a folder "https:" and a file "mailto:payload.sh".
        home = self.desktop.home
        os.makedirs(os.path.join(home, "https:"))
        with open(os.path.join(home, "mailto:payload.sh"), "w") as payload:
            payload.write("#!/bin/sh\n")
        addresses = ["https://../../../../etc/hostname", "mailto:payload.sh"]
        report = self.run_calls([["openUrl", address] for address in addresses])
        undefined_result = {"state": "resolved", "type": "undefined", "value": None}
        self.assertEqual(report["results"], [undefined_result] * len(addresses))
        self.assertEqual(sorted(self.desktop.opened(2)), sorted(addresses))

    def test_reveal_item_in_dir(self):
        self.desktop.start_file_manager()
        home = self.desktop.home
        for folder in ("one", "two"):
            os.makedirs(os.path.join(home, folder))
        for name in ("one/a.txt", "one/b.txt", "two/c.txt"):
            open(os.path.join(home, name), "w").close()
        report = self.run_calls([
            ["revealItemInDir", os.path.join(home, "one/a.txt")],
            ["revealItemInDir", [os.path.join(home, "one/b.txt"), os.path.join(home, "two/c.txt")]],
            ["revealItemInDir", []],
            ["revealItemInDir", [os.path.join(home, "missing.txt")]],
        ])
        self.assertEqual(report["results"], [
            resolved_null(), resolved_null(), resolved_null(),
            rejected("No such file or directory (os error 2)"),
        ])
        calls = self.desktop.shown(3)
        self.assertEqual(len(calls), 3, "one call for the single file, one for each of the two folders")
        self.assertEqual(calls[0]["uris"], [file_uri(os.path.join(home, "one/a.txt"))])
        self.assertEqual(sorted(json.dumps(c["uris"]) for c in calls[1:]),
                         sorted([json.dumps([file_uri(os.path.join(home, "one/b.txt"))]),
                                 json.dumps([file_uri(os.path.join(home, "two/c.txt"))])]))

    def test_reveal_without_a_file_manager_opens_the_folder(self):
        folder = os.path.join(self.desktop.home, "docs")
        os.makedirs(folder)
        open(os.path.join(folder, "a.txt"), "w").close()
        report = self.run_calls([["revealItemInDir", os.path.join(folder, "a.txt")]])
        self.assertEqual(report["results"], [resolved_null()])
        [target] = self.desktop.opened(1)
        self.assertTrue(names_file(target, folder), target)


@needs_program(local_pages_built(), NO_LOCAL_PAGES)
class LocalPageCommandTest(OpenerTestCase):
    """The commands through the shell's own invoke on a local page, without the opener's page."""

    def test_commands_through_the_bridge(self):
        self.web.page("/frame", "<!doctype html>")
        calls = [
            ["plugin:opener|open_url", {"url": "https://example.com/bridge"}],
            ["plugin:opener|open_url", {"url": "ftp://example.com/"}],
            ["plugin:opener|open_url", {"url": 5}],
            ["plugin:opener|reveal_item_in_dir", {"paths": "/"}],
            ["plugin:opener|open_url_", {"url": "https://example.com/"}],
        ]
        query = urllib.parse.urlencode({"port": self.web.port, "calls": json.dumps(calls)})
        self.launch(PAGES_PROGRAM, "oriel://localhost/e2e/bridge.html?" + query)
        report = self.web.next_report()
        self.assertEqual(report["results"], [
            resolved_null(),
            rejected("Not allowed to open url ftp://example.com/"),
            rejected("invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"),
            rejected("invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/\", "
                     "expected a sequence"),
            rejected(refused("plugin:opener|open_url_")),
        ])
        self.assertEqual(self.desktop.opened(1), ["https://example.com/bridge"])

    def test_many_calls_in_flight_release_every_message_on_the_main_thread(self):
        # Each call is answered from a worker of the task pool; the engine's message of the
        # call must still be released on the main thread, which the program checks and
        # reports on standard error.
        self.web.page("/frame", "<!doctype html>")
        calls = [["plugin:opener|open_url", {"url": "ftp://example.com/"}]]
        query = urllib.parse.urlencode({"port": self.web.port, "calls": json.dumps(calls), "repeat": 1000})
        log_path = os.path.join(self.desktop.root, "stderr.log")
        with open(log_path, "wb") as log:
            program = self.launch(PAGES_PROGRAM, "oriel://localhost/e2e/bridge.html?" + query, log)
        report = self.web.next_report(timeout=60)
        self.assertEqual(report["tally"], [[rejected("Not allowed to open url ftp://example.com/"), 1000]])
        program.close()
        with open(log_path, encoding="utf-8", errors="replace") as log:
            written = log.read()
        self.assertFalse("off the main thread" in written, written[:400])


if __name__ == "__main__":
    unittest.main()
