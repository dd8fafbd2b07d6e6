"""The Windows product under Wine with a stand-in for the WebView2 runtime (standin/), found as
the loader beside the program: the whole start-up through the engine layer, the page files
served through the resource filter, page calls through web messages, the Opener reaching the
system's browser, the engine's events, and every engine object released at exit."""

import base64
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin_product import OWN, PAGE, StandInTestCase, call  # noqa: E402
from windows_window_test import TITLE, recorded_address, wait_until  # noqa: E402

SOURCE_DIR = os.environ["PELMARIN_SOURCE_DIR"]
REMOTE = "http://127.0.0.1:9"


class StandInEngineTest(StandInTestCase):
    def setUp(self):
        super().setUp()
        self.record = self.record_browser()

    def run_product(self, actions, startup=REMOTE + "/"):
        code, err = self.start_product(actions, startup).wait(timeout=120)
        return code, err, self.events()

    def test_start_up_through_the_engine(self):
        address = "https://example.test/a%20b?q=1#f"
        actions = [
            call(0, "greet", {"name": "Wine"}, OWN + "/index.html"),
            call(1, "greet", {"name": "remote"}, REMOTE + "/app"),
            call(2, "plugin:opener|open_url", {"url": address}, REMOTE + "/app"),
            call(3, "plugin:opener|open_url", {"url": address}, OWN + "/index.html"),
            # A host that only begins with the own origin's name is another site.
            call(4, "plugin:app|version", {}, OWN + ".evil.test/index.html"),
            call(5, "plugin:app|version", {}, OWN + "/index.html"),
            {"wait_posted": 6},
            {"request": OWN + "/styles.css"},
            {"request": OWN + "/missing.txt"},
            {"request": REMOTE + "/not-ours"},
            {"new_window": "https://example.test/popup"},
            {"new_window": OWN + "/index.html?again"},
            {"close_request": True},
        ]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)

        environment = next(e for e in events if e["event"] == "environment")
        self.assertIsNone(environment["browser_folder"])
        self.assertRegex(environment["user_data_folder"],
                         r"^C:\\users\\[^\\]+\\AppData\\Local\\com\.vornhale\.pelmarin$")
        self.assertEqual(environment["target_version"], "86.0.616.0")
        self.assertIn({"event": "create controller", "parent_is_window": True}, events)
        self.assertIn({"event": "background", "argb": [255, 128, 128, 128]}, events)
        # Every address of the own host, whatever its scheme, port or user name, from the page,
        # its frames and its workers alike.
        self.assertEqual([e for e in events if e["event"] == "filter"],
                         [{"event": "filter", "uri": uri, "context": 0, "sources": 0xFFFFFFFF}
                          for uri in ("*://oriel.localhost*", "*@oriel.localhost*")])
        # The loading page's grey before the runtime paints anything, scaled per monitor, and
        # no drop taking the page away.
        self.assertEqual((environment["default_background"], environment["dpi_awareness"]),
                         ("FF808080", 2))
        self.assertIn({"event": "external drop", "allowed": False}, events)
        settings = {e["name"]: e["value"] for e in events if e["event"] == "setting"}
        self.assertEqual((settings["IsWebMessageEnabled"], settings["AreHostObjectsAllowed"]),
                         (True, False))
        bounds = [e["rect"] for e in events if e["event"] == "bounds"]
        self.assertTrue(bounds and bounds[-1][2] > 0 and bounds[-1][3] > 0, bounds)

        # The transport first, then the bridge, every script in place before the first page.
        scripts = [e["source"] for e in events if e["event"] == "page script"]
        self.assertIn("__oriel_post", scripts[0])
        self.assertIn("chrome.webview", scripts[0])
        self.assertIn("__ORIEL_INTERNALS__", scripts[1])
        names = [e["event"] for e in events]
        self.assertLess(max(i for i, n in enumerate(names) if n == "page script"),
                        names.index("navigate"))
        self.assertEqual(next(e for e in events if e["event"] == "navigate")["uri"],
                         OWN + "/index.html")

        # The loading page and the other files, as the asset table serves them.
        responses = {e["uri"]: e for e in events if e["event"] == "response"}
        index = responses[OWN + "/index.html"]
        with open(os.path.join(SOURCE_DIR, "src", "index.html"), "rb") as file:
            self.assertEqual(base64.b64decode(index["body_base64"]), file.read())
        self.assertEqual((index["status"], index["reason"], index["headers"]),
                         (200, "OK", "Access-Control-Allow-Origin: http://oriel.localhost\r\n"
                                     "Content-Type: text/html\r\n"))
        styles = responses[OWN + "/styles.css"]
        with open(os.path.join(SOURCE_DIR, "src", "styles.css"), "rb") as file:
            self.assertEqual(base64.b64decode(styles["body_base64"]), file.read())
        self.assertIn("Content-Type: text/css", styles["headers"])
        # A path without a file gets the first page, as the asset table serves it everywhere.
        missing = responses[OWN + "/missing.txt"]
        self.assertEqual((missing["status"], missing["body_base64"]),
                         (200, index["body_base64"]))
        self.assertIn({"event": "not filtered", "uri": REMOTE + "/not-ours"}, events)

        # The startup navigation script, once the first page has loaded.
        script = next(e for e in events if e["event"] == "script")["source"]
        self.assertIn(REMOTE + "/", script)
        self.assertGreater(names.index("script"), names.index("response"))

        # Answers, each to the document that asked.
        answers = {e["message"]["id"]: e["message"] for e in events if e["event"] == "posted"}
        self.assertEqual(answers[1]["body"], '"Hello, Wine! You\'ve been greeted from C++!"')
        self.assertEqual(answers[3]["body"], '"Hello, remote! You\'ve been greeted from C++!"')
        self.assertEqual(answers[6], {"oriel": 1, "id": 6, "contentType": "application/json",
                                      "body": '"Command plugin:opener|open_url not allowed by ACL"'})
        self.assertEqual((answers[7]["contentType"], answers[7]["body"]),
                         ("application/json", "null"))
        self.assertEqual(answers[10]["body"],
                         '"Command plugin:app|version not allowed by ACL"')
        self.assertEqual(answers[11]["body"], '"0.1.0"')
        self.assertEqual(recorded_address(self.record), address)

        # No new window ever; one of the page's own site loads in this one.
        self.assertEqual([e for e in events if e["event"] == "new window decision"],
                         [{"event": "new window decision", "handled": True}] * 2)
        # The blank page last, which the close sends the page away to.
        self.assertEqual([e["uri"] for e in events if e["event"] == "navigate"],
                         [OWN + "/index.html", OWN + "/index.html?again", "about:blank"])

        # Closed through the engine's close path, with every reference given back.
        self.assertIn({"event": "controller closed"}, events)
        self.assertIn({"event": "handlers released", "still_held": 0}, events)
        self.assertEqual([e for e in events if e["event"] == "live"][-1], {"event": "live",
                                                                            "count": 0})

    def test_a_crashed_page_process_reloads_until_it_keeps_crashing(self):
        # Each crash comes once the page it took has been loaded again, as a page that brings
        # its process down every time it loads would.
        actions = [{"wait_event": {"navigate": OWN + "/index.html"}}]
        for count in range(2, 5):
            actions += [{"process_failed": 1},
                        {"wait_event": {"navigate": OWN + "/index.html", "count": count}}]
        actions += [{"process_failed": 1}, {"wait_event": {"navigate_to_string": 1}},
                    {"close_request": True}]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        # Each of the first three brings the page on screen back; the fourth within the minute
        # gives the error page instead of another reload without end.
        # (The last navigation is the close's: the page leaves for a blank one.)
        self.assertEqual([e["uri"] for e in events if e["event"] == "navigate"],
                         [OWN + "/index.html"] * 4 + ["about:blank"])
        error_page = next(e for e in events if e["event"] == "navigate to string")["html"]
        self.assertIn("This page stopped working", error_page)
        self.assertIn("Reload", error_page)

    def test_a_failed_start_up_names_its_cause_and_says_so_in_a_box(self):
        missing = "; the WebView2 runtime is not installed; install the WebView2 Runtime"
        cases = [
            # The loader refuses at once, or the creation fails through its handler.
            ("no_runtime", {"PELMARIN_STANDIN_FAIL": "80070002"},
             "the WebView2 environment cannot be created: 0x80070002", True),
            ("runtime_uninstalled", {"PELMARIN_STANDIN_FAULTS": '{"environment handler": '
                                                                '"8007064E"}'},
             "the WebView2 environment cannot be created: 0x8007064E", True),
            ("refused_by_a_runtime_that_is_there", {"PELMARIN_STANDIN_FAIL": "80070005"},
             "the WebView2 environment cannot be created: 0x80070005 (", False),
            ("controller_refused", {"PELMARIN_STANDIN_FAULTS": '{"controller handler": '
                                                               '"80004005"}'},
             "the web view cannot be created: 0x80004005 (", False),
            # A setting the shell cannot do without, and settings that cannot be read (whose
            # defaults have the developer tools on).
            ("web_messages_not_switched_on", {"PELMARIN_STANDIN_FAULTS": '{"put_IsWebMessageEnabled"'
                                                                         ': "80004005"}'},
             "the web view cannot be set up: switching on web messages failed with 0x80004005",
             False),
            ("settings_unreadable", {"PELMARIN_STANDIN_FAULTS": '{"get_Settings": "80004005"}'},
             "the web view cannot be set up: reading the web view's settings failed", False),
        ]
        for label, env, text, says_missing in cases:
            with self.subTest(label):
                program = self.start_installed(env)
                # A program started from the desktop has no standard error to read.
                self.dismiss_fatal_error()
                code, err = program.wait(timeout=120)
                self.assertEqual(code, 101, err)
                self.assertIn(text, err)
                self.assertEqual(missing in err, says_missing, err)
                if os.path.exists(self.log):
                    os.remove(self.log)

    def test_every_request_of_the_own_host_is_answered_by_the_shell(self):
        requests = [
            (OWN + "/styles.css", 200),
            ("HTTP://ORIEL.localhost/styles.css", 200),
            # Addresses of the own host that name no page of the own origin.
            ("http://user@oriel.localhost/index.html", 404),
            ("http://user:secret@oriel.localhost/", 404),
            ("http://oriel.localhost:8080/index.html", 404),
            ("https://oriel.localhost/index.html", 404),
        ]
        for label, env in [("runtime_with_request_sources", {}),
                           ("older_runtime", {"PELMARIN_STANDIN_OLD_RUNTIME": "1"})]:
            with self.subTest(label):
                actions = [{"request": uri} for uri, _ in requests]
                actions += [{"request": OWN + ".evil.test/x"}, {"close_request": True}]
                program = self.start_installed({"STARTUP_URL": REMOTE + "/",
                                                "PELMARIN_STANDIN_ACTIONS": json.dumps(actions),
                                                **env})
                code, err = program.wait(timeout=120)
                self.assertEqual(code, 0, err)
                events = self.events()
                responses = {e["uri"]: e["status"] for e in events if e["event"] == "response"}
                self.assertEqual({uri: responses.get(uri) for uri, _ in requests}, dict(requests))
                # Another host is the network's, even one whose name begins with the own one.
                self.assertEqual(responses[OWN + ".evil.test/x"], None)
                filters = [e for e in events if e["event"] == "filter"]
                self.assertEqual([("sources" in e) for e in filters], [not env] * 2)
                self.assert_no_breach()
                os.remove(self.log)

    def test_back_to_the_loading_page_is_refused_and_other_decisions_are_the_windows(self):
        actions = [
            # A page of the own site in a new window loads in this one.
            {"new_window": OWN + "/index.html?again"},
            {"wait_event": {"navigate": OWN + "/index.html?again"}},
            # Back from it would show the loading page, which would send the window on again.
            {"back": True},
            {"new_window": "https://example.test/popup"},
            {"close_request": True},
        ]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        self.assertIn({"event": "navigation cancelled", "uri": OWN + "/index.html"}, events)
        self.assertEqual([e["uri"] for e in events if e["event"] == "navigate"],
                         [OWN + "/index.html", OWN + "/index.html?again", "about:blank"])

    def test_the_engine_is_told_of_moves_and_scales(self):
        actions = [{"move_window": [40, 50]}, {"dpi_changed": 144},
                   {"wait_event": {"navigate": OWN + "/index.html"}}, {"close_request": True}]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        names = [e["event"] for e in events]
        # Told during the move itself, which the stand-in logs once it is over.
        self.assertIn("parent window moved",
                      names[names.index("navigate"):names.index("window moved")])
        self.assertIn({"event": "rasterization scale", "scale": 1.5}, events)
        # The view follows the suggested size (the stand-in logs the change once it is over).
        bounds = [e["rect"] for e in events if e["event"] == "bounds"]
        before = [e["rect"] for e in events[:names.index("window moved")] if e["event"] == "bounds"]
        self.assertGreater(bounds[-1][2], before[-1][2])

    def test_a_process_failure_of_no_known_kind_is_not_taken_for_a_dead_browser(self):
        actions = [{"fault": {"get_ProcessFailedKind": "80004005"}}, {"process_failed": 0},
                   # A round trip: an answer to a call after it shows that the failure was seen.
                   call(0, "greet", {"name": "after"}), {"wait_posted": 1},
                   {"close_request": True}]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        self.assertIn("a failed process of a kind it could not name", err)
        self.assertEqual(len([e for e in events if e["event"] == "environment"]), 1)

    def test_a_message_that_is_not_a_string_is_dropped(self):
        actions = [dict(call(0, "greet", {"name": "object"}), json=True),
                   call(1, "greet", {"name": "string"}), {"wait_posted": 1},
                   {"close_request": True}]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        self.assertEqual([e["message"]["id"] for e in events if e["event"] == "posted"], [3])
        self.assertIn("dropped a web message that is not a string", err)

    def test_a_message_without_the_key_is_dropped(self):
        actions = [dict(call(0, "greet", {"name": "x"}, OWN + "/index.html"), key="wrong"),
                   {"close_request": True}]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        self.assertEqual([e for e in events if e["event"] == "posted"], [])
        self.assertIn("dropped a command call whose invocation key did not match", err)

    def test_menu_shortcuts_pressed_in_the_web_view_reach_the_menu_bar(self):
        page = OWN + "/index.html"
        actions = [
            call(0, "plugin:event|listen",
                 {"event": "menu", "target": {"kind": "Any"}, "handler": 1}, page),
            call(1, "plugin:menu|new", {"kind": "MenuItem", "options": {
                "id": "hello", "text": "Say Hello", "accelerator": "CmdOrCtrl+Shift+H"}}, page),
            call(2, "plugin:menu|new", {"kind": "Predefined", "options": {"item": "Copy"}}, page),
            call(3, "plugin:menu|new", {"kind": "Submenu", "options": {
                "text": "File", "items": [[1, "MenuItem"], [2, "Predefined"]]}}, page),
            call(4, "plugin:menu|new", {"kind": "Menu", "options": {"items": [[3, "Submenu"]]}},
                 page),
            call(5, "plugin:menu|set_as_window_menu", {"rid": 4, "kind": "Menu"}, page),
            {"wait_posted": 6},
            # Ctrl+Shift+H and Ctrl+C are the bar's; H alone is the page's.
            {"key_press": 0x48, "modifiers": [0x11, 0x10]},
            {"key_press": 0x43, "modifiers": [0x11]},
            {"key_press": 0x48},
            {"close_request": True},
        ]
        code, err, events = self.run_product(actions)
        self.assertEqual(code, 0, err)
        decisions = [(e["key"], e["handled"]) for e in events if e["event"] == "key decision"]
        self.assertEqual(decisions, [(0x48, True), (0x43, True), (0x48, False)])
        # The browser waits while the key's event runs: each command runs after it returned.
        names = [(e["event"], e.get("source", "")) for e in events]
        first_key = names.index(("key decision", ""))
        menu_event = next(i for i, (name, source) in enumerate(names)
                          if name == "script" and '"hello"' in source)
        self.assertGreater(menu_event, first_key)
        scripts = [e["source"] for e in events if e["event"] == "script"]
        self.assertEqual(len([s for s in scripts if '"event":"menu"' in s and '"hello"' in s]), 1)
        # The predefined Copy runs the page's own editing command.
        self.assertIn('document.execCommand("copy")', scripts)


