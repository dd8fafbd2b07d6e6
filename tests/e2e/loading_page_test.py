"""The built-in loading page: what the window shows while the web application has not answered
yet, and how its files are served from the application's own origin."""

import json
import os
import time
import unittest
import urllib.parse

from harness import (E2ETestCase, SOURCE_DIR, TEST_PAGES_BUILT, TEST_PAGES_MISSING, artifact_dir,
                     loading_page_problems, needs_program, report_script, wait_for_loading_page,
                     wait_until)

TITLE = "Vornhale Pelmarin"
APP_COLOUR = (32, 64, 192)


class LoadingPageOnScreenTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.web.page("/app", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) +
                      "<body style='background: #2040c0'><script>report({href: location.href})</script>")

    def save(self, image, name):
        return image.save(os.path.join(artifact_dir(self), name + ".png"))

    def test_grey_page_with_a_turning_ring_until_the_application_answers(self):
        self.web.hold.clear()
        self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        # The navigation has started: from here on the window shows the loading page until
        # the held answer arrives.
        self.web.wait_for_request("/app")

        first = wait_for_loading_page(self, window, "held")
        time.sleep(0.25)
        second = self.xserver.capture(window)
        if loading_page_problems(second):
            self.fail(f"the loading page went away while the answer was held ({self.save(second, 'held-later')}): "
                      f"{loading_page_problems(second)}")
        centre = (window.get_geometry().width // 2 - 30, window.get_geometry().height // 2 - 30, 60, 60)
        if first.region(*centre) == second.region(*centre):
            self.fail(f"the ring did not turn in a quarter of a second: {self.save(first, 'turn-1')}, "
                      f"{self.save(second, 'turn-2')}")

        self.web.hold.set()
        self.assertEqual(self.web.next_report(), {"href": self.web.origin + "/app"})
        wait_until(lambda: self.xserver.capture(window).pixel(10, 10) == APP_COLOUR,
                   what="the application's page on screen")

    def test_on_screen_before_the_application_is_asked_for(self):
        # The window leaves the loading page only once a frame of it has been presented, so
        # when the request for the application arrives the loading page is already on the
        # screen. Several starts, since a navigation that goes after the page's first
        # rendering update but before its frame reaches the screen gets there first only now
        # and then.
        for start in range(4):
            with self.subTest(start=start):
                self.web.hold.clear()
                program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
                window = self.xserver.find_window(TITLE)
                self.web.wait_for_request("/app")
                image = self.xserver.capture(window)
                self.web.hold.set()
                if loading_page_problems(image):
                    self.fail(f"start {start}: the application was asked for before the loading page "
                              f"was on screen ({self.save(image, f'asked-{start}')}): "
                              f"{loading_page_problems(image)}")
                self.assertEqual(self.web.next_report(), {"href": self.web.origin + "/app"})
                program.close()
                wait_until(lambda: window.id not in [w.id for w in self.xserver.top_windows()],
                           what="the window of the last start gone")


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class LoadingPageFilesTest(E2ETestCase):
    """A page of the application's own origin (a test page) fetches the loading page's files
    and loads the loading page in a frame."""

    # (requested path, media type, file of src/ whose bytes come back)
    CASES = [
        ("/", "text/html", "index.html"),
        ("/index.html", "text/html", "index.html"),
        ("/styles.css", "text/css", "styles.css"),
        ("/styles.css?v=2", "text/css", "styles.css"),
        ("/%73tyles.css", "text/css", "styles.css"),
        ("/styles.css/", "text/css", "styles.css"),
        ("/main.js", "text/javascript", "main.js"),
        ("/assets/javascript.svg", "image/svg+xml", "assets/javascript.svg"),
        ("/assets/oriel.svg", "image/svg+xml", "assets/oriel.svg"),
        # Fallbacks to the loading page: exact keys only, the .svg extension wins over the
        # body's HTML signature, any other extension does not.
        ("/STYLES.CSS", "text/html", "index.html"),
        ("/main", "text/html", "index.html"),
        ("/assets/", "text/html", "index.html"),
        ("/anything", "text/html", "index.html"),
        ("/missing.svg", "image/svg+xml", "index.html"),
        ("/missing.css", "text/html", "index.html"),
    ]

    def test_files_come_with_their_types_and_headers(self):
        paths = [path for path, _, _ in self.CASES]
        query = urllib.parse.urlencode({"port": self.web.port, "paths": json.dumps(paths)})
        self.start(env={"STARTUP_URL": "oriel://localhost/e2e/assets.html?" + query}, test_pages=True)
        seen = self.web.next_report()

        for (path, media_type, source), response in zip(self.CASES, seen["responses"]):
            with self.subTest(path):
                with open(os.path.join(SOURCE_DIR, "src", source), encoding="utf-8") as file:
                    expected_body = file.read()
                self.assertEqual(
                    {k: response.get(k) for k in ("path", "status", "type", "allowOrigin", "policy")},
                    {"path": path, "status": 200, "type": media_type, "allowOrigin": "oriel://localhost",
                     "policy": None})
                self.assertEqual(response["body"], expected_body)

        with self.subTest("the loading page in a frame"):
            page = seen["loadingPage"]
            self.assertEqual(page["href"], "oriel://localhost/index.html")
            # styles.css by a relative reference, main.js by an absolute path: both on the
            # page's own origin.
            self.assertEqual(page["stylesheets"], ["oriel://localhost/styles.css"])
            self.assertEqual(page["scripts"], ["oriel://localhost/main.js"])
            self.assertEqual(page["title"], "")
            self.assertEqual((page["background"], page["overflow"]), ("rgb(128, 128, 128)", "hidden"))
            self.assertEqual(page["loader"], {"width": "50px", "height": "50px", "animation": "spin",
                                              "borderTopColor": "rgb(255, 255, 255)",
                                              "borderLeftColor": "rgba(255, 255, 255, 0.3)"})


if __name__ == "__main__":
    unittest.main()
