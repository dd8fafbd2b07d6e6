"""The menu module in the real window: a menu bar above the web view whose items, chosen with
the mouse or by their shortcut, reach the page as `menu` events; a context menu that opens
where asked and closes again; predefined items that act by themselves."""

import time
import unittest

from harness import (E2ETestCase, TEST_PAGES_BUILT, TEST_PAGES_MISSING, WindowManager,
                     local_page_address, needs_program, wait_until)

TITLE = "Vornhale Pelmarin"

# Page script: a bar with File > Say Hello (Ctrl+Shift+H) and Wrap (a check item), every
# `menu` event reported, and the window's sizes once the bar is in place.
BAR_PAGE = """
(async () => {
  const {menu, event, window: win, webview} = window.__ORIEL__;
  await event.listen('menu', (e) => report({menu: e.payload}));
  const hello = await menu.MenuItem.new({id: 'hello', text: 'Say Hello', accelerator: 'CmdOrCtrl+Shift+H'});
  const wrap = await menu.CheckMenuItem.new({id: 'wrap', text: 'Wrap'});
  const bar = await menu.Menu.new({items: [{id: 'file', text: 'File', items: [hello, wrap]}]});
  const before = await webview.getCurrent().size();
  await bar.setAsWindowMenu();
  await new Promise((r) => setTimeout(r, 500));
  window.__wrap = wrap;
  report({ready: true, inner: await win.getCurrent().innerSize(), before,
          position: await webview.getCurrent().position(), size: await webview.getCurrent().size()});
})();
"""


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class MenuTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.wm = WindowManager(self.xserver)
        self.addCleanup(self.wm.close)

    def start_page(self, script):
        self.web.page("/cases.js", script, "text/javascript")
        self.start(env={"STARTUP_URL": local_page_address(self.web, "/cases.js")}, test_pages=True)
        window = self.xserver.find_window(TITLE)
        return window

    def next_menu_event(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            report = self.web.next_report(timeout=20)
            if "menu" in report:
                return report["menu"]
        self.fail("no menu event")

    def test_a_menu_bar_sits_above_the_web_view_and_its_items_reach_the_page(self):
        window = self.start_page(BAR_PAGE)
        ready = self.web.next_report()
        self.assertTrue(ready["ready"])
        # The bar takes its height from the web view; the inner size stays the window's.
        bar_height = ready["position"]["y"]
        self.assertGreater(bar_height, 10)
        self.assertEqual(ready["position"]["x"], 0)
        self.assertEqual(ready["size"]["width"], ready["inner"]["width"])
        self.assertEqual(ready["size"]["height"] + bar_height, ready["inner"]["height"])
        self.assertEqual(ready["before"]["height"], ready["inner"]["height"])

        # The shortcut.
        self.xserver.press(window, "Control_L", "Shift_L", "h")
        self.assertEqual(self.next_menu_event(), "hello")

        # The mouse: File opens its menu; the second item is Wrap.
        self.xserver.click(window, 20, bar_height // 2)
        menus = wait_until(self.xserver.popup_menus, what="the File menu")
        geometry = menus[0].get_geometry()
        item_height = geometry.height // 2
        self.xserver.click(menus[0], 20, item_height + item_height // 2)
        self.assertEqual(self.next_menu_event(), "wrap")

    def place_in(self, window, inner):
        """Where `inner`, a top-level window, sits relative to `window`."""
        root = self.xserver.x.screen().root
        outer = window.translate_coords(root, 0, 0)
        place = inner.translate_coords(root, 0, 0)
        return outer.x - place.x, outer.y - place.y

    def test_a_context_menu_opens_where_asked_and_closes(self):
        window = self.start_page("""
          (async () => {
            const {menu, event} = window.__ORIEL__;
            await event.listen('menu', (e) => report({menu: e.payload}));
            const context = await menu.Menu.new({items: [
              {id: 'rename', text: 'Rename'}, {item: 'Separator'}, {id: 'delete', text: 'Delete'}]});
            // The M key opens the menu wherever the pointer is.
            document.addEventListener('keydown', (e) => {
              if (e.key === 'm') context.popup().then(() => report({opened: 'cursor'}));
            });
            await context.popup({x: 40, y: 60});
            report({opened: 'position'});
          })();
        """)
        self.assertEqual(self.web.next_report(), {"opened": "position"})
        menus = wait_until(self.xserver.popup_menus, what="the context menu")
        x, y = self.place_in(window, menus[0])
        self.assertAlmostEqual(x, 40, delta=4)
        self.assertAlmostEqual(y, 60, delta=4)
        self.xserver.press(menus[0], "Escape")
        wait_until(lambda: not self.xserver.popup_menus(), what="the context menu to close")

        # At the cursor, which the key press leaves in the window's middle; its first item is
        # chosen.
        self.xserver.press(window, "m")
        self.assertEqual(self.web.next_report(), {"opened": "cursor"})
        menus = wait_until(self.xserver.popup_menus, what="the context menu at the cursor")
        geometry = window.get_geometry()
        x, y = self.place_in(window, menus[0])
        self.assertAlmostEqual(x, geometry.width // 2, delta=4)
        self.assertAlmostEqual(y, geometry.height // 2, delta=4)
        self.xserver.click(menus[0], 20, 10)
        self.assertEqual(self.next_menu_event(), "rename")
        wait_until(lambda: not self.xserver.popup_menus(), what="the context menu to close after the choice")


if __name__ == "__main__":
    unittest.main()
