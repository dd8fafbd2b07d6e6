"""The tray icon of the Windows product under Wine, whose shell puts notification icons into
the X desktop's system tray: a stand-in tray on the test's X server docks the icon, which shows
the page's pixels; a real click on it reaches the page as the `tray` event, and the icon goes
from the tray when the page removes it. The product runs with the stand-in for the WebView2
runtime (standin/), whose page makes the calls."""

import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import wait_until  # noqa: E402
from standin_product import StandInTestCase, call  # noqa: E402
from Xlib import X, display as xdisplay, protocol  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

# Where the stand-in tray shows its first icon, on the root window.
BOX = (100, 100, 32, 32)

SYSTEM_TRAY_REQUEST_DOCK = 0
XEMBED_EMBEDDED_NOTIFY = 0


class StandInTray:
    """The desktop's system tray as the XEMBED system tray protocol describes it: it owns the
    screen's tray selection, tells the clients so, and docks each icon that asks into a box of
    its own on the root window."""

    def __init__(self, display_name):
        self.x = xdisplay.Display(display_name)
        screen = self.x.screen()
        self.root = screen.root
        self.owner = self.root.create_window(0, 0, 1, 1, 0, screen.root_depth)
        self.selection = self.x.intern_atom("_NET_SYSTEM_TRAY_S0")
        self.opcode = self.x.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
        self.xembed = self.x.intern_atom("_XEMBED")
        self.owner.set_selection_owner(self.selection, X.CurrentTime)
        announce = protocol.event.ClientMessage(
            window=self.root, client_type=self.x.intern_atom("MANAGER"),
            data=(32, [X.CurrentTime, self.selection, self.owner.id, 0, 0]))
        self.root.send_event(announce, event_mask=X.StructureNotifyMask)
        self.x.flush()
        self.lock = threading.Lock()
        self.icons = []
        self.gone = set()
        self.stopped = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopped:
            while self.x.pending_events():
                self._handle(self.x.next_event())
            time.sleep(0.02)

    def _handle(self, event):
        if event.type == X.ClientMessage and event.client_type == self.opcode:
            _, message, client, *_ = event.data[1]
            if message == SYSTEM_TRAY_REQUEST_DOCK:
                self._dock(client)
        elif event.type in (X.DestroyNotify, X.UnmapNotify):
            with self.lock:
                self.gone.add(event.window.id)

    def _dock(self, client):
        screen = self.x.screen()
        left, top, width, height = BOX
        left += 40 * len(self.icons)
        box = self.root.create_window(left, top, width, height, 0, screen.root_depth,
                                      background_pixel=screen.white_pixel,
                                      event_mask=X.SubstructureNotifyMask)
        box.map()
        icon = self.x.create_resource_object("window", client)
        icon.reparent(box, 0, 0)
        icon.configure(width=width, height=height)
        icon.map()
        notify = protocol.event.ClientMessage(
            window=icon, client_type=self.xembed,
            data=(32, [X.CurrentTime, XEMBED_EMBEDDED_NOTIFY, 0, box.id, 0]))
        icon.send_event(notify, event_mask=X.NoEventMask)
        self.x.sync()
        with self.lock:
            self.icons.append((icon.id, (left, top)))

    def docked(self):
        with self.lock:
            return list(self.icons)

    def is_gone(self, icon):
        with self.lock:
            return icon in self.gone

    def close(self):
        self.stopped = True
        self.thread.join(timeout=5)
        self.x.close()


