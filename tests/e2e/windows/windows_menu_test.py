"""Menus and the window's facts in the Windows program under Wine on a private X server: a menu
bar that a page sets sits on the real window above the web view, and its items, chosen by their
shortcut or with the mouse, reach the page as `menu` events; context menus open where asked and
close again; the window and web-view modules answer from the real window. The page is the
recording engine's: its calls go through the window's real command bridge."""

import json
import os
import sys
import time
import unittest

from Xlib import X
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_window_test import TITLE, WindowsTestCase, wait_until  # noqa: E402

LOCAL = "http://oriel.localhost"
WIDTH, HEIGHT = 600, 700


def call(command, **args):
    return {"command": command, "args": args, "origin": LOCAL}


def new(kind, **options):
    return call("plugin:menu|new", kind=kind, options=options)


# Resource ids count from 1 in the window's table, so the calls can name the items they made.
LISTEN = call("plugin:event|listen", event="menu", target={"kind": "Any"}, handler=1)
BAR = [
    LISTEN,
    new("MenuItem", id="hello", text="Say Hello", accelerator="CmdOrCtrl+Shift+H"),  # rid 1
    new("Check", id="wrap", text="Wrap", checked=False),  # rid 2
    new("Predefined", item="Copy"),  # rid 3
    new("Submenu", id="file", text="File", items=[[1, "MenuItem"], [2, "Check"], [3, "Predefined"]]),
    new("Menu", items=[[4, "Submenu"]]),  # rid 5
    call("plugin:window|inner_size"),
    call("plugin:menu|set_as_window_menu", rid=5, kind="Menu"),
    call("plugin:window|inner_size"),
    call("plugin:webview|webview_size"),
    call("plugin:webview|webview_position"),
]


class MenuTestCase(WindowsTestCase):
    def run_calls(self, calls):
        program = self.start(env={"STARTUP_URL": "http://127.0.0.1:9/",
                                  "PELMARIN_TEST_ENGINE_CALLS": json.dumps(calls)})
        window = self.xserver.find_window(TITLE, timeout=60)
        wait_until(lambda: len(self.answers(program)) == len(calls), 30,
                   what="an answer to every call")
        return program, window

    @staticmethod
    def answers(program):
        return {e["call"]: e for e in program.events() if e["event"] == "answer"}

    def assert_answered(self, program, expected):
        answers = self.answers(program)
        for index, payload in expected.items():
            with self.subTest(call=index):
                self.assertTrue(answers[index]["ok"], answers[index]["payload"])
                self.assertEqual(answers[index]["payload"], payload)

    @staticmethod
    def menu_events(program):
        """The ids of the `menu` events that reached the page's listener."""
        found = []
        for entry in program.events():
            if entry["event"] == "script" and '"event":"menu"' in entry["source"]:
                found.append(json.loads(entry["source"][entry["source"].index("{"):
                                                        entry["source"].rindex("}") + 1])["payload"])
        return found

    def wait_for_menu_events(self, program, count):
        return wait_until(lambda: len(self.menu_events(program)) >= count and
                          self.menu_events(program), 20, what=f"{count} menu events")

    def popups(self, main):
        """Wine's menus: windows that the X server shows without a window manager's say."""
        shown = []
        for window in self.xserver.mapped_windows():
            try:
                if window.id != main.id and window.get_attributes().override_redirect:
                    shown.append(window)
            except Exception:
                continue
        return shown

    def click_in_menu(self, menu, x, y):
        """Clicks at `x`, `y` in an open menu without moving the input focus to it, which
        would make Wine close the menu as one whose window lost the focus."""
        origin = menu.translate_coords(self.xserver.x.screen().root, 0, 0)
        xtest.fake_input(self.xserver.x, X.MotionNotify, x=-origin.x + x, y=-origin.y + y)
        self.xserver.x.sync()
        # The menu selects the item under the pointer before the click chooses it.
        time.sleep(0.3)
        xtest.fake_input(self.xserver.x, X.ButtonPress, 1)
        xtest.fake_input(self.xserver.x, X.ButtonRelease, 1)
        self.xserver.x.sync()

    def close_window(self, program, window):
        self.xserver.close_like_a_window_manager(window)
        code, err = program.wait()
        self.assertEqual(code, 0, err)


