"""Files dropped on the window: the page stays (the engine does not load the file in its
place), and a page that handles the drop gets its drop event, as in a browser. The drop is made
the way a file manager makes it, over the XDND protocol."""

import os
import shutil
import tempfile
import time
import unittest

from Xlib import X
from Xlib.protocol import event as xevent

from harness import E2ETestCase, report_script

TITLE = "Vornhale Pelmarin"


class XdndSource:
    """The dragging side of XDND for a list of addresses (text/uri-list)."""

    def __init__(self, xserver, uris):
        self.x = xserver.x
        self.window = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.atom = lambda name: self.x.intern_atom(name)
        self.data = "".join(uri + "\r\n" for uri in uris).encode()

    def send(self, target, kind, data):
        message = xevent.ClientMessage(window=target, client_type=self.atom(kind), data=(32, data))
        target.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def next_message(self, kind, timeout=5):
        """Waits for the XDND message `kind`, answering the window's requests for the data
        meanwhile (the engine reads it while the drag moves, to know what it would get)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.x.pending_events():
                time.sleep(0.01)
                continue
            event = self.x.next_event()
            if event.type == X.SelectionRequest:
                event.requestor.change_property(event.property, event.target, 8, self.data)
                notify = xevent.SelectionNotify(time=event.time, requestor=event.requestor,
                                                selection=event.selection, target=event.target,
                                                property=event.property)
                event.requestor.send_event(notify, event_mask=X.NoEventMask)
                self.x.flush()
            elif event.type == X.ClientMessage and event.client_type == self.atom(kind):
                return event
        raise AssertionError(f"the window sent no {kind}")

    def drop(self, target, x, y):
        """Drags the addresses over `target` to (x, y) in it and drops them there; whether the
        window took the drop, as its XdndFinished says."""
        root = self.x.screen().root
        origin = target.translate_coords(root, 0, 0)
        position = ((-origin.x + x) << 16) | (-origin.y + y)
        self.window.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        self.send(target, "XdndEnter", [self.window.id, 5 << 24, self.atom("text/uri-list"), 0, 0])
        # A drag moves: the engine asks the page (dragover) while it moves, so the drop
        # comes after a few moves, once the page's answer is known.
        for step in range(5):
            self.send(target, "XdndPosition", [self.window.id, 0, position + step, X.CurrentTime,
                                               self.atom("XdndActionCopy")])
            accepted = self.next_message("XdndStatus").data[1][1] & 1
            time.sleep(0.1)
        if not accepted:
            raise AssertionError("the window does not accept the dropped addresses")
        self.send(target, "XdndDrop", [self.window.id, 0, X.CurrentTime, 0, 0])
        return bool(self.next_message("XdndFinished").data[1][1] & 1)


def draft_page(origin, handles_drop):
    """A page holding a draft; with `handles_drop` it takes dropped files itself."""
    handler = ("addEventListener('dragover', (event) => event.preventDefault());"
               "addEventListener('drop', (event) => { event.preventDefault();"
               "  report({phase: 'dropped', files: [...event.dataTransfer.files].map((f) => f.name), types: [...event.dataTransfer.types]}); });"
               ) if handles_drop else ""
    return ("<!doctype html><body style='margin:0;background:#fff'>" + report_script(origin) +
            "<p>An unsaved draft, kept by the page's script.</p><script>window.draft = 'unsaved';" + handler +
            "addEventListener('load', () => report({phase: 'loaded'}));"
            "window.stillThere = () => report({phase: 'still there'});"
            "setInterval(() => report({phase: 'alive', href: location.href}), 700);"
            "</script>")


class DropTest(E2ETestCase):
    def next_phase(self):
        """The next report other than the page's heartbeat."""
        while True:
            report = self.web.next_report()
            if report["phase"] != "alive":
                return report

    def dropped_file(self):
        """A file of the test's own to drop, removed with the test."""
        folder = tempfile.mkdtemp(prefix="pelmarin-drop-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        dropped = os.path.join(folder, "notes.txt")
        with open(dropped, "w") as file:
            file.write("dropped text")
        return dropped

    def test_a_dropped_file_never_replaces_the_page(self):
        dropped = self.dropped_file()
        # (case, whether the page handles the drop itself)
        for label, handles in (("page_ignores_the_drop", False), ("page_takes_the_files", True)):
            with self.subTest(label):
                self.web.page("/app", draft_page(self.web.origin, handles))
                program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
                window = self.xserver.find_window(TITLE)
                self.assertEqual(self.next_phase(), {"phase": "loaded"})
                XdndSource(self.xserver, ["file://" + dropped]).drop(window, 300, 350)
                if handles:
                    report = self.next_phase()
                    self.assertEqual(report["phase"], "dropped")
                    self.assertIn("text/uri-list", report["types"])
                time.sleep(1.5)
                # The page that held the draft still runs, at its own address.
                seen = [self.web.next_report() for _ in range(2)]
                self.assertEqual(seen[-1], {"phase": "alive", "href": self.web.origin + "/app"})
                self.assertIsNone(program.process.poll())
                program.close()

    def test_a_file_dropped_on_the_loading_page_does_not_stop_the_way_to_the_app(self):
        # The engine stops the load of the app to go to the dropped file, which the window
        # refuses; the app's server is slow, so that load is still under way at the drop.
        dropped = self.dropped_file()
        self.web.page("/app", draft_page(self.web.origin, False))
        self.web.hold.clear()
        program = self.start(env={"STARTUP_URL": self.web.origin + "/app"})
        window = self.xserver.find_window(TITLE)
        self.web.wait_for_request("/app")
        XdndSource(self.xserver, ["file://" + dropped]).drop(window, 300, 350)
        time.sleep(1)
        self.web.hold.set()
        self.assertEqual(self.next_phase(), {"phase": "loaded"})
        self.assertIsNone(program.process.poll())

    def test_an_address_that_is_not_web_or_file_is_refused_on_every_page(self):
        # The engine runs a dropped javascript: address in the page it is dropped on, with the
        # page's rights: on the loading page, those of the application's own origin.
        ran = f"{self.web.origin}/ran"
        dropped = self.dropped_file()
        # (case, the startup address: the app's page, or none, so that the loading page stays)
        for label, startup in (("on_the_app", self.web.origin + "/app"), ("on_the_loading_page", "")):
            with self.subTest(label):
                self.web.page("/app", draft_page(self.web.origin, True))
                program = self.start(env={"STARTUP_URL": startup})
                window = self.xserver.find_window(TITLE)
                if startup:
                    self.assertEqual(self.next_phase(), {"phase": "loaded"})
                script = ("void(location.href='" + ran + "')" if not startup else
                          "report({phase: 'ran'})")
                for address in ("javascript:" + script, "JaVaScRiPt:" + script,
                                "data:text/html,<script>location.href='" + ran + "'</script>"):
                    self.assertFalse(XdndSource(self.xserver, [address]).drop(window, 300, 350),
                                     address)
                if startup:
                    # The round trip: a file dropped after them reaches the page, and nothing
                    # of the refused drops came before it.
                    XdndSource(self.xserver, ["file://" + dropped]).drop(window, 300, 350)
                    report = self.next_phase()
                    self.assertEqual(report["phase"], "dropped")
                self.assertNotIn("/ran", self.web.requests_so_far())
                self.assertIsNone(program.process.poll())
                program.close()


if __name__ == "__main__":
    unittest.main()
