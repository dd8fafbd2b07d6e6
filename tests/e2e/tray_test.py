"""The tray module over the StatusNotifierItem protocol, against a stand-in watcher on a
private session bus: an icon made before any tray exists registers once one appears, with its
title, tooltip and pixels; clicks and the wheel from the tray reach the page as `tray` events;
the icon's menu is read over the bus (com.canonical.dbusmenu) as trays that draw menus
themselves read it, and its choices reach the page; a tray that asks the icon to show its menu
gets the shell's own popup on the X display."""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import shutil
import unittest

from harness import (E2ETestCase, SessionBus, TEST_PAGES_BUILT, TEST_PAGES_MISSING,
                     local_page_address, needs_program, wait_until)

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures",
                       "status_notifier_watcher.py")

PAGE = """
(async () => {
  const {tray, image} = window.__ORIEL__;
  // Two pixels: opaque red, half-transparent blue.
  const icon = await image.Image.new(new Uint8Array([255, 0, 0, 255, 0, 0, 255, 128]), 2, 1);
  const status = await tray.TrayIcon.new({
    id: 'status', icon, title: 'Notes', tooltip: 'All synced', showMenuOnLeftClick: false,
    action: (payload) => report({tray: payload}),
  });
  report({made: status.id});
})();
"""

# One icon for each menu of TREES, and the icon "status" whose menu the tests use: Mute (a
# check item), Show, which makes the page rename Mute and then add an item to the menu, and
# Quit. Every `menu` event is reported, with Mute's state.
MENU_PAGE = """
(async () => {
  const {tray, menu, image, event} = window.__ORIEL__;
  const {Menu, MenuItem, CheckMenuItem, IconMenuItem} = menu;
  const pixel = await image.Image.new(new Uint8Array([255, 0, 0, 255]), 1, 1);
  const trees = {
    plain: await Menu.new({items: [
      {id: 'open', text: 'Open'}, {id: 'save-as', text: 'Save_as'}, {item: 'Separator'},
      {id: 'print', text: 'Print', enabled: false}]}),
    nested: await Menu.new({items: [
      {id: 'recent', text: 'Recent', items: [{id: 'a', text: 'a.txt'}, {id: 'b', text: 'b.txt'}]},
      await CheckMenuItem.new({id: 'wrap', text: 'Wrap', checked: true}),
      {id: 'save', text: 'Save', accelerator: 'CmdOrCtrl+Shift+S'}]}),
    pictures: await Menu.new({items: [
      await IconMenuItem.new({id: 'picture', text: 'Picture', icon: pixel}), {item: 'Quit'}]}),
    none: null,
  };
  for (const [id, tree] of Object.entries(trees)) await tray.TrayIcon.new({id, menu: tree});

  const mute = await CheckMenuItem.new({id: 'mute', text: 'Mute'});
  const statusMenu = await Menu.new({items: [mute, {id: 'show', text: 'Show'}, {item: 'Quit'}]});
  await event.listen('menu', async (e) => {
    report({menu: e.payload, muted: await mute.isChecked()});
    if (e.payload === 'show') {
      await mute.setText('Mute_all');
      await statusMenu.append(await MenuItem.new({id: 'later', text: 'Added later'}));
      report({appended: true});
    }
  });
  await tray.TrayIcon.new({id: 'status', menu: statusMenu, showMenuOnLeftClick: false});
  report({made: true});
})();
"""


def entry(number, label, **extra):
    """A standard item as GetLayout gives it."""
    return {"id": number, "label": label, "enabled": extra.pop("enabled", True), "visible": True,
            **{name.replace("_", "-"): value for name, value in extra.items()}}


def root(*items):
    node = {"id": 0, "children-display": "submenu"}
    if items:
        node["items"] = list(items)
    return node


# The trees of MENU_PAGE as a tray reads them: items numbered depth first, underscores doubled
# (a single one would mark a mnemonic), shortcuts in GDK's key names.
TREES = {
    "plain": root(entry(1, "Open"), entry(2, "Save__as"),
                  {"id": 3, "type": "separator", "visible": True},
                  entry(4, "Print", enabled=False)),
    "nested": root(entry(1, "Recent", children_display="submenu",
                         items=[entry(2, "a.txt"), entry(3, "b.txt")]),
                   entry(4, "Wrap", toggle_type="checkmark", toggle_state=1),
                   entry(5, "Save", shortcut=[["Control", "Shift", "S"]])),
    "pictures": root(entry(1, "Picture", icon_data="png"),
                     entry(2, "Quit pelmarin", shortcut=[["Control", "Q"]])),
    "none": root(),
}


