"""The painting path: the software one where GL renders in software (as under Xvfb here, with
Mesa's llvmpipe and no GPU), the engine's defaults elsewhere, and the user's variable that
forces either way. Each start must still put the application's page on the screen."""

import unittest

from harness import E2ETestCase, descendants, report_script, wait_until

TITLE = "Vornhale Pelmarin"
APP_COLOUR = (32, 64, 192)
SOFTWARE = ("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")
WARNING = "ORIEL_SOFTWARE_PAINTING is \"yes\"; it takes 1"


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        entries = environ.read().split(b"\0")
    return dict(e.decode(errors="replace").split("=", 1) for e in entries if b"=" in e)


def web_process_of(pid):
    return wait_until(lambda: next(iter(descendants(pid, "WebKitWebProces")), None),
                      what="the web process")


class PaintingPathTest(E2ETestCase):
    # (case, ORIEL_SOFTWARE_PAINTING or None, the path's variable expected in the web process,
    # a warning expected)
    CASES = [
        ("detected", None, True, False),
        ("forced_software", "1", True, False),
        ("forced_defaults", "0", False, False),
        ("unknown_value", "yes", True, True),
    ]

    def test_path_by_renderer_and_variable(self):
        self.web.page("/app", "<!doctype html>" + report_script(self.web.origin) +
                      "<body style='background: #2040c0'><script>report('shown')</script>")
        for name, value, software, warns in self.CASES:
            with self.subTest(name):
                env = {"STARTUP_URL": self.web.origin + "/app"}
                if value is not None:
                    env["ORIEL_SOFTWARE_PAINTING"] = value
                program = self.start(env=env)
                window = self.xserver.find_window(TITLE)
                self.assertEqual(self.web.next_report(), "shown")
                wait_until(lambda: self.xserver.capture(window).pixel(10, 10) == APP_COLOUR,
                           what="the application's page on screen")
                web = environment(web_process_of(program.process.pid))
                self.assertEqual(web.get(SOFTWARE[0]) == SOFTWARE[1], software)
                program.kill()
                _, err = program.wait()
                self.assertEqual(WARNING in err, warns, err)
                wait_until(lambda: window.id not in [w.id for w in self.xserver.top_windows()],
                           what="the window of the last start gone")

    def test_user_setting_of_the_engine_is_kept(self):
        # A user who set the engine's own variable keeps their value.
        self.web.page("/app", "<!doctype html>" + report_script(self.web.origin) +
                      "<script>report('shown')</script>")
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app", SOFTWARE[0]: "0"})
        self.assertEqual(self.web.next_report(), "shown")
        self.assertEqual(environment(web_process_of(program.process.pid)).get(SOFTWARE[0]), "0")


if __name__ == "__main__":
    unittest.main()
