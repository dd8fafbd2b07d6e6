"""The tray module over the StatusNotifierItem protocol, against a stand-in watcher on a
private session bus: an icon made before any tray exists registers once one appears, with its
title, tooltip and pixels; an Activate from the tray reaches the page as a `tray` event."""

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
                     local_page_address)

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


class Watcher:
    def __init__(self, address):
        self.process = subprocess.Popen([sys.executable, WATCHER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address})
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))

    def next(self, timeout=20):
        return self.lines.get(timeout=timeout)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


@unittest.skipUnless(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class TrayTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="pelmarin-tray-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.bus = SessionBus(self.directory)
        self.addCleanup(self.bus.close)

    def test_an_icon_registers_when_a_tray_appears_and_its_clicks_reach_the_page(self):
        self.web.page("/cases.js", PAGE, "text/javascript")
        self.start(env={"STARTUP_URL": local_page_address(self.web, "/cases.js"),
                        "DBUS_SESSION_BUS_ADDRESS": self.bus.address}, test_pages=True)
        # No tray yet: the icon is made all the same.
        self.assertEqual(self.web.next_report(), {"made": "status"})

        watcher = Watcher(self.bus.address)
        self.addCleanup(watcher.close)
        self.assertEqual(watcher.next(), {"watching": True})
        registered = watcher.next()
        self.assertTrue(registered["registered"].startswith("org.kde.StatusNotifierItem-"))
        self.assertEqual(registered["id"], "status")
        self.assertEqual(registered["title"], "Notes")
        self.assertEqual(registered["tooltip"], "All synced")
        self.assertEqual(registered["status"], "Active")
        self.assertFalse(registered["item_is_menu"])
        # ARGB in network byte order.
        self.assertEqual(registered["pixmaps"], [[2, 1, [255, 255, 0, 0, 128, 0, 0, 255]]])

        watcher.send("activate 300 12")
        self.assertEqual(watcher.next(), {"called": "Activate"})
        self.assertEqual(self.web.next_report(), {"tray": {
            "id": "status", "kind": "Click", "button": "Left", "position": {"x": 300, "y": 12}}})


if __name__ == "__main__":
    unittest.main()