class Watcher:
    """The stand-in watcher as a process: its answers on one queue, the menu signals that it
    sees on another."""

    def __init__(self, address):
        self.process = subprocess.Popen([sys.executable, WATCHER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address})
        self.lines = queue.Queue()
        self.signals = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            message = json.loads(line)
            (self.signals if "signal" in message else self.lines).put(message)

    def next(self, timeout=20):
        return self.lines.get(timeout=timeout)

    def next_signal(self, timeout=20):
        return self.signals.get(timeout=timeout)

    def send(self, *words):
        self.process.stdin.write(" ".join(str(word) for word in words) + "\n")
        self.process.stdin.flush()

    def ask(self, *words):
        self.send(*words)
        return self.next()

    def registrations(self, count):
        """The next `count` icons to register, by their Id."""
        found = {}
        while len(found) < count:
            registered = self.next()
            found[registered["id"]] = registered
        return found

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class TrayTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="pelmarin-tray-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.bus = SessionBus(self.directory)
        self.addCleanup(self.bus.close)

    def start_page(self, script):
        self.web.page("/cases.js", script, "text/javascript")
        return self.start(env={"STARTUP_URL": local_page_address(self.web, "/cases.js"),
                               "DBUS_SESSION_BUS_ADDRESS": self.bus.address}, test_pages=True)

    def watch(self):
        watcher = Watcher(self.bus.address)
        self.addCleanup(watcher.close)
        self.assertEqual(watcher.next(), {"watching": True})
        return watcher

    def test_an_icon_registers_when_a_tray_appears_and_its_clicks_reach_the_page(self):
        self.start_page(PAGE)
        # No tray yet: the icon is made all the same.
        self.assertEqual(self.web.next_report(), {"made": "status"})

        watcher = self.watch()
        registered = watcher.next()
        service = registered["registered"]
        self.assertTrue(service.startswith("org.kde.StatusNotifierItem-"))
        self.assertEqual(registered["id"], "status")
        self.assertEqual(registered["title"], "Notes")
        self.assertEqual(registered["tooltip"], "All synced")
        self.assertEqual(registered["status"], "Active")
        self.assertFalse(registered["item_is_menu"])
        self.assertEqual(registered["menu"], "/MenuBar")
        # ARGB in network byte order.
        self.assertEqual(registered["pixmaps"], [[2, 1, [255, 255, 0, 0, 128, 0, 0, 255]]])

        for words, event in [
            (("activate", 300, 12),
             {"kind": "Click", "button": "Left", "position": {"x": 300, "y": 12}}),
            (("secondary", 5, 6),
             {"kind": "Click", "button": "Middle", "position": {"x": 5, "y": 6}}),
            (("scroll", -120, "vertical"),
             {"kind": "Scroll", "delta": -120, "orientation": "Vertical"}),
            (("scroll", 2, "Horizontal"),
             {"kind": "Scroll", "delta": 2, "orientation": "Horizontal"}),
        ]:
            with self.subTest(words=words):
                self.assertIn("called", watcher.ask(words[0], service, *words[1:]))
                self.assertEqual(self.web.next_report(), {"tray": {"id": "status", **event}})

        refused = watcher.ask("scroll", service, 1, "diagonal")
        self.assertEqual(refused["error"], "org.freedesktop.DBus.Error.InvalidArgs")
        self.assertIn('"diagonal"', refused["message"])
        # The refused scroll reached nobody: the next event is the next click.
        watcher.ask("activate", service, 1, 2)
        self.assertEqual(self.web.next_report()["tray"]["position"], {"x": 1, "y": 2})

    def test_a_tray_reads_the_menu_over_the_bus_and_its_choices_reach_the_page(self):
        program = self.start_page(MENU_PAGE)
        self.assertEqual(self.web.next_report(), {"made": True})
        watcher = self.watch()
        icons = watcher.registrations(len(TREES) + 1)

        for name, expected in TREES.items():
            with self.subTest(menu=name):
                read = watcher.ask("layout", icons[name]["registered"])
                self.assertEqual(read["layout"], expected)
                self.assertEqual(read["revision"], 1 if name == "none" else 2)
                self.assertEqual(icons[name]["item_is_menu"], name != "none")

        status = icons["status"]["registered"]
        owner = icons["status"]["owner"]
        read = watcher.ask("layout", status)
        self.assertEqual(read["layout"], root(
            entry(1, "Mute", toggle_type="checkmark", toggle_state=0), entry(2, "Show"),
            entry(3, "Quit pelmarin", shortcut=[["Control", "Q"]])))
        self.assertFalse(icons["status"]["item_is_menu"])

        # A click on the check item reaches the page with its new state, and the tray is told
        # of the state, under the same numbers.
        self.assertEqual(watcher.ask("event", status, 1, "clicked"), {"called": "Event"})
        self.assertEqual(self.web.next_report(), {"menu": "mute", "muted": True})
        self.assertEqual(watcher.next_signal(), {"signal": "ItemsPropertiesUpdated", "owner": owner,
                                                 "updated": [[1, {"toggle-state": 1}]],
                                                 "removed": []})
        self.assertEqual(watcher.ask("property", status, 1, "toggle-state"),
                         {"called": "GetProperty", "value": 1})
        # Hovering chooses nothing; the tray's copy is never behind.
        self.assertEqual(watcher.ask("event", status, 2, "hovered"), {"called": "Event"})
        self.assertEqual(watcher.ask("about", status, 0),
                         {"called": "AboutToShow", "need_update": False})

        # Show makes the page rename Mute, a new value under the same number, and then add an
        # item: a new layout, whose numbers are all new.
        watcher.ask("event", status, 2, "clicked")
        self.assertEqual(self.web.next_report(), {"menu": "show", "muted": True})
        self.assertEqual(self.web.next_report(), {"appended": True})
        self.assertEqual(watcher.next_signal(), {"signal": "ItemsPropertiesUpdated", "owner": owner,
                                                 "updated": [[1, {"label": "Mute__all"}]],
                                                 "removed": []})
        self.assertEqual(watcher.next_signal(),
                         {"signal": "LayoutUpdated", "owner": owner, "revision": 3, "parent": 0})
        read = watcher.ask("layout", status)
        self.assertEqual(read["revision"], 3)
        self.assertEqual(read["layout"], root(
            entry(4, "Mute__all", toggle_type="checkmark", toggle_state=1), entry(5, "Show"),
            entry(6, "Quit pelmarin", shortcut=[["Control", "Q"]]), entry(7, "Added later")))

        # Numbers not in use, the old layout's among them, are refused and reach nobody.
        for words in [("event", status, 1, "clicked"), ("event", status, 99999, "clicked"),
                      ("property", status, 8, "label"), ("about", status, -3)]:
            with self.subTest(words=words):
                refused = watcher.ask(*words)
                self.assertEqual(refused["error"], "org.freedesktop.DBus.Error.InvalidArgs")
                self.assertIn("no menu item has the id", refused["message"])
        refused = watcher.ask("property", status, 7, "colour")
        self.assertEqual(refused["error"], "org.freedesktop.DBus.Error.InvalidArgs")
        self.assertEqual(watcher.ask("group", status, 4, 12345),
                         {"called": "EventGroup", "id_errors": [12345]})
        self.assertEqual(self.web.next_report(), {"menu": "mute", "muted": False})
        self.assertEqual(watcher.ask("group", status, 12345)["error"],
                         "org.freedesktop.DBus.Error.InvalidArgs")

        # Quit acts by itself: every window is asked to close, and the program ends.
        self.assertEqual(watcher.ask("event", status, 6, "clicked"), {"called": "Event"})
        code, _ = program.wait(timeout=30)
        self.assertEqual(code, 0)

    def test_a_tray_that_asks_for_the_menu_gets_the_shells_popup(self):
        self.start_page(MENU_PAGE)
        self.assertEqual(self.web.next_report(), {"made": True})
        watcher = self.watch()
        status = watcher.registrations(len(TREES) + 1)["status"]["registered"]
        root_window = self.xserver.x.screen().root

        watcher.ask("context", status, 300, 200)
        menus = wait_until(self.xserver.popup_menus, what="the tray menu")
        place = menus[0].translate_coords(root_window, 0, 0)
        self.assertAlmostEqual(-place.x, 300, delta=4)
        self.assertAlmostEqual(-place.y, 200, delta=4)
        self.xserver.press(menus[0], "Escape")
        wait_until(lambda: not self.xserver.popup_menus(), what="the tray menu to close")
        # The right click itself reached nobody, since the page has no action for it; the
        # menu closed without a choice.
        self.assertTrue(self.web.reports.empty())

        # Again, and the first item is chosen: the same as a choice read over the bus.
        watcher.ask("context", status, 300, 200)
        menus = wait_until(self.xserver.popup_menus, what="the tray menu again")
        self.xserver.click(menus[0], 20, 10)
        self.assertEqual(self.web.next_report(), {"menu": "mute", "muted": True})
        wait_until(lambda: not self.xserver.popup_menus(), what="the tray menu to close after the choice")


if __name__ == "__main__":
    unittest.main()
