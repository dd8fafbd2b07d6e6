"""What pages store stays the user's: website data in folders named by the application's
identifier, cookies that outlive the program, and one instance per user session."""

import os
import shutil
import signal
import sqlite3
import tempfile
import unittest

from Xlib import X

from harness import E2ETestCase, PROGRAM, SecondAccount, report_script, wait_until

TITLE = "Vornhale Pelmarin"
IDENTIFIER = "com.vornhale.pelmarin"

# Stores a cookie and a localStorage value, then reports what it finds of both.
STORE = """<!doctype html><meta charset=utf-8>%s<script>
  const stored = {cookie: document.cookie, local: localStorage.getItem('kept')};
  if (location.search.includes('store')) {
    document.cookie = 'session=abc; Max-Age=86400; path=/';
    localStorage.setItem('kept', 'value');
  }
  report(stored);
</script>"""


def data_folder(home):
    return os.path.join(home, ".local", "share", IDENTIFIER)


def cache_folder(home):
    return os.path.join(home, ".cache", IDENTIFIER)


def stored_cookies(home):
    """The names of the cookies in the program's cookie store, as it has written them."""
    path = os.path.join(data_folder(home), "cookies.sqlite")
    if not os.path.exists(path):
        return []
    try:
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=1) as database:
            return [row[0] for row in database.execute("SELECT name FROM moz_cookies")]
    except sqlite3.Error:
        return []


