"""The window, web-view and event modules from a page of the own origin in the real window,
under a real window manager: every getter against what X reports, maximising, a resize and a
close request reaching listeners, and events between listeners."""

import json
import os
import shutil
import tempfile
import time
import unittest

from Xlib import X

from harness import (E2ETestCase, TEST_PAGES_BUILT, TEST_PAGES_MISSING, WindowManager, frame_of,
                     local_page_address, needs_program, net_wm_state, root_position, wait_until)

TITLE = "Vornhale Pelmarin"

GETTERS = ["title", "innerSize", "outerSize", "innerPosition", "outerPosition", "scaleFactor",
           "isFullscreen", "isMaximized", "isMinimized", "isFocused", "isDecorated", "isResizable",
           "isMaximizable", "isMinimizable", "isClosable", "isVisible", "isEnabled", "isAlwaysOnTop",
           "theme", "currentMonitor", "primaryMonitor", "availableMonitors", "cursorPosition"]

# Page script: every getter of the calling window, the window and web-view lists, and the web
# view's place and size.
READ_EVERYTHING = """
(async () => {
  const api = window.__ORIEL__;
  const current = api.window.getCurrent();
  const facts = {};
  for (const name of %s) facts[name] = await current[name]();
  facts.all = (await api.window.getAll()).map((w) => w.label);
  facts.webviews = await api.core.invoke('plugin:webview|get_all_webviews');
  facts.webviewPosition = await api.webview.getCurrent().position();
  facts.webviewSize = await api.webview.getCurrent().size();
  facts.monitorAtOrigin = await current.monitorFromPoint(0, 0);
  facts.monitorFarAway = await current.monitorFromPoint(-5000, -5000);
  facts.unknownLabel = await api.core.invoke('plugin:window|title', {label: 'nope'}).catch(String);
  report(facts);
})();
""" % json.dumps(GETTERS)


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class WindowModulesTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.wm = WindowManager(self.xserver)
        self.addCleanup(self.wm.close)

    def start_page(self, script):
        self.web.page("/cases.js", script, "text/javascript")
        program = self.start(env={"STARTUP_URL": local_page_address(self.web, "/cases.js")}, test_pages=True)
        window = self.xserver.find_window(TITLE)
        return program, window

    def test_getters_match_what_x_reports(self):
        # The getters run once the window manager has framed and placed the window.
        _, window = self.start_page("setTimeout(() => {" + READ_EVERYTHING + "}, 1500);")
        facts = self.web.next_report()
        frame = frame_of(self.xserver, window)
        geometry = window.get_geometry()
        frame_geometry = frame.get_geometry()
        x, y = root_position(self.xserver, window)
        screen = self.xserver.x.screen()
        pointer = screen.root.query_pointer()
        monitor = {"name": facts["currentMonitor"]["name"],
                   "size": {"width": screen.width_in_pixels, "height": screen.height_in_pixels},
                   "position": {"x": 0, "y": 0}, "scale_factor": 1,
                   "work_area": facts["currentMonitor"]["work_area"]}
        expected = {
            "title": self.xserver.title(window),
            "innerSize": {"width": geometry.width, "height": geometry.height},
            "outerSize": {"width": frame_geometry.width, "height": frame_geometry.height},
            "innerPosition": {"x": x, "y": y},
            "outerPosition": {"x": frame_geometry.x, "y": frame_geometry.y},
            "scaleFactor": 1,
            "isFullscreen": "_NET_WM_STATE_FULLSCREEN" in net_wm_state(self.xserver, window),
            "isMaximized": False,
            "isMinimized": False,
            "isDecorated": True,
            "isResizable": True,
            "isMaximizable": True,
            "isMinimizable": True,
            "isClosable": True,
            "isVisible": True,
            "isEnabled": True,
            "isAlwaysOnTop": False,
            "theme": "light",
            "currentMonitor": monitor,
            "availableMonitors": [monitor],
            "cursorPosition": {"x": pointer.root_x, "y": pointer.root_y},
            "all": ["main"],
            "webviews": [{"label": "main", "windowLabel": "main"}],
            "webviewPosition": {"x": 0, "y": 0},
            "webviewSize": {"width": geometry.width, "height": geometry.height},
            "monitorAtOrigin": monitor,
            "monitorFarAway": None,
            "unknownLabel": "window not found",
        }
        for name, value in expected.items():
            with self.subTest(name):
                self.assertEqual(facts.get(name), value)
        with self.subTest("frame"):
            # The window manager draws a frame, so the outer size is larger.
            self.assertGreater(frame_geometry.height, geometry.height)
        with self.subTest("work area within the monitor"):
            area = facts["currentMonitor"]["work_area"]
            self.assertLessEqual(area["size"]["height"], screen.height_in_pixels)
        with self.subTest("focus"):
            self.assertIsInstance(facts["isFocused"], bool)
        with self.subTest("primary monitor"):
            self.assertIn(facts["primaryMonitor"], (None, monitor))

    def test_toggle_maximize_maximizes_and_restores(self):
        _, window = self.start_page("""
          const current = window.__ORIEL__.window.getCurrent();
          // The state and the new size reach the window separately; both are waited for.
          const same = (a, b) => a.width === b.width && a.height === b.height;
          const settle = async (wanted, before) => {
            for (let i = 0; i < 200; i++) {
              const maximized = await current.isMaximized();
              const size = await current.innerSize();
              if (maximized === wanted && same(size, before) !== wanted) return {maximized, size};
              await new Promise((r) => setTimeout(r, 50));
            }
            return {maximized: await current.isMaximized(), size: await current.innerSize()};
          };
          (async () => {
            await new Promise((r) => setTimeout(r, 1000));
            const before = await current.innerSize();
            await current.toggleMaximize();
            const maximized = await settle(true, before);
            await report({before, maximized});
            await new Promise((r) => setTimeout(r, 500));
            await current.toggleMaximize();
            report({restored: await settle(false, before)});
          })();
        """)
        first = self.web.next_report()
        state = net_wm_state(self.xserver, window)
        geometry = window.get_geometry()
        self.assertTrue(first["maximized"]["maximized"])
        self.assertTrue({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= state, state)
        self.assertEqual(first["maximized"]["size"], {"width": geometry.width, "height": geometry.height})
        self.assertGreater(geometry.width, first["before"]["width"])
        restored = self.web.next_report()["restored"]
        self.assertFalse(restored["maximized"])
        self.assertEqual(restored["size"], first["before"])

    def test_a_resize_reaches_a_resized_listener(self):
        _, window = self.start_page("""
          window.__ORIEL__.window.getCurrent().onResized((event) => report({resized: event.payload}))
            .then(() => report({ready: true}));
        """)
        self.assertEqual(self.web.next_report(), {"ready": True})
        window.configure(width=800, height=650)
        self.xserver.x.sync()
        wait_until(lambda: window.get_geometry().width == 800, what="the resize")
        deadline = time.monotonic() + 20
        seen = []
        while time.monotonic() < deadline:
            report = self.web.next_report(timeout=20)
            seen.append(report)
            if report.get("resized") == {"width": 800, "height": 650}:
                break
        self.assertIn({"resized": {"width": 800, "height": 650}}, seen)

    def test_a_move_reaches_a_moved_listener(self):
        _, window = self.start_page("""
          window.__ORIEL__.window.getCurrent().onMoved((event) => report({moved: event.payload}))
            .then(() => report({ready: true}));
        """)
        self.assertEqual(self.web.next_report(), {"ready": True})
        frame = frame_of(self.xserver, window)
        frame.configure(x=150, y=120)
        self.xserver.x.sync()
        wait_until(lambda: frame.get_geometry().x == 150, what="the move")
        x, y = root_position(self.xserver, window)
        deadline = time.monotonic() + 20
        seen = []
        while time.monotonic() < deadline:
            report = self.web.next_report(timeout=20)
            seen.append(report)
            if report.get("moved") == {"x": x, "y": y}:
                break
        self.assertIn({"moved": {"x": x, "y": y}}, seen)

    def test_a_dropped_file_reaches_a_drop_listener_with_its_path_and_place(self):
        from drop_test import XdndSource
        folder = tempfile.mkdtemp(prefix="pelmarin-drop-")
        self.addCleanup(shutil.rmtree, folder, True)
        dropped = os.path.join(folder, "notes.txt")
        with open(dropped, "w") as file:
            file.write("dropped")
        _, window = self.start_page("""
          window.__ORIEL__.window.getCurrent().onDragDrop((event) => report({drop: event.payload}))
            .then(() => report({ready: true}));
        """)
        self.assertEqual(self.web.next_report(), {"ready": True})
        XdndSource(self.xserver, ["file://" + dropped]).drop(window, 300, 350)
        drop = self.web.next_report()["drop"]
        self.assertEqual(drop["paths"], [dropped])
        # The drag moved a few pixels down before the drop.
        self.assertEqual(drop["position"]["x"], 300)
        self.assertIn(drop["position"]["y"], range(350, 355))

    def test_an_event_reaches_its_listener_until_unlisten(self):
        self.start_page("""
          (async () => {
            const {event} = window.__ORIEL__;
            const received = [];
            const unlisten = await event.listen('chat:message', (e) => received.push(e.payload));
            let onceCount = 0;
            await event.once('chat:message', () => onceCount++);
            await event.emit('chat:message', {text: 'first', n: 1});
            await event.emitTo({kind: 'Window', label: 'main'}, 'chat:message', 'second');
            await new Promise((r) => setTimeout(r, 300));
            await unlisten();
            await event.emit('chat:message', 'after unlisten');
            await new Promise((r) => setTimeout(r, 300));
            const refused = await event.emit('not a name', 1).catch(String);
            report({received, onceCount, refused});
          })();
        """)
        self.assertEqual(self.web.next_report(), {
            "received": [{"text": "first", "n": 1}, "second"],
            "onceCount": 1,
            "refused": "Event name must be made of letters, digits, `-`, `/`, `:` and `_`, and may not be empty",
        })

    def test_a_close_request_is_kept_open_by_a_listener_and_then_let_through(self):
        program, window = self.start_page("""
          const port = new URLSearchParams(location.search).get('port');
          addEventListener('pagehide', () =>
            navigator.sendBeacon(`http://127.0.0.1:${port}/report`, JSON.stringify({pagehide: true})));
          const current = window.__ORIEL__.window.getCurrent();
          let requests = 0;
          current.onCloseRequested((event) => {
            requests++;
            if (requests > 1) return report({request: requests});
            event.preventDefault();
            // The listener's answer goes to the shell once it has returned, and this question
            // after it: a window that went on closing on that answer is hidden by now.
            setTimeout(async () => report({request: 1, visible: await current.isVisible()}), 0);
          }).then(() => report({ready: true}));
        """)
        self.assertEqual(self.web.next_report(), {"ready": True})
        self.xserver.close_like_a_window_manager(window)
        self.assertEqual(self.web.next_report(), {"request": 1, "visible": True},
                         "the window went on closing although the listener kept it open")
        self.assertIsNone(program.process.poll(), "the window closed although the listener kept it open")
        self.assertEqual(window.get_attributes().map_state, X.IsViewable, "the window went from the screen")
        self.xserver.close_like_a_window_manager(window)
        self.assertEqual(self.web.next_report(), {"request": 2})
        # Let through, the close still goes by way of the page, whose pagehide runs.
        self.assertEqual(self.web.next_report(), {"pagehide": True})
        code, err = program.wait(timeout=30)
        self.assertEqual(code, 0, err)

    def test_a_close_listener_that_never_answers_is_passed_over_at_its_deadline(self):
        # The listener's promise never settles; one that keeps the window answers at once
        # (the test above), so it is not held to the deadline. The window goes about five
        # seconds after the first close request, however often the window manager asks.
        program, window = self.start_page("""
          window.__ORIEL__.window.getCurrent().onCloseRequested((event) => {
            report({asked: true});
            return new Promise(() => {});
          }).then(() => report({ready: true}));
        """)
        self.assertEqual(self.web.next_report(), {"ready": True})
        asked = time.monotonic()
        self.xserver.close_like_a_window_manager(window)
        self.assertEqual(self.web.next_report(), {"asked": True})
        self.xserver.close_like_a_window_manager(window)
        self.assertEqual(self.web.next_report(), {"asked": True})
        code, err = program.wait(timeout=30)
        self.assertEqual(code, 0, err)
        self.assertGreaterEqual(time.monotonic() - asked, 4.5)


if __name__ == "__main__":
    unittest.main()