class TrayIconTest(StandInTestCase):
    def setUp(self):
        super().setUp()
        self.tray = StandInTray(self.xserver.name)
        self.addCleanup(self.tray.close)

    def page_events(self, name):
        """The payloads of the events `name` that reached the page's listeners, in order."""
        found = []
        for entry in self.events():
            source = entry.get("source", "") if entry["event"] == "script" else ""
            if "__ORIEL_EVENTS__.dispatch(" in source:
                message = json.loads(source[source.index(", ") + 2:source.rindex(");")])
                if message["event"] == name:
                    found.append(message["payload"])
        return found

    def answers(self):
        return {e["message"]["id"]: json.loads(e["message"]["body"])
                for e in self.events() if e["event"] == "posted"}

    def answer(self, message_id):
        """The body of the answer `message_id`, once it is posted: the shell shows an icon while
        it handles the call, so the tray may see the icon before the page has its answer."""
        return wait_until(lambda: self.answers().get(message_id), 30,
                          what=f"the answer {message_id}")

    def test_the_icon_docks_with_its_pixels_and_its_clicks_reach_the_page(self):
        red = [255, 0, 0, 255] * (16 * 16)
        actions = [
            call(0, "plugin:event|listen",
                 {"event": "tray", "target": {"kind": "Any"}, "handler": 7}),
            call(1, "plugin:tray|new",
                 {"options": {"id": "status", "tooltip": "All synced",
                              "icon": {"width": 16, "height": 16, "rgba": red}}}),
            {"wait_posted": 2},
            {"wait_script": '"button":"Left"'},
            call(2, "plugin:tray|remove_by_id", {"id": "status"}),
        ]
        program = self.start_product(actions)

        icons = wait_until(self.tray.docked, 60, what="the icon to dock in the tray")
        self.assertEqual(len(icons), 1)
        icon, (left, top) = icons[0]
        self.assertEqual(self.answer(3)[1], "status")

        # Wine draws the icon in the middle of its window.
        window = self.xserver.x.create_resource_object("window", icon)
        wait_until(lambda: self.xserver.capture(window).pixel(BOX[2] // 2, BOX[3] // 2) ==
                   (255, 0, 0), 20, what="the icon's red pixels")

        self.click(left + 10, top + 12, button=1)
        payloads = wait_until(lambda: self.page_events("tray"), 30,
                              what="the click to reach the page")
        self.assertEqual(payloads, [{"id": "status", "kind": "Click", "button": "Left",
                                     "position": {"x": left + 10, "y": top + 12}}])
        wait_until(lambda: self.tray.is_gone(icon), 30, what="the icon to leave the tray")

        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)

    def test_a_right_click_opens_the_menu_and_its_item_reaches_the_page(self):
        # Resource ids count from 1 in the order the page makes things.
        actions = [
            call(0, "plugin:event|listen",
                 {"event": "tray", "target": {"kind": "Any"}, "handler": 7}),
            call(1, "plugin:event|listen",
                 {"event": "menu", "target": {"kind": "Any"}, "handler": 8}),
            call(2, "plugin:menu|new",
                 {"kind": "MenuItem", "options": {"id": "sync", "text": "Sync now"}}),
            {"wait_posted": 3},
            call(3, "plugin:menu|new", {"kind": "Menu", "options": {"items": [1]}}),
            {"wait_posted": 4},
            call(4, "plugin:tray|new", {"options": {"id": "status", "menu": 2}}),
            {"wait_posted": 5},
        ]
        program = self.start_product(actions)
        icon, (left, top) = wait_until(self.tray.docked, 60, what="the icon to dock")[0]
        self.assertEqual(self.answer(9), [3, "status"])

        before = {window.id for window in self.xserver.mapped_windows()}
        self.click(left + 10, top + 12, button=3)
        self.assertEqual(wait_until(lambda: self.page_events("tray"), 30, what="the right click"),
                         [{"id": "status", "kind": "Click", "button": "Right",
                           "position": {"x": left + 10, "y": top + 12}}])
        popup = wait_until(lambda: next((w for w in self.xserver.mapped_windows()
                                         if w.id not in before), None), 30,
                           what="the tray menu to open")
        # The menu opens at the click, and its one item is at its top.
        origin = popup.translate_coords(self.xserver.x.screen().root, 0, 0)
        self.assertEqual((-origin.x, -origin.y), (left + 10, top + 12))
        self.click(-origin.x + 20, -origin.y + 8, button=1)
        self.assertEqual(wait_until(lambda: self.page_events("menu"), 30, what="the chosen item"),
                         ["sync"])
        self.assertFalse(self.tray.is_gone(icon))

        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)

    def click(self, x, y, button):
        root = self.xserver.x.screen().root
        root.warp_pointer(x, y)
        self.xserver.x.sync()
        xtest.fake_input(self.xserver.x, X.ButtonPress, button)
        xtest.fake_input(self.xserver.x, X.ButtonRelease, button)
        self.xserver.x.sync()


if __name__ == "__main__":
    unittest.main()