class UserDataTestCase(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.web.page("/store", STORE % report_script(self.web.origin))
        self.home = tempfile.mkdtemp(prefix="pelmarin-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def run_store(self, query, **kwargs):
        """Starts the program in the test's HOME on the storing page; returns it and what the
        page found."""
        program = self.start(env={"STARTUP_URL": f"{self.web.origin}/store?{query}"}, home=self.home,
                             **kwargs)
        return program, self.web.next_report()

    def close_normally(self, program):
        window = self.xserver.find_window(TITLE)
        self.xserver.close_like_a_window_manager(window)
        code, err = program.wait()
        self.assertEqual(code, 0, err)


class WebsiteDataTest(UserDataTestCase):
    def test_a_cookie_and_local_storage_survive_a_restart(self):
        # (how the first run ends; whether localStorage has to be kept too: the engine writes
        #  it a little later, so only a normal close is sure to have it on disk)
        for label, end, local in (("close", "close", True), ("SIGTERM", signal.SIGTERM, False),
                                  ("crash", signal.SIGKILL, False)):
            with self.subTest(label):
                shutil.rmtree(self.home, ignore_errors=True)
                os.makedirs(self.home)
                first, found = self.run_store("store")
                self.assertEqual(found, {"cookie": "", "local": None})
                if end == "close":
                    self.close_normally(first)
                else:
                    wait_until(lambda: "session" in stored_cookies(self.home), what="the cookie on disk")
                    os.killpg(first.process.pid, end)
                    first.process.wait(timeout=30)
                first.close()
                second, found = self.run_store("look")
                self.assertEqual(found["cookie"], "session=abc")
                if local:
                    self.assertEqual(found["local"], "value")
                second.close()
        share = os.listdir(os.path.join(self.home, ".local", "share"))
        self.assertIn(IDENTIFIER, share)
        self.assertNotIn(os.path.basename(PROGRAM), share)

    def test_the_data_folder_is_named_by_the_identifier_for_a_renamed_program(self):
        links = tempfile.mkdtemp(prefix="pelmarin-renamed-")
        self.addCleanup(shutil.rmtree, links, ignore_errors=True)
        renamed = os.path.join(links, "renamed-shell")
        os.symlink(PROGRAM, renamed)
        for program_file in (PROGRAM, renamed):
            with self.subTest(os.path.basename(program_file)):
                program, found = self.run_store("store", program=program_file)
                expected_local = None if program_file == PROGRAM else "value"
                self.assertEqual(found["local"], expected_local)
                self.close_normally(program)
                program.close()
        self.assertTrue(os.path.isdir(os.path.join(data_folder(self.home), "localstorage")))
        self.assertTrue(os.path.isfile(os.path.join(data_folder(self.home), "cookies.sqlite")))
        self.assertTrue(os.path.isdir(cache_folder(self.home)))
        for base in (os.path.join(self.home, ".local", "share"), os.path.join(self.home, ".cache")):
            for name in ("pelmarin", "renamed-shell"):
                self.assertFalse(os.path.exists(os.path.join(base, name)), os.path.join(base, name))
        self.assertEqual(os.stat(data_folder(self.home)).st_mode & 0o777, 0o700)

    def test_data_kept_under_the_program_file_name_is_moved_once(self):
        program, _ = self.run_store("store")
        self.close_normally(program)
        program.close()
        # The folders as an earlier version left them: under the program's file name, without
        # the lock that only this version takes.
        os.remove(os.path.join(data_folder(self.home), "instance.lock"))
        legacy = {}
        for base in (os.path.join(self.home, ".local", "share"), os.path.join(self.home, ".cache")):
            legacy[base] = os.path.join(base, os.path.basename(PROGRAM))
            os.rename(os.path.join(base, IDENTIFIER), legacy[base])
        program, found = self.run_store("look")
        self.assertEqual(found, {"cookie": "session=abc", "local": "value"})
        for base, old in legacy.items():
            self.assertFalse(os.path.exists(old), old)
            self.assertTrue(os.path.isdir(os.path.join(base, IDENTIFIER)))
        self.close_normally(program)


    def test_the_folders_are_private_whatever_they_were(self):
        # A home and a share folder that others may look into, as a system's defaults make
        # them; then only the folders' own modes keep the cookie store from other users.
        other = SecondAccount(self)
        # (case, the name the folders had before this start)
        for label, before in (("made_by_an_earlier_version", IDENTIFIER),
                              ("moved_from_the_old_place", os.path.basename(PROGRAM))):
            with self.subTest(label):
                shutil.rmtree(self.home, ignore_errors=True)
                bases = (os.path.join(self.home, ".local", "share"), os.path.join(self.home, ".cache"))
                for base in bases:
                    os.makedirs(os.path.join(base, before, "localstorage"))
                    os.chmod(os.path.join(base, before), 0o755)
                for folder in (self.home, os.path.join(self.home, ".local"), *bases):
                    os.chmod(folder, 0o755)
                program, _ = self.run_store("store")
                wait_until(lambda: "session" in stored_cookies(self.home), what="the cookie on disk")
                for folder in (data_folder(self.home), cache_folder(self.home)):
                    self.assertEqual(os.stat(folder).st_mode & 0o7777, 0o700, folder)
                    self.assertEqual(os.stat(folder).st_uid, os.geteuid(), folder)
                # The round trip: the account can read what the user left open to it.
                self.assertTrue(other.can_read(os.path.join(self.home, ".local", "share")))
                self.assertFalse(other.can_read(data_folder(self.home)))
                self.assertFalse(other.can_read(os.path.join(data_folder(self.home), "cookies.sqlite")))
                self.close_normally(program)
                program.close()


class SingleInstanceTest(UserDataTestCase):
    def cover_with_another_window(self):
        """Maps a window of the test's own over the screen and gives it the input focus."""
        screen = self.xserver.x.screen()
        cover = screen.root.create_window(0, 0, 1280, 1024, 0, screen.root_depth,
                                          background_pixel=screen.black_pixel)
        cover.map()
        self.xserver.x.sync()
        cover.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.xserver.x.sync()
        self.addCleanup(cover.destroy)
        return cover

    def on_top(self, window):
        children = self.xserver.x.screen().root.query_tree().children
        mapped = [c for c in children if c.get_attributes().map_state == X.IsViewable]
        return mapped and mapped[-1].id == window.id

    def test_a_second_start_brings_the_first_forward_and_exits_with_zero(self):
        first, _ = self.run_store("store")
        window = self.xserver.find_window(TITLE)
        cover = self.cover_with_another_window()
        self.assertFalse(self.on_top(window))
        self.web.requests_so_far()

        second = self.start(env={"STARTUP_URL": f"{self.web.origin}/store?second",
                                 "DBUS_SESSION_BUS_ADDRESS": first.bus.address}, home=self.home)
        code, err = second.wait()
        self.assertEqual(code, 0, err)
        wait_until(lambda: self.on_top(window), what="the first window over the other one")
        wait_until(lambda: getattr(self.xserver.x.get_input_focus().focus, "id", None) not in (None, cover.id),
                   what="the input focus to leave the other window")
        self.assertIsNone(first.process.poll(), "the first instance ended")
        self.assertEqual(self.web.requests_so_far(), [], "the second start loaded a page")

        self.close_normally(first)
        first.close()
        third, found = self.run_store("look")
        self.assertEqual(found, {"cookie": "session=abc", "local": "value"})

    def test_a_start_while_the_first_is_on_its_way_out_opens_a_window_of_its_own(self):
        # The first page takes its time to leave, as one that saves its work does.
        self.web.page("/leaving", "<!doctype html><meta charset=utf-8>%s<script>"
                      "addEventListener('pagehide', () => { const end = Date.now() + 2500;"
                      " while (Date.now() < end) {} }); report({page: 'leaving'});</script>"
                      % report_script(self.web.origin))
        first = self.start(env={"STARTUP_URL": f"{self.web.origin}/leaving"}, home=self.home)
        self.assertEqual(self.web.next_report(), {"page": "leaving"})
        window = self.xserver.find_window(TITLE)
        self.xserver.close_like_a_window_manager(window)
        wait_until(lambda: not self.xserver.windows_titled(TITLE, mapped=True), what="the first window to go")
        second = self.start(env={"STARTUP_URL": f"{self.web.origin}/store?second",
                                 "DBUS_SESSION_BUS_ADDRESS": first.bus.address}, home=self.home)
        code, err = first.wait()
        self.assertEqual(code, 0, err)
        # The second start shows its own window and page once the first has let the data go.
        self.assertEqual(self.web.next_report(timeout=30), {"cookie": "", "local": None})
        self.xserver.find_window(TITLE)
        self.assertIsNone(second.process.poll(), "the second start ended")
        self.close_normally(second)

    def test_without_a_session_bus_the_data_folder_lock_keeps_a_second_one_out(self):
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.home, "no-bus")}
        first = self.start(env={"STARTUP_URL": f"{self.web.origin}/store?store", **no_bus}, home=self.home)
        self.web.next_report()
        second = self.start(env={"STARTUP_URL": f"{self.web.origin}/store?second", **no_bus}, home=self.home)
        code, err = second.wait()
        self.assertEqual(code, 101, err)
        self.assertIn("another instance is already running with the website data in " +
                      data_folder(self.home), err)
        self.assertIsNone(first.process.poll(), "the first instance ended")
        self.close_normally(first)


if __name__ == "__main__":
    unittest.main()
