"""Downloads in the real program ask first: a page that starts one, with no click and from a
hidden frame, gets the real save dialog; Cancel writes and deletes nothing; replacing a file
asks again; an interrupted download leaves nothing under the chosen name. Closing a window
while it downloads asks whether to cancel, and a termination signal cancels without asking;
neither leaves a partial file behind."""

import http.server
import os
import signal
import threading
import unittest
import urllib.parse

from Xlib import X, XK
from Xlib.ext import xtest

from harness import E2ETestCase, _QuietHTTPServer, wait_until

TITLE = "Vornhale Pelmarin"
DIALOG = "Save File"
USERS_BYTES = b"the user's own report, kept byte for byte\n"
PAGE_BYTES = b"what the page sent\n" * 100
# Every byte value, so that a file put together wrongly shows.
SLOW_BYTES = bytes(range(256)) * 4096
QUESTION = "Download in progress"


class DownloadServer:
    """Loopback server: /start?file=NAME&path=PATH is a page whose hidden frame loads PATH,
    /file?name=NAME an attachment of that name, /broken?name=NAME one that breaks off,
    /slow?name=NAME one that sends its first half and the rest once `release` is set,
    /held?name=NAME one that sends its first half and sets `hung_up` when the program hangs
    up."""

    def __init__(self):
        self.requests = []

        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                outer.requests.append(url.path)
                if url.path == "/start":
                    frame = urllib.parse.quote(query["frame"], safe="/?=&")
                    body = (f"<!doctype html><iframe hidden src='{frame}'></iframe>").encode()
                    self.answer(body, "text/html")
                elif url.path == "/file":
                    self.answer(PAGE_BYTES, "application/octet-stream", query["name"])
                elif url.path == "/broken":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
                    self.send_header("Content-Length", str(50 * 1024 * 1024))
                    self.end_headers()
                    self.wfile.write(b"x" * 65536)
                    self.wfile.flush()
                    # Held until the test has chosen where to save, then cut off.
                    outer.cut.wait(60)
                    self.close_connection = True
                elif url.path == "/chunked":
                    # Chunked, so no length is announced, and cut off before the last chunk.
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    chunk = b"x" * 65536
                    self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                    self.wfile.flush()
                    outer.cut.wait(60)
                    self.close_connection = True
                elif url.path == "/many":
                    frames = "".join(f"<iframe hidden src='/file?name=f{i}.txt'></iframe>"
                                     for i in range(int(query["count"])))
                    self.answer(("<!doctype html>" + frames).encode(), "text/html")
                elif url.path == "/slow":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
                    self.send_header("Content-Length", str(len(SLOW_BYTES)))
                    self.end_headers()
                    half = len(SLOW_BYTES) // 2
                    self.wfile.write(SLOW_BYTES[:half])
                    self.wfile.flush()
                    if outer.release.wait(60):
                        try:
                            self.wfile.write(SLOW_BYTES[half:])
                        except OSError:
                            # The program cancelled the download and hung up.
                            pass
                elif url.path == "/held":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
                    self.send_header("Content-Length", str(len(SLOW_BYTES)))
                    self.end_headers()
                    self.wfile.write(SLOW_BYTES[:len(SLOW_BYTES) // 2])
                    self.wfile.flush()
                    self.connection.settimeout(60)
                    try:
                        while self.connection.recv(4096):
                            pass
                        outer.hung_up.set()
                    except OSError:
                        outer.hung_up.set()
                    self.close_connection = True
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

            def answer(self, body, ctype, name=None):
                self.send_response(200)
                self.send_header("Content-Type", ctype)
                if name is not None:
                    self.send_header("Content-Disposition", f'attachment; filename="{name}"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.cut = threading.Event()
        self.release = threading.Event()
        self.hung_up = threading.Event()
        self.httpd = _QuietHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.cut.set()
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class DownloadTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = DownloadServer()
        self.addCleanup(self.server.close)

    def start_download(self, frame, existing=None):
        """Starts the program on a page whose hidden frame downloads `frame`, with `existing`
        (name: bytes) in ~/Downloads; returns the program and the Downloads folder."""
        program = self.start(env={"STARTUP_URL": f"{self.server.origin}/start?frame=" +
                                  urllib.parse.quote(frame, safe="")})
        downloads = os.path.join(program.home, "Downloads")
        os.makedirs(downloads, exist_ok=True)
        for name, data in (existing or {}).items():
            with open(os.path.join(downloads, name), "wb") as file:
                file.write(data)
        return program, downloads

    def dialog(self):
        return self.xserver.find_window(DIALOG)

    def press(self, window, key):
        """Gives `window` the input focus and presses `key` there, as a person would."""
        display = self.xserver.x
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        geometry = window.get_geometry()
        origin = window.translate_coords(display.screen().root, 0, 0)
        xtest.fake_input(display, X.MotionNotify, x=-origin.x + geometry.width // 2,
                         y=-origin.y + geometry.height // 2)
        display.sync()
        code = display.keysym_to_keycode(XK.string_to_keysym(key))
        xtest.fake_input(display, X.KeyPress, code)
        xtest.fake_input(display, X.KeyRelease, code)
        display.sync()

    def dialog_gone(self):
        return DIALOG not in [self.xserver.title(window) for window in self.mapped_windows()]

    def files(self, folder):
        found = {}
        for name in sorted(os.listdir(folder)):
            try:
                with open(os.path.join(folder, name), "rb") as file:
                    found[name] = file.read()
            except FileNotFoundError:
                # The hidden partial file takes its chosen name as the download ends, so it can
                # go between the listing and the read.
                continue
        return found

    def test_cancel_writes_and_deletes_nothing(self):
        program, downloads = self.start_download("/held?name=report.txt", {"report.txt": USERS_BYTES})
        dialog = self.dialog()
        self.assertEqual(self.files(downloads), {"report.txt": USERS_BYTES})
        self.assertFalse(self.server.hung_up.is_set(), "the download ended before the user chose")
        self.press(dialog, "Escape")
        wait_until(self.dialog_gone, what="the dialog to close")
        # The engine hangs up on the download once it is cancelled; one that it went on with
        # would keep the connection for the rest of the file.
        self.assertTrue(self.server.hung_up.wait(30), "the download went on after Cancel")
        self.assertEqual(self.files(downloads), {"report.txt": USERS_BYTES})
        self.assertIsNone(program.process.poll())

    def test_saving_writes_the_suggested_name_made_safe_in_downloads(self):
        program, downloads = self.start_download("/file?name=.bashrc")
        self.press(self.dialog(), "Return")
        wait_until(lambda: os.listdir(downloads), what="the downloaded file")
        wait_until(lambda: self.files(downloads) == {"bashrc": PAGE_BYTES},
                   what=f"only bashrc with the page's bytes, not {sorted(os.listdir(downloads))}")

    def test_replacing_a_file_asks_first(self):
        program, downloads = self.start_download("/file?name=report.txt", {"report.txt": USERS_BYTES})
        dialog = self.dialog()
        known = {window.id for window in self.mapped_windows()}
        self.press(dialog, "Return")
        # The file chooser asks in a window of its own whether to replace the file; until it
        # is answered nothing is written.
        [confirmation] = wait_until(
            lambda: [w for w in self.mapped_windows() if w.id not in known], what="the question")
        self.assertEqual(self.files(downloads), {"report.txt": USERS_BYTES})
        self.press(confirmation, "Return")
        wait_until(lambda: self.files(downloads) == {"report.txt": PAGE_BYTES},
                   what=f"the replaced file, not {sorted(os.listdir(downloads))}")

    def mapped_windows(self):
        mapped = []
        for window in self.xserver.top_windows():
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    mapped.append(window)
            except Exception:
                continue
        return mapped

    def test_an_interrupted_download_leaves_no_file(self):
        program, downloads = self.start_download("/broken?name=big.bin")
        self.press(self.dialog(), "Return")
        wait_until(lambda: os.listdir(downloads), what="the partial file")
        self.assertNotIn("big.bin", os.listdir(downloads), "the download wrote under the chosen name")
        self.server.cut.set()
        wait_until(lambda: os.listdir(downloads) == [],
                   what=f"no file left, not {sorted(os.listdir(downloads))}")
        self.assertIsNone(program.process.poll())

    def test_a_download_of_unknown_length_says_it_may_be_incomplete(self):
        # Chunked, without an announced length, and cut before its last chunk: the engine
        # reports it complete, and only the user can judge the file.
        program, downloads = self.start_download("/chunked?name=big.bin")
        self.press(self.dialog(), "Return")
        wait_until(lambda: os.listdir(downloads), what="the partial file")
        self.server.cut.set()
        warning = self.xserver.find_window("Download may be incomplete")
        wait_until(lambda: os.listdir(downloads) == ["big.bin"],
                   what=f"the file as it came, not {sorted(os.listdir(downloads))}")
        self.press(warning, "Return")
        self.assertIsNone(program.process.poll())

    def test_a_name_of_up_to_255_bytes_is_saved(self):
        # The engine writes to a file of its own beside the partial file, with a mark added.
        for length in (232, 255):
            with self.subTest(length):
                name = "n" * (length - 4) + ".txt"
                program, downloads = self.start_download("/file?name=" + name)
                self.press(self.dialog(), "Return")
                wait_until(lambda: self.files(downloads) == {name: PAGE_BYTES},
                           what=f"the {length}-byte name, not {sorted(os.listdir(downloads))}")
                program.close()

    def test_downloads_started_together_ask_one_at_a_time(self):
        program, downloads = self.start_download("/many?count=4")
        answered = set()

        def complete():
            return sorted(name for name in os.listdir(downloads) if not name.startswith("."))

        for count in range(1, 5):
            # The next dialog, not the one just answered on its way off the screen; never two
            # of them at once.
            [dialog] = wait_until(
                lambda: [w for w in self.mapped_windows()
                         if self.xserver.title(w) == DIALOG and w.id not in answered],
                what="the next save dialog")
            answered.add(dialog.id)
            self.press(dialog, "Return")
            wait_until(lambda: len(complete()) == count,
                       what=f"{count} complete files, not {sorted(os.listdir(downloads))}")
        self.assertEqual(complete(), [f"f{i}.txt" for i in range(4)])

    def downloading(self, existing=None):
        """Starts the program on a slow download of big.bin, saves it in ~/Downloads beside
        `existing` and waits until it is being written; returns the program, the folder and
        the main window."""
        self.server.release = threading.Event()
        program, downloads = self.start_download("/slow?name=big.bin", existing)
        window = self.xserver.find_window(TITLE)
        self.press(self.dialog(), "Return")
        wait_until(lambda: any(name.endswith(".part") for name in os.listdir(downloads)),
                   what="the partial file")
        return program, downloads, window

    def ends_with_zero(self, program):
        code, err = program.wait(timeout=20)
        self.assertEqual(code, 0, err)

    def test_closing_while_downloading_asks_first(self):
        # (case, the keys that answer, whether the window stays)
        cases = [
            ("keep", ("Alt_L", "k"), True),
            ("escape_keeps", ("Escape",), True),
            ("cancel_and_close", ("Alt_L", "c"), False),
        ]
        for label, answer, stays in cases:
            with self.subTest(label):
                program, downloads, window = self.downloading({"report.txt": USERS_BYTES})
                self.xserver.close_like_a_window_manager(window)
                question = self.xserver.find_window(QUESTION)
                # Asking holds the close: the window stays until the user has answered, and
                # the download with it (when the window stays, the download then completes).
                self.assertIsNone(program.process.poll(), "the window closed without asking")
                self.xserver.press(question, *answer)
                wait_until(lambda: not self.xserver.windows_titled(QUESTION, mapped=True),
                           what="the question to go")
                if stays:
                    self.server.release.set()
                    wait_until(lambda: self.files(downloads) ==
                               {"report.txt": USERS_BYTES, "big.bin": SLOW_BYTES},
                               what=f"the complete download, not {sorted(os.listdir(downloads))}")
                    self.assertIsNone(program.process.poll())
                else:
                    self.ends_with_zero(program)
                    self.server.release.set()
                    self.assertEqual(self.files(downloads), {"report.txt": USERS_BYTES})
                program.close()

    def test_closing_after_a_finished_download_asks_nothing(self):
        program, downloads = self.start_download("/file?name=report.txt")
        window = self.xserver.find_window(TITLE)
        self.press(self.dialog(), "Return")
        wait_until(lambda: self.files(downloads) == {"report.txt": PAGE_BYTES},
                   what=f"the downloaded file, not {sorted(os.listdir(downloads))}")
        self.xserver.close_like_a_window_manager(window)
        self.ends_with_zero(program)
        self.assertEqual(self.files(downloads), {"report.txt": PAGE_BYTES})

    def test_termination_signals_cancel_downloads_and_leave_no_partial_file(self):
        # (case, the signal, whether the close question is on screen when it comes)
        cases = [
            ("sigterm", signal.SIGTERM, False),
            ("sigint", signal.SIGINT, False),
            ("sighup", signal.SIGHUP, False),
            ("sigterm_while_asking", signal.SIGTERM, True),
        ]
        for label, number, asking in cases:
            with self.subTest(label):
                program, downloads, window = self.downloading({"report.txt": USERS_BYTES})
                if asking:
                    self.xserver.close_like_a_window_manager(window)
                    self.xserver.find_window(QUESTION)
                program.process.send_signal(number)
                self.ends_with_zero(program)
                self.server.release.set()
                self.assertEqual(self.files(downloads), {"report.txt": USERS_BYTES})
                program.close()


if __name__ == "__main__":
    unittest.main()
