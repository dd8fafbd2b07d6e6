"""How the window closes: the page may ask to stay (beforeunload, with the engine's own
confirmation), its pagehide and unload run on the way out, and termination signals close
it too, with exit code 0."""

import os
import queue
import signal
import time
import unittest

from Xlib import X, XK
from Xlib.ext import xtest

from harness import E2ETestCase, artifact_dir, descendants, report_script, wait_until

TITLE = "Vornhale Pelmarin"


def leaving_page(origin, asks=False, on_click=""):
    """A page that reports when it is loaded and clicked, sends a beacon from pagehide and
    unload, and with `asks`, asks to stay from beforeunload (which the engine only honours
    on a page the user has used, hence the click)."""
    ask = ("addEventListener('beforeunload', (event) => { report({phase: 'beforeunload'}); "
           "event.preventDefault(); event.returnValue = 'unsaved'; });") if asks else ""
    return ("<!doctype html><body style='background:#fff'>" + report_script(origin) + "<script>" + ask +
            "for (const phase of ['pagehide', 'unload'])"
            "  addEventListener(phase, () => navigator.sendBeacon('%s/report', JSON.stringify({phase})));"
            "addEventListener('click', () => { report({phase: 'clicked'}); %s });"
            "addEventListener('load', () => report({phase: 'loaded'}));"
            "setInterval(() => report({phase: 'alive'}), 500);"
            "</script>" % (origin, on_click))


WHITE = (255, 255, 255)


def confirmation_shown(image):
    """Whether `image` shows the engine's confirmation over the white page: a dimmed edge and a
    light box in the middle (the loading page, grey, has the edge's grey in the middle too)."""
    edge, middle = image.pixel(5, 5), image.pixel(image.width // 2, image.height // 2)
    return edge != WHITE and middle != edge and min(middle) > 200


class Pointer:
    """Input through the XTEST extension, as a user's mouse and keyboard give it."""

    def __init__(self, xserver):
        self.x = xserver.x

    def click(self, window, x, y, button=1):
        root = self.x.screen().root
        origin = window.translate_coords(root, 0, 0)
        xtest.fake_input(self.x, X.MotionNotify, x=-origin.x + x, y=-origin.y + y)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()

    def key(self, name, *modifiers):
        codes = [self.x.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes:
            xtest.fake_input(self.x, X.KeyPress, c)
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, c)
        self.x.sync()


class ClosingTest(E2ETestCase):
    def open_page(self, asks=False, on_click=""):
        self.web.page("/app", leaving_page(self.web.origin, asks, on_click))
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        self.wait_for("loaded")
        Pointer(self.xserver).click(window, 300, 350)
        self.wait_for("clicked")
        return program, window

    def wait_for(self, phase, timeout=10):
        """Takes reports until `phase` and returns the others seen before it, without the
        page's heartbeat."""
        before = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail(f"no {phase!r} report within {timeout}s; saw {before!r}")
            seen = self.web.next_report(timeout=left)["phase"]
            if seen == phase:
                return before
            if seen != "alive":
                before.append(seen)

    def ends_with_zero(self, program, within=10):
        """Waits for the program to end with 0; returns how long that took."""
        started = time.monotonic()
        code, err = program.wait(timeout=within)
        self.assertEqual(code, 0, err)
        return time.monotonic() - started

    def beacons(self, timeout=10):
        """The pagehide and unload beacons that the server has received, once both are in or
        after `timeout` seconds."""
        seen = set()
        deadline = time.monotonic() + timeout
        while seen != {"pagehide", "unload"}:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            try:
                phase = self.web.next_report(timeout=left)["phase"]
            except queue.Empty:
                break
            if phase in ("pagehide", "unload"):
                seen.add(phase)
        return seen

    def test_a_page_that_does_not_ask_closes_at_once_after_pagehide_and_unload(self):
        # (case, what the page does when clicked, how the test then asks for the close)
        cases = [
            ("window_manager", "", lambda window: self.xserver.close_like_a_window_manager(window)),
            ("ctrl_w", "", lambda window: Pointer(self.xserver).key("w", "Control_L")),
            ("window_close", "window.close();", lambda window: None),
        ]
        for label, on_click, close in cases:
            with self.subTest(label):
                program, window = self.open_page(on_click=on_click)
                close(window)
                self.assertLess(self.ends_with_zero(program), 3)
                self.assertEqual(self.beacons(), {"pagehide", "unload"})
                program.close()

    def test_termination_signals_close_even_a_page_that_asks_to_stay(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                program, window = self.open_page(asks=True)
                program.process.send_signal(number)
                self.assertLess(self.ends_with_zero(program), 5)
                self.assertEqual(self.beacons(), {"pagehide", "unload"})
                program.close()

    def test_termination_signals_close_a_window_with_the_print_dialog_open(self):
        # The engine runs the print dialog in a loop of its own until it is answered; the page
        # waits in print() meanwhile.
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                program, window = self.open_page(on_click="setTimeout(() => print(), 0);")
                self.xserver.find_window("Print")
                program.process.send_signal(number)
                self.assertLess(self.ends_with_zero(program), 5)
                self.assertEqual(self.beacons(), {"pagehide", "unload"})
                program.close()

    def test_a_page_that_hangs_on_its_way_out_does_not_keep_the_program(self):
        program, window = self.open_page(on_click="addEventListener('pagehide', () => { for (;;) {} });")
        self.xserver.close_like_a_window_manager(window)
        self.assertLess(self.ends_with_zero(program, within=15), 8)

    def test_a_window_whose_page_process_ends_while_leaving_goes_at_once(self):
        # The page would keep the window until the deadline; its process dies meanwhile, as
        # when a terminal's signal reaches the engine's processes too.
        program, window = self.open_page(on_click="addEventListener('pagehide', () => { for (;;) {} });")
        self.xserver.close_like_a_window_manager(window)
        wait_until(lambda: not self.xserver.windows_titled(TITLE, mapped=True), timeout=5,
                   what="the window off the screen")
        pages = descendants(program.process.pid, "WebKitWebProces")
        self.assertTrue(pages, "no page process to end")
        for pid in pages:
            os.kill(pid, signal.SIGKILL)
        self.assertLess(self.ends_with_zero(program), 2.5)

    def test_a_page_that_asks_gets_the_confirmation_and_stay_keeps_the_window(self):
        program, window = self.open_page(asks=True)
        self.xserver.close_like_a_window_manager(window)
        self.wait_for("beforeunload")
        # The engine's confirmation dims the page around a light box; Escape answers "Stay on
        # Page", and the page is seen undimmed again.
        wait_until(lambda: confirmation_shown(self.xserver.capture(window)), timeout=5,
                   what="the confirmation on screen")
        self.xserver.capture(window).save(os.path.join(artifact_dir(self), "asked.png"))
        Pointer(self.xserver).key("Escape")
        wait_until(lambda: self.xserver.capture(window).pixel(5, 5) == WHITE, timeout=5,
                   what="the confirmation off the screen")
        # A click reaches the page through the engine after whatever the answer set off there;
        # had the answer closed the page, its pagehide and unload would have come first and the
        # click would find no page to report it.
        Pointer(self.xserver).click(window, 300, 350)
        self.assertEqual(self.wait_for("clicked"), [], "the page left although the user chose to stay")
        self.assertIsNone(program.process.poll(), "the window closed although the user chose to stay")


if __name__ == "__main__":
    unittest.main()
