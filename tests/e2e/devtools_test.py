"""The web inspector: opened by F12, Ctrl+Shift+I and the context menu's Inspect Element only
where the window's devtools setting is on, which for this application (setting unset) means a
debug build. The tests' developer build is the program with a debug build's defaults."""

import os
import unittest

from harness import E2ETestCase, report_script, wait_until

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

if __name__ == "__main__":
    unittest.main()