class ClosingTest(StandInTestCase):
    """Every close goes the way it goes on Linux: the window's listeners, the page's own
    beforeunload (as a script dialog of the shell's), then the page leaves for a blank page, so
    that its pagehide runs, and only then does the window go."""

    QUESTION = "Leave this page?"

    def left(self, events):
        """Asserts that the page left before its web view was closed."""
        names = [e["event"] for e in events]
        self.assertIn({"event": "pagehide", "uri": PAGE}, events)
        self.assertLess(names.index("pagehide"), names.index("controller closed"))
        self.assertIn({"event": "navigate", "uri": "about:blank"}, events)

    def wait_for(self, predicate, what):
        """Waits for an event in the stand-in's log."""
        return wait_until(lambda: next((e for e in self.events() if predicate(e)), None), 60,
                          what=what)

    def close_once_shown(self, program):
        # The startup navigation script runs once the first page has loaded.
        self.wait_for(lambda e: e["event"] == "script", "the first page")
        return self.close_main_window(program)

    def test_each_way_of_closing_runs_the_pages_pagehide(self):
        cases = [
            ("window_close", [{"close_request": True}], None),
            # Ctrl+W, pressed in the web view.
            ("ctrl_w", [{"key_press": 0x57, "modifiers": [0x11]}], None),
            ("close_button", [], self.close_once_shown),
        ]
        for label, actions, close in cases:
            with self.subTest(label):
                program = self.start_product(actions)
                if close:
                    code, err = close(program)
                else:
                    code, err = program.wait(timeout=120)
                self.assertEqual(code, 0, err)
                events = self.events()
                self.left(events)
                settings = {e["name"]: e["value"] for e in events if e["event"] == "setting"}
                self.assertFalse(settings["AreDefaultScriptDialogsEnabled"])
                os.remove(self.log)

    def test_a_page_that_asks_is_kept_when_the_user_stays(self):
        program = self.start_product([{"page_asks": True}, {"close_request": True}])
        question = self.xserver.find_window(self.QUESTION, timeout=60)
        self.xserver.press(question, "Escape")
        self.wait_for(lambda e: e["event"] == "beforeunload answered",
                      "the answer to the page's question")
        # Kept: the page is still there, and a close asked again asks again.
        self.assertIsNone(program.process.poll())
        events = self.events()
        self.assertIn({"event": "beforeunload answered", "leave": False}, events)
        self.assertNotIn("pagehide", [e["event"] for e in events])
        self.assertNotIn("script dialog arguments used after the event",
                         [e["event"] for e in events])
        window = self.xserver.find_window(TITLE, timeout=60)
        self.xserver.close_like_a_window_manager(window)
        question = self.xserver.find_window(self.QUESTION, timeout=60)
        self.xserver.press(question, "Return")
        code, err = program.wait(timeout=60)
        self.assertEqual(code, 0, err)
        events = self.events()
        self.assertIn({"event": "beforeunload answered", "leave": True}, events)
        self.left(events)

    def test_log_off_closes_without_asking(self):
        program = self.start_product([{"page_asks": True}, {"end_session": True}])
        code, err = program.wait(timeout=120)
        self.assertEqual(code, 0, err)
        events = self.events()
        self.assertIn({"event": "end session queried", "allowed": True}, events)
        # The page asked, and the shell answered for it without a question.
        self.assertIn({"event": "beforeunload answered", "leave": True}, events)
        self.assertEqual(self.xserver.windows_titled(self.QUESTION), [])
        self.left(events)


if __name__ == "__main__":
    unittest.main()