class MenuBarTest(MenuTestCase):
    def test_a_bar_sits_above_the_web_view_and_its_items_reach_the_page(self):
        program, window = self.run_calls(BAR)
        self.assert_answered(program, {1: [1, "hello"], 2: [2, "wrap"], 5: [5, "5"], 7: None})
        answers = self.answers(program)
        size = {"width": WIDTH, "height": HEIGHT}
        # The bar takes its height from the web view; the inner size stays the window's.
        self.assertEqual(answers[6]["payload"], size)
        self.assertEqual(answers[8]["payload"], size)
        bar = answers[10]["payload"]["y"]
        self.assertGreater(bar, 10)
        self.assertEqual(answers[10]["payload"]["x"], 0)
        self.assertEqual(answers[9]["payload"], {"width": WIDTH, "height": HEIGHT - bar})
        resizes = [e for e in program.events() if e["event"] == "resize"]
        self.assertEqual((resizes[-1]["width"], resizes[-1]["height"]), (WIDTH, HEIGHT - bar))
        # The X window holds the bar and the client area, as the inner size does.
        self.assertEqual(self.xserver.size(window), (WIDTH, HEIGHT))

        # The shortcuts: one of an item, one of a predefined item that acts in the page.
        self.xserver.press(window, "Control_L", "Shift_L", "h")
        self.assertEqual(self.wait_for_menu_events(program, 1), ["hello"])
        self.xserver.press(window, "Control_L", "c")
        program.wait_for_event(lambda e: e["event"] == "editing" and e["command"] == "copy",
                               "the copy command")

        # The mouse: File opens its menu, whose second item is Wrap.
        self.xserver.click(window, 15, bar // 2)
        menus = wait_until(lambda: self.popups(window), 20, what="the File menu")
        item = menus[0].get_geometry().height // 3
        self.click_in_menu(menus[0], 20, item + item // 2)
        self.assertEqual(self.wait_for_menu_events(program, 2), ["hello", "wrap"])
        wait_until(lambda: not self.popups(window), 20, what="the menu to close")
        self.close_window(program, window)


class PredefinedItemTest(MenuTestCase):
    APP_BAR = [
        new("Predefined", item="Quit"),  # rid 1, Ctrl+Q
        new("Predefined", item="About"),  # rid 2
        new("Submenu", text="App", items=[[1, "Predefined"], [2, "Predefined"]]),
        new("Menu", items=[[3, "Submenu"]]),  # rid 4
        call("plugin:menu|set_as_window_menu", rid=4, kind="Menu"),
    ]

    def test_quit_goes_through_the_close_request(self):
        # A listener of close requests holds the window until it answers; without one the
        # window closes and the program ends as when its last window closes.
        hold = call("plugin:event|listen", event="oriel://close-requested",
                    target={"kind": "Any"}, handler=7)
        for name, listener in (("held", True), ("closed", False)):
            with self.subTest(name):
                program, window = self.run_calls(([hold] if listener else []) + self.APP_BAR)
                self.xserver.press(window, "Control_L", "q")
                if listener:
                    program.wait_for_event(
                        lambda e: e["event"] == "script" and "oriel://close-requested" in
                        e["source"], "the close request at the page")
                    self.assertIsNone(program.process.poll())
                    program.close()
                else:
                    code, err = program.wait()
                    self.assertEqual(code, 0, err)

    def test_about_shows_the_apps_name_and_version(self):
        program, window = self.run_calls(self.APP_BAR)
        self.xserver.click(window, 15, 8)
        menus = wait_until(lambda: self.popups(window), 20, what="the App menu")
        height = menus[0].get_geometry().height
        self.click_in_menu(menus[0], 20, height - 8)
        about = self.xserver.find_window("About pelmarin", timeout=20)
        self.xserver.press(about, "Return")
        wait_until(lambda: not self.xserver.windows_titled("About pelmarin", mapped=True), 20,
                   what="the About box to close")
        self.close_window(program, window)


class ContextMenuTest(MenuTestCase):
    def test_context_menus_open_where_asked_and_close(self):
        calls = [
            LISTEN,
            new("MenuItem", id="rename", text="Rename"),
            new("Predefined", item="Separator"),
            new("MenuItem", id="delete", text="Delete"),
            new("Menu", items=[[1, "MenuItem"], [2, "Predefined"], [3, "MenuItem"]]),  # rid 4
            # A bar above the web view, whose pixels the first menu's place counts in.
            new("MenuItem", id="open", text="Open"),
            new("Submenu", text="File", items=[[5, "MenuItem"]]),
            new("Menu", items=[[6, "Submenu"]]),  # rid 7
            call("plugin:menu|set_as_window_menu", rid=7, kind="Menu"),
            call("plugin:webview|webview_position"),
            # The first opens at a place in the web view; the second, once the first has
            # closed, where the pointer is.
            call("plugin:menu|popup", rid=4, kind="Menu", at={"x": 40, "y": 60}),
            call("plugin:menu|popup", rid=4, kind="Menu"),
        ]
        program, window = self.run_calls(calls)
        self.assert_answered(program, {4: [4, "4"], 8: None, 10: None, 11: None})
        bar = self.answers(program)[9]["payload"]["y"]
        self.assertGreater(bar, 10)
        first = wait_until(lambda: self.popups(window), 20, what="the first context menu")[0]
        root = self.xserver.x.screen().root
        main_at = window.translate_coords(root, 0, 0)
        menu_at = first.translate_coords(root, 0, 0)
        self.assertAlmostEqual(main_at.x - menu_at.x, 40, delta=2)
        self.assertAlmostEqual(main_at.y - menu_at.y, bar + 60, delta=2)
        self.xserver.press(first, "Escape")

        def second_menu():
            shown = self.popups(window)
            return shown and shown[0].id != first.id and shown
        second = wait_until(second_menu, 20, what="the second context menu")[0]
        height = second.get_geometry().height
        self.click_in_menu(second, 20, height - 8)
        self.assertEqual(self.wait_for_menu_events(program, 1), ["delete"])
        self.close_window(program, window)


class WindowFactsTest(MenuTestCase):
    FACTS = ["title", "inner_size", "outer_size", "inner_position", "outer_position",
             "scale_factor", "is_maximized", "is_minimized", "is_fullscreen", "is_decorated",
             "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
             "is_enabled", "is_always_on_top", "theme", "current_monitor", "primary_monitor",
             "available_monitors", "cursor_position"]

    def facts(self, program):
        answers = self.answers(program)
        for index, name in enumerate(self.FACTS):
            self.assertTrue(answers[index]["ok"], (name, answers[index]["payload"]))
        return {name: answers[index]["payload"] for index, name in enumerate(self.FACTS)}

    def test_the_window_module_answers_from_the_real_window(self):
        program, window = self.run_calls([call("plugin:window|" + name) for name in self.FACTS])
        facts = self.facts(program)
        expected = {
            "title": TITLE, "inner_size": {"width": WIDTH, "height": HEIGHT}, "scale_factor": 1.0,
            "is_maximized": False, "is_minimized": False, "is_fullscreen": False,
            "is_decorated": True, "is_resizable": True, "is_maximizable": True,
            "is_minimizable": True, "is_closable": True, "is_visible": True, "is_enabled": True,
            "is_always_on_top": False, "theme": "light",
        }
        for name, value in expected.items():
            with self.subTest(fact=name):
                self.assertEqual(facts[name], value)
        # The content area is where X shows the window; the frame is around it.
        root = self.xserver.x.screen().root
        place = window.translate_coords(root, 0, 0)
        self.assertEqual(facts["inner_position"], {"x": -place.x, "y": -place.y})
        inner, outer = facts["inner_position"], facts["outer_position"]
        self.assertLess(outer["x"], inner["x"])
        self.assertLess(outer["y"], inner["y"])
        self.assertGreater(outer["x"] + facts["outer_size"]["width"], inner["x"] + WIDTH)
        self.assertGreater(outer["y"] + facts["outer_size"]["height"], inner["y"] + HEIGHT)
        # The one monitor of the X server, 1280 by 1024.
        screen = {"width": 1280, "height": 1024}
        self.assertEqual(facts["current_monitor"]["size"], screen)
        self.assertEqual(facts["current_monitor"]["position"], {"x": 0, "y": 0})
        self.assertEqual(facts["primary_monitor"], facts["current_monitor"])
        self.assertEqual(facts["available_monitors"], [facts["current_monitor"]])
        self.assertEqual(set(facts["cursor_position"]), {"x", "y"})
        self.close_window(program, window)

    def test_the_webview_module_answers_from_the_real_window(self):
        program, window = self.run_calls([call("plugin:webview|webview_size"),
                                          call("plugin:webview|webview_position"),
                                          call("plugin:webview|internal_toggle_devtools")])
        # Without a bar the web view fills the content area. A release build's window has no
        # developer tools unless its settings ask for them, so the toggle does nothing.
        self.assert_answered(program, {0: {"width": WIDTH, "height": HEIGHT},
                                       1: {"x": 0, "y": 0}, 2: None})
        self.close_window(program, window)
        self.assertFalse([e for e in program.events() if e["event"] == "devtools"])

    def test_the_theme_follows_the_apps_colour_setting(self):
        self.prefix.run("reg", "add",
                        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", "0", "/f",
                        display=self.xserver.name)
        program, window = self.run_calls([call("plugin:window|theme")])
        self.assert_answered(program, {0: "dark"})
        self.close_window(program, window)


if __name__ == "__main__":
    unittest.main()
