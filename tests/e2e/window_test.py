"""The main window as a person and a window manager see it."""

import unittest

from harness import E2ETestCase


class MainWindowTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.web.page("/", "<!doctype html><title>app</title><p>app</p>")

    def test_window_has_its_settings_and_closing_ends_with_zero(self):
        program = self.start(env={"STARTUP_URL": self.web.origin + "/"})
        window = self.xserver.find_window("Vornhale Pelmarin")

        self.assertEqual(self.xserver.size(window), (600, 700))
        hints = self.xserver.normal_hints(window)
        self.assertEqual((hints.min_width, hints.min_height), (400, 550))
        # No upper limit: either no maximum hint at all, or one no screen reaches.
        from Xlib import Xutil
        if hints.flags & Xutil.PMaxSize:
            self.assertGreaterEqual(min(hints.max_width, hints.max_height), 32767)
        self.assertIn((16, 16), self.xserver.icon_sizes(window))

        self.xserver.close_like_a_window_manager(window)
        code, _ = program.wait()
        self.assertEqual(code, 0)

    def test_command_line_arguments_are_not_acted_on(self):
        program = self.start(env={"STARTUP_URL": self.web.origin + "/"}, args=("--help", "x", "--display=:99"))
        window = self.xserver.find_window("Vornhale Pelmarin")
        self.xserver.close_like_a_window_manager(window)
        code, _ = program.wait()
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
