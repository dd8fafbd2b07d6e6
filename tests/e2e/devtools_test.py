"""The web inspector: opened by F12, Ctrl+Shift+I and the context menu's Inspect Element only
where the window's devtools setting is on, which for this application (setting unset) means a
debug build. The tests' developer build is the program with a debug build's defaults."""

import os
import time
import unittest

from harness import (E2ETestCase, TEST_PAGES_PROGRAM, local_page_address, report_script,
                     wait_until)

TITLE = "Vornhale Pelmarin"
INSPECTOR_TITLE = "Web Inspector"
DEVELOPER_PROGRAM = os.environ.get("PELMARIN_DEVELOPER_BIN", "")

# Reports that the page is up and every key other than a modifier that reaches it.
KEYS_PAGE = """<!doctype html><meta charset=utf-8><title>keys</title>%s<script>
document.addEventListener('keydown', (e) => {
  if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key))
    report({key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey});
});
report({ready: true});
</script><p>keys</p>"""

# Run by a page of the application's own origin: toggles the inspector through the built-in
# command, reports the answer, and toggles again once the test serves /again.
TOGGLE_SCRIPT = """
const toggle = () => window.__ORIEL__.core.invoke('plugin:webview|internal_toggle_devtools').then(
  (value) => ({answer: value}), (error) => ({failure: String(error)}));
const served = (path) => new Promise((done) => {
  const probe = document.createElement('script');
  probe.src = `http://127.0.0.1:${new URLSearchParams(location.search).get('port')}${path}`;
  probe.onload = () => done(true);
  probe.onerror = () => done(false);
  document.head.appendChild(probe);
});
(async () => {
  report(await toggle());
  while (!(await served('/again'))) await new Promise((next) => setTimeout(next, 100));
  report(await toggle());
})();
"""

CHORDS = [("F12", ["F12"]), ("Ctrl+Shift+I", ["Control_L", "Shift_L", "i"])]


class InspectorTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        if not DEVELOPER_PROGRAM or not os.path.exists(DEVELOPER_PROGRAM):
            self.fail("PELMARIN_DEVELOPER_BIN does not name the tests' developer build")
        self.web.page("/", KEYS_PAGE % report_script(self.web.origin))

    def open(self, developer):
        self.start(env={"STARTUP_URL": self.web.origin + "/"},
                   program=DEVELOPER_PROGRAM if developer else None)
        window = self.xserver.find_window(TITLE)
        self.assertEqual(self.web.next_report(), {"ready": True})
        return window

    def inspectors(self):
        found = []
        for window in self.xserver.mapped_windows():
            try:
                title = self.xserver.title(window) or ""
            except Exception:
                continue  # closed since it was listed
            if title.startswith(INSPECTOR_TITLE):
                found.append(window)
        return found

    def wait_for_inspectors(self, count):
        wait_until(lambda: len(self.inspectors()) == count, timeout=30,
                   what=f"{count} inspector window(s)")

    def test_keys_open_and_close_the_inspector_where_it_is_on(self):
        window = self.open(developer=True)
        for name, chord in CHORDS:
            with self.subTest(name):
                self.xserver.press(window, *chord)
                self.wait_for_inspectors(1)
                self.xserver.press(window, *chord)
                self.wait_for_inspectors(0)
                # From the inspector's own window, the same keys close it.
                self.xserver.press(window, *chord)
                self.wait_for_inspectors(1)
                self.xserver.press(self.inspectors()[0], *chord)
                self.wait_for_inspectors(0)
        # The keys belonged to the inspector: the page saw none of them.
        self.xserver.press(window, "a")
        self.assertEqual(self.web.next_report()["key"], "a")

    def test_keys_reach_the_page_and_open_nothing_in_a_release_build(self):
        window = self.open(developer=False)
        for name, chord in CHORDS:
            with self.subTest(name):
                self.xserver.press(window, *chord)
                report = self.web.next_report()
                self.assertEqual(report["key"].lower(), chord[-1].lower())
                self.assertEqual(self.inspectors(), [])

    def choose_last_context_menu_item(self, window):
        self.xserver.click(window, 300, 350, button=3)
        menu = wait_until(lambda: [w for w in self.xserver.mapped_windows()
                                   if w.get_attributes().override_redirect], what="the context menu")[0]
        self.xserver.press(menu, "Up")
        self.xserver.press(menu, "Return")

    def test_context_menu_ends_with_inspect_element_where_it_is_on(self):
        self.choose_last_context_menu_item(self.open(developer=True))
        self.wait_for_inspectors(1)

    def test_context_menu_has_no_inspect_element_in_a_release_build(self):
        # Without Inspect Element the menu's last item is Reload, which loads the page again.
        self.choose_last_context_menu_item(self.open(developer=False))
        self.assertEqual(self.web.next_report(), {"ready": True})
        self.assertEqual(self.inspectors(), [])

    def test_command_toggles_the_inspector_only_where_it_is_on(self):
        for developer in (True, False):
            with self.subTest(developer=developer):
                self.web.page("/toggle.js", TOGGLE_SCRIPT, "text/javascript")
                self.web.pages.pop("/again", None)
                program = self.start(env={"STARTUP_URL": local_page_address(self.web, "/toggle.js")},
                                     program=DEVELOPER_PROGRAM if developer else TEST_PAGES_PROGRAM)
                self.assertEqual(self.web.next_report(), {"answer": None})
                if developer:
                    self.wait_for_inspectors(1)
                else:
                    # Nothing marks the moment an inspector would have shown, so the check
                    # gives it as long as the developer build needs many times over.
                    time.sleep(2)
                    self.assertEqual(self.inspectors(), [])
                self.web.page("/again", "", "text/javascript")
                self.assertEqual(self.web.next_report(), {"answer": None})
                self.wait_for_inspectors(0)
                program.close()


if __name__ == "__main__":
    unittest.main()
