"""Links and new windows in the one-window shell: links to other sites never load in the
window and leave no refusal in the page; same-site new windows load in the window itself."""

import unittest

from closing_test import Pointer
from harness import E2ETestCase, RecordingServer, report_script

TITLE = "Vornhale Pelmarin"


def link_page(origin, href, target="", on_click=""):
    """A page that is one big link; it reports unhandled rejections and console errors, and
    1.5 s after a click, whether it is still there."""
    return ("<!doctype html><body style='margin:0'>" + report_script(origin) +
            "<a id=link href='%s' target='%s' style='position:fixed;inset:0;background:#fff'>link</a>"
            "<script>"
            "const faults = [];"
            "addEventListener('unhandledrejection', (event) => faults.push(String(event.reason)));"
            "const error = console.error; console.error = (...args) => { faults.push(args.join(' ')); error(...args); };"
            "const after = () => setTimeout(() => report({phase: 'after', href: location.href, faults}), 1500);"
            "addEventListener('click', (event) => { %s after(); });"
            "addEventListener('auxclick', after);"
            "addEventListener('load', () => report({phase: 'loaded'}));"
            "</script>" % (href, target, on_click))


class LinkTest(E2ETestCase):
    def open(self, html):
        self.web.page("/app", html)
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        self.assertEqual(self.web.next_report(), {"phase": "loaded"})
        return program, window

    def test_links_to_another_site_stay_out_of_the_window_without_a_fault_in_the_page(self):
        other = RecordingServer()
        self.addCleanup(other.close)
        other.page("/elsewhere", "<p>another site")
        # (case, the link's target, the mouse button)
        cases = [("blank_target", "_blank", 1), ("middle_click", "", 2), ("middle_click_blank", "_blank", 2)]
        for label, target, button in cases:
            with self.subTest(label):
                program, window = self.open(link_page(self.web.origin, other.origin + "/elsewhere", target))
                Pointer(self.xserver).click(window, 300, 350, button=button)
                self.assertEqual(self.web.next_report(), {"phase": "after", "href": self.web.origin + "/app",
                                                          "faults": []})
                self.assertEqual(other.requests_so_far(), [])
                program.close()

    def test_same_site_new_windows_load_in_the_window(self):
        self.web.page("/about", "<p>about")
        # (case, the link's address and target, what the page does on a click)
        cases = [
            ("blank_target", "/about", "_blank", ""),
            ("window_open", "/nowhere", "", "event.preventDefault(); window.open('/about');"),
        ]
        for label, href, target, on_click in cases:
            with self.subTest(label):
                program, window = self.open(link_page(self.web.origin, href, target, on_click))
                self.web.requests_so_far()
                Pointer(self.xserver).click(window, 300, 350)
                self.assertEqual(self.web.wait_for_request("/about", timeout=10), [])
                program.close()


if __name__ == "__main__":
    unittest.main()
