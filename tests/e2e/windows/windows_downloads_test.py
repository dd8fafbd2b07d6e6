"""Downloads of the Windows program under Wine, with the stand-in runtime playing them as the
documentation describes the runtime's: the shell hides the engine's own download flyout, asks
where to save in the system's save dialog (Wine's, driven here through X as a person would),
opened in the Downloads folder with the page's name made safe; it asks before replacing a file,
the engine writes under a partial name that takes the chosen name once complete, and a
cancelled or failed download leaves nothing. Closing during a download asks, and keeping the
window keeps the download."""

import glob
import os
import shutil
import sys
import tempfile
import unittest

from Xlib import X

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin_product import StandInTestCase  # noqa: E402
from windows_window_test import TITLE, wait_until, windows_path  # noqa: E402

# The title Wine gives the system's save dialog, and the one of the shell's close question.
SAVE_DIALOG = "Save File"
QUESTION = "Download in progress"
USERS_BYTES = b"the user's own report, kept byte for byte\n"


def standin_bytes(size):
    """What the stand-in writes for a download of `size` bytes."""
    return bytes(offset % 251 for offset in range(size))


class DownloadsTest(StandInTestCase):
    def setUp(self):
        super().setUp()
        # The prefix links the profile's Downloads folder to the user's own; the test's copy
        # gets a folder of its own instead.
        users = glob.glob(os.path.join(self.prefix.path, "drive_c", "users", "*"))
        [profile] = [path for path in users if os.path.basename(path) != "Public"]
        self.user = os.path.basename(profile)
        self.downloads = os.path.join(profile, "Downloads")
        if os.path.islink(self.downloads):
            os.unlink(self.downloads)
        os.makedirs(self.downloads, exist_ok=True)
        self.hold = os.path.join(tempfile.mkdtemp(prefix="pelmarin-hold-"), "release")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.hold), True)

    def download(self, existing=None, **plan):
        """Starts the product on a page that downloads `plan` (see the stand-in), with
        `existing` (name: bytes) in the Downloads folder; returns the program."""
        for name, data in (existing or {}).items():
            with open(os.path.join(self.downloads, name), "wb") as file:
                file.write(data)
        return self.start_product([{"download": plan}])

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.downloads)):
            try:
                with open(os.path.join(self.downloads, name), "rb") as file:
                    found[name] = file.read()
            except FileNotFoundError:
                # The partial file takes its chosen name as the download ends.
                continue
        return found

    def event(self, name, timeout=60):
        return wait_until(lambda: next((e for e in self.events() if e["event"] == name), None),
                          timeout, what=f"the stand-in's {name!r}")

    def dialog(self):
        return self.xserver.find_window(SAVE_DIALOG, timeout=60)

    def answer(self, window, *keys):
        """Presses `keys` in `window` once it has the input focus: without a window manager a
        new dialog may open under its owner and without the focus."""
        window.configure(stack_mode=X.Above)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.xserver.x.sync()
        wait_until(lambda: self.xserver.x.get_input_focus().focus.id == window.id, 30,
                   what="the dialog to have the focus")
        self.xserver.press(window, *keys)

    def save(self, existing=None, **plan):
        """Starts a download of `plan` and saves it under the name the dialog offers; returns
        the program."""
        program = self.download(existing, **plan)
        self.answer(self.dialog(), "Return")
        return program

    def closes_without_asking(self, program):
        """Closes the window as its close button would; with no download running it ends with
        0 and asks nothing."""
        code, err = self.close_main_window(program)
        self.assertEqual(code, 0, err)
        self.assertEqual(self.xserver.windows_titled(QUESTION), [])

    def decided(self):
        return self.event("download decided")

    def test_replacing_a_file_asks_first(self):
        program = self.download({"report.txt": USERS_BYTES}, name="report.txt", size=20000)
        dialog = self.dialog()
        known = {window.id for window in self.xserver.mapped_windows()}
        self.answer(dialog, "Return")
        # The dialog asks in a window of its own whether to replace the file; until it is
        # answered nothing is written.
        [question] = wait_until(
            lambda: [w for w in self.xserver.mapped_windows() if w.id not in known], 60,
            what="the question before replacing")
        self.assertEqual(self.files(), {"report.txt": USERS_BYTES})
        self.assertNotIn("download decided", [e["event"] for e in self.events()])
        self.answer(question, "Return")
        decided = self.decided()
        # The engine writes under a partial name beside the chosen file, never under the
        # chosen name, and shows none of its own download interface.
        self.assertEqual(decided["handled"], True)
        self.assertEqual(decided["cancel"], False)
        partial = decided["path"].rsplit("\\", 1)[-1]
        self.assertRegex(partial, r"^\.report\.txt\.[0-9a-f]{6}\.part$")
        self.assertEqual(decided["path"].rsplit("\\", 1)[0],
                         f"C:\\users\\{self.user}\\Downloads")
        wait_until(lambda: self.files() == {"report.txt": standin_bytes(20000)}, 60,
                   what=f"the replaced file alone, not {sorted(os.listdir(self.downloads))}")
        self.assertNotIn("download arguments used after the event",
                         [e["event"] for e in self.events()])
        self.closes_without_asking(program)

    def test_the_suggested_name_is_made_safe(self):
        program = self.save(name="..\\.bashrc", size=5000)
        wait_until(lambda: self.files() == {"bashrc": standin_bytes(5000)}, 60,
                   what=f"only bashrc, not {sorted(os.listdir(self.downloads))}")
        self.closes_without_asking(program)

    def test_cancelling_the_dialog_writes_nothing(self):
        program = self.download({"report.txt": USERS_BYTES}, name="report.txt", size=5000)
        self.answer(self.dialog(), "Escape")
        self.assertEqual(self.decided()["cancel"], True)
        self.event("download ended")
        self.assertEqual(self.files(), {"report.txt": USERS_BYTES})
        self.closes_without_asking(program)

    def test_a_failed_download_leaves_nothing(self):
        program = self.save(name="big.bin", size=100000, fail_after=8192)
        ended = self.event("download ended")
        self.assertEqual((ended["state"], ended["bytes"]), (1, 8192))
        # The engine leaves what it wrote; the shell removes it.
        wait_until(lambda: self.files() == {}, 60,
                   what=f"no file left, not {sorted(os.listdir(self.downloads))}")
        self.closes_without_asking(program)

    def test_closing_while_downloading_asks_first(self):
        # (case, the keys that answer, whether the window stays)
        cases = [
            # Keeping is the default button. (Wine's task dialog takes no Escape.)
            ("return_keeps", ("Return",), True),
            ("keep", ("Alt_L", "k"), True),
            ("cancel_and_close", ("Alt_L", "c"), False),
        ]
        for label, keys, stays in cases:
            with self.subTest(label):
                if os.path.exists(self.hold):
                    os.remove(self.hold)
                for name in os.listdir(self.downloads):
                    os.remove(os.path.join(self.downloads, name))
                program = self.save(name="big.bin", size=100000, hold_until=windows_path(self.hold))
                self.event("download held")
                self.xserver.close_like_a_window_manager(self.xserver.find_window(TITLE, 60))
                question = self.xserver.find_window(QUESTION, timeout=60)
                # Asking holds the close: nothing is cancelled until the user has answered.
                self.assertIsNone(program.process.poll(), "the window closed without asking")
                self.assertNotIn("download cancel", [e["event"] for e in self.events()])
                self.answer(question, *keys)
                if stays:
                    open(self.hold, "w").close()
                    wait_until(lambda: self.files() == {"big.bin": standin_bytes(100000)}, 60,
                               what=f"the whole file, not {sorted(os.listdir(self.downloads))}")
                    self.closes_without_asking(program)
                else:
                    code, err = program.wait(timeout=60)
                    self.assertEqual(code, 0, err)
                    self.assertIn("download cancel", [e["event"] for e in self.events()])
                    self.assertEqual(self.files(), {})
                os.remove(self.log)


if __name__ == "__main__":
    unittest.main()
