"""Shared pieces of the end-to-end tests: a private X server, the real program, loopback
HTTP servers that record what the window asks of them, and X11 queries of the window."""

import functools
import http.server
import json
import os
import queue
import shutil
import signal
import socket
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, XK, Xatom, display as xdisplay, error, protocol
from Xlib.ext import xtest

PROGRAM = os.environ.get("PELMARIN_BIN", "")
SOURCE_DIR = os.environ.get("PELMARIN_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def wait_until(predicate, timeout=30.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out after {timeout}s waiting for {what}")


class XServer:
    """An Xvfb server of its own, so tests can run side by side."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.x = xdisplay.Display(self.name)

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        self.process.terminate()
        self.process.wait(timeout=10)

    # Window queries -------------------------------------------------------------------

    def top_windows(self):
        root = self.x.screen().root
        return root.query_tree().children

    def find_window(self, title, timeout=30.0):
        atom_name = self.x.intern_atom("_NET_WM_NAME")
        utf8 = self.x.intern_atom("UTF8_STRING")

        def candidates():
            # Under a window manager the program's window sits inside the manager's frame.
            for window in self.top_windows():
                yield window
                try:
                    yield from window.query_tree().children
                except Exception:
                    continue

        def look():
            for window in candidates():
                try:
                    name = window.get_full_property(atom_name, utf8)
                    if name and name.value.decode() == title:
                        attributes = window.get_attributes()
                        if attributes.map_state == X.IsViewable:
                            return window
                except Exception:
                    continue
            return None

        return wait_until(look, timeout, what=f"a mapped window titled {title!r}")

    def windows_titled(self, title, mapped=False):
        """The top-level windows titled `title` now (only those on screen when `mapped`). A
        window that goes while it is looked at is not among them."""
        found = []
        for window in self.top_windows():
            try:
                if self.title(window) != title:
                    continue
                if mapped and window.get_attributes().map_state != X.IsViewable:
                    continue
            except (error.BadWindow, error.BadDrawable):
                continue
            found.append(window)
        return found

    def mapped_windows(self):
        """The top-level windows on screen now."""
        shown = []
        for window in self.top_windows():
            try:
                if window.get_attributes().map_state == X.IsViewable:
                    shown.append(window)
            except Exception:
                continue
        return shown

    def popup_menus(self):
        """The menus on screen: GTK's own hidden helper windows, 1 or 10 pixels wide off the
        screen's top-left corner and without a class, are not."""
        shown = []
        for window in self.mapped_windows():
            try:
                if window.get_attributes().override_redirect and window.get_wm_class():
                    shown.append(window)
            except Exception:
                # Gone since it was listed, as a closing menu is.
                continue
        return shown

    def point_at(self, window, x, y):
        """Gives `window` the input focus and moves the pointer to `x`, `y` inside it."""
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        origin = window.translate_coords(self.x.screen().root, 0, 0)
        xtest.fake_input(self.x, X.MotionNotify, x=-origin.x + x, y=-origin.y + y)
        self.x.sync()

    def press(self, window, *keys):
        """Presses `keys` together in `window`, as a person would: each key name (an X keysym
        such as "F12", "Control_L", "i") goes down in order, then all come up in reverse."""
        geometry = window.get_geometry()
        self.point_at(window, geometry.width // 2, geometry.height // 2)
        codes = [self.x.keysym_to_keycode(XK.string_to_keysym(key)) for key in keys]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()

    def click(self, window, x, y, button=1):
        """Clicks `button` at `x`, `y` inside `window`."""
        self.point_at(window, x, y)
        xtest.fake_input(self.x, X.ButtonPress, button)
        xtest.fake_input(self.x, X.ButtonRelease, button)
        self.x.sync()

    def title(self, window):
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_NAME"), self.x.intern_atom("UTF8_STRING"))
        return prop.value.decode() if prop else None

    def size(self, window):
        geometry = window.get_geometry()
        return geometry.width, geometry.height

    def normal_hints(self, window):
        return window.get_wm_normal_hints()

    def icon_sizes(self, window):
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
        sizes, data, i = [], list(prop.value) if prop else [], 0
        while i + 2 <= len(data):
            w, h = data[i], data[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    def close_like_a_window_manager(self, window):
        wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def screenshot(self, window, path):
        subprocess.run(["import", "-display", self.name, "-window", str(window.id), path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def pixel(self, path, x, y):
        out = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"],
                             check=True, capture_output=True, text=True).stdout
        return out.strip()

    def capture(self, window):
        """The window's pixels as the screen shows them now. Read from the root window: the
        web view draws into the screen, and a GetImage of the toplevel itself returns the
        toplevel's own background, not what is drawn over it."""
        geometry = window.get_geometry()
        root = self.x.screen().root
        origin = window.translate_coords(root, 0, 0)
        image = root.get_image(-origin.x, -origin.y, geometry.width, geometry.height, X.ZPixmap,
                               0xFFFFFFFF)
        return Image(geometry.width, geometry.height, image.data)


class Image:
    """A captured 24-bit screen image (32 bits a pixel, blue first, as the X server sends it)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        """(red, green, blue) at x, y."""
        i = (y * self.width + x) * 4
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def region(self, left, top, width, height):
        """The raw bytes of a rectangle, row by row, for comparing two captures."""
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 4
            rows.append(bytes(self.data[start:start + width * 4]))
        return b"".join(rows)

    def save(self, path):
        """Writes the image as a PNG (through a PPM, which ImageMagick turns into PNG)."""
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3] = self.data[2::4]
        rgb[1::3] = self.data[1::4]
        rgb[2::3] = self.data[0::4]
        ppm = b"P6 %d %d 255\n" % (self.width, self.height) + bytes(rgb)
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)
        return path


def artifact_dir(test):
    """A directory for the screenshots of one test, kept after the run so that a failure can
    be looked at: under $PELMARIN_E2E_ARTIFACTS, or the system's temporary directory, named
    after the test and this process (runs of the same suite may overlap)."""
    base = os.environ.get("PELMARIN_E2E_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "pelmarin-e2e")
    path = os.path.join(base, f"{test.id()}-{os.getpid()}")
    os.makedirs(path, exist_ok=True)
    return path


# Set by the ci test preset, whose build makes every program that a suite needs: there a suite
# that finds its program missing fails, since a skip would hide that it never ran.
EVERY_PROGRAM_BUILT = os.environ.get("PELMARIN_CI") == "1"


def needs_program(built, missing):
    """Skips the decorated suite or case, saying `missing`, when `built` is false, or fails it
    under the ci preset."""
    if built or not EVERY_PROGRAM_BUILT:
        return unittest.skipUnless(built, missing)

    def fail(test):
        if isinstance(test, type):
            def refuse(cls):
                raise AssertionError(missing + " (PELMARIN_CI=1)")
            test.setUpClass = classmethod(refuse)
            return test

        @functools.wraps(test)
        def refuse_case(*args, **kwargs):
            raise AssertionError(missing + " (PELMARIN_CI=1)")
        return refuse_case
    return fail


# The program built again with the test pages of fixtures/pages added to its page files,
# under /e2e/ on the application's own origin (the build's target pelmarin_e2e).
TEST_PAGES_PROGRAM = os.environ.get("PELMARIN_TEST_PAGES_BIN", "")
TEST_PAGES_BUILT = bool(TEST_PAGES_PROGRAM) and os.path.exists(TEST_PAGES_PROGRAM)
TEST_PAGES_MISSING = ("PELMARIN_TEST_PAGES_BIN does not name the program built with the test pages "
                      "of tests/e2e/fixtures/pages (the build's target pelmarin_e2e)")

# The program built again with a schedule in trouble of seconds (retries, patience for a silent
# server), for the tests that wait for the error page (the build's target
# pelmarin_quick_schedule).
QUICK_SCHEDULE_PROGRAM = os.environ.get("PELMARIN_QUICK_SCHEDULE_BIN", "")

# The program built again with the test-only grant of fixtures/capabilities/test-server.json,
# which admits pages of the test servers' loopback address to the shell's modules (the
# build's target pelmarin_remote_grant).
REMOTE_GRANT_PROGRAM = os.environ.get("PELMARIN_REMOTE_GRANT_BIN", "")
REMOTE_GRANT_BUILT = bool(REMOTE_GRANT_PROGRAM) and os.path.exists(REMOTE_GRANT_PROGRAM)
REMOTE_GRANT_MISSING = ("PELMARIN_REMOTE_GRANT_BIN does not name the program built with the test-only "
                        "grant (the build's target pelmarin_remote_grant)")


# A session bus that activates nothing: without one, GLib would autolaunch a bus bound to the
# X display, and the accessibility bus it starts would outlive the test.
QUIET_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A private session bus for one program, ended with it."""

    def __init__(self, directory):
        config = os.path.join(directory, "bus.conf")
        with open(config, "w") as file:
            file.write(QUIET_BUS_CONFIG % directory)
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.process.stdout.readline().decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class ProgramEnvironment:
    """The clean environment that the program runs in: a HOME of its own with its XDG folders,
    the test's X server and, unless `env` names one, a private session bus. With `home`, that
    HOME, which outlives it, as when a user starts the program again."""

    def __init__(self, server, env=None, home=None):
        self.own_home = home is None
        self.home = tempfile.mkdtemp(prefix="pelmarin-home-") if home is None else home
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": server.name,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.home,
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        }
        if env:
            base.update(env)
        self.bus = None
        if "DBUS_SESSION_BUS_ADDRESS" not in base:
            self.bus = SessionBus(self.home)
            base["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = base

    def close(self):
        if self.bus:
            self.bus.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


def descendants(root, command):
    """The processes below `root` whose command is `command`, as /proc names it (cut to 15
    characters: the engine's web content processes are "WebKitWebProces")."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        parent = int(text[text.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, todo = [], [root]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            todo.append(pid)
            if name == command:
                found.append(pid)
    return found


class Program:
    """The real program, started in a ProgramEnvironment of its own."""

    def __init__(self, server, env=None, cwd=None, args=(), program=None, home=None):
        self.environment = ProgramEnvironment(server, env=env, home=home)
        self.home = self.environment.home
        self.bus = self.environment.bus
        self.cwd = cwd or self.home
        self.process = subprocess.Popen([program or PROGRAM, *args], env=self.environment.env, cwd=self.cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)

    def wait(self, timeout=30):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        return self.process.returncode, err.decode(errors="replace")

    def kill(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)

    def close(self):
        self.kill()
        for pipe in (self.process.stdout, self.process.stderr):
            if pipe:
                pipe.close()
        self.environment.close()


class _QuietHTTPServer(http.server.ThreadingHTTPServer):
    # A program that is killed while an answer is held back leaves a closed connection; that
    # is the test ending, not a fault worth a traceback.
    def handle_error(self, request, client_address):
        import sys
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


class _QuietHTTPServer6(_QuietHTTPServer):
    address_family = socket.AF_INET6


class ClosedPort:
    """A loopback port where nothing listens, so that connections to it are refused, held by
    the test: a port only found free and let go could be taken by any other program on the
    machine while the test relies on it being closed. A RecordingServer given it listens on
    it later, with no moment in between when another could take it."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.port = self.socket.getsockname()[1]
        self.origin = f"http://127.0.0.1:{self.port}"

    def close(self):
        self.socket.close()


class RawSocketServer:
    """A loopback server below HTTP, for answers that no well-behaved server gives: `serve`
    gets each connection's socket once the request's head (and whatever came with it) is in.
    A connection that ends before its head is dropped."""

    def __init__(self):
        outer = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                request = b""
                while b"\r\n\r\n" not in request:
                    data = self.request.recv(4096)
                    if not data:
                        return
                    request += data
                outer.serve(self.request, request)

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def serve(self, connection, request):
        raise NotImplementedError

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class StallingServer(RawSocketServer):
    """A loopback server that gives its first request `opening` and then nothing more, holding
    the connection until the other side gives it up, and every later request `answer` after
    `answer_delay` seconds."""

    def __init__(self, opening, answer, answer_delay=0):
        self.opening = opening
        self.answer = answer
        self.answer_delay = answer_delay
        self.given_up = threading.Event()
        self.count = 0
        self.lock = threading.Lock()
        super().__init__()

    def serve(self, connection, request):
        with self.lock:
            first = self.count == 0
            self.count += 1
        if not first:
            time.sleep(self.answer_delay)
            connection.sendall(self.answer)
            return
        connection.sendall(self.opening)
        while connection.recv(4096):
            pass
        self.given_up.set()


class RawServer(RawSocketServer):
    """A loopback server that gives every request the same bytes and closes the connection."""

    def __init__(self, answer):
        self.answer = answer
        super().__init__()

    def serve(self, connection, request):
        connection.sendall(self.answer)


class RecordingServer:
    """A loopback HTTP server. Pages are registered by path; every request is recorded;
    pages can report results back with POST /report (a JSON body). With `port`, that port,
    or the ClosedPort's, which the server takes over."""

    def __init__(self, host="127.0.0.1", port=0):
        self.pages = {}
        self.requests = queue.Queue()
        self.reports = queue.Queue()
        self.hold = threading.Event()
        self.hold.set()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.requests.put(self.path)
                path = self.path.split("?")[0]
                if path in outer.pages:
                    outer.hold.wait(60)
                    body, ctype = outer.pages[path]
                    self.send_response(200)
                    self.send_header("Content-Type", ctype)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                else:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if self.path.startswith("/report"):
                    outer.reports.put(json.loads(body.decode()))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Methods", "POST, GET")
                self.send_header("Access-Control-Allow-Headers", "Content-Type")
                self.send_header("Content-Length", "0")
                self.end_headers()

        server_class = _QuietHTTPServer6 if ":" in host else _QuietHTTPServer
        if isinstance(port, ClosedPort):
            self.httpd = server_class((host, port.port), Handler, bind_and_activate=False)
            self.httpd.socket.close()
            self.httpd.socket = port.socket
            self.httpd.server_address = port.socket.getsockname()
            self.httpd.server_name, self.httpd.server_port = host, port.port
            self.httpd.server_activate()
        else:
            self.httpd = server_class((host, port), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.origin = f"http://[{host}]:{self.port}" if ":" in host else f"http://{host}:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def page(self, path, html, ctype="text/html; charset=utf-8"):
        self.pages[path] = (html.encode() if isinstance(html, str) else html, ctype)

    def next_request(self, timeout=30):
        return self.requests.get(timeout=timeout)

    def next_report(self, timeout=30):
        return self.reports.get(timeout=timeout)

    def wait_for_request(self, path, timeout=30):
        """Waits for a GET of `path` (compared with the query); returns the paths asked for
        before it, in order."""
        before = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no GET {path!r} within {timeout}s; the server saw {before!r}")
            try:
                seen = self.requests.get(timeout=left)
            except queue.Empty:
                continue
            if seen == path:
                return before
            before.append(seen)

    def requests_so_far(self):
        """The GET paths recorded and not yet taken, without waiting."""
        seen = []
        while True:
            try:
                seen.append(self.requests.get_nowait())
            except queue.Empty:
                return seen

    def close(self):
        self.hold.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def report_script(origin):
    """Page script that defines report(value), which POSTs JSON to the test server."""
    return ("<script>window.report = (value) => fetch('%s/report', {method: 'POST', "
            "headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(value)});</script>" % origin)


GREY = (128, 128, 128)


def loading_page_problems(image):
    """What keeps `image` from being the loading page: the whole view in #808080, no scroll
    bars, and the 50-pixel ring (5 pixels wide) centred, light all round and opaque white
    on one quarter. An empty list means the loading page is on screen."""
    import math
    problems = []
    w, h = image.width, image.height
    edges = [(1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2),
             (w // 2, 1), (w // 2, h - 2), (1, h // 2), (w - 2, h // 2)]
    for x, y in edges:
        if image.pixel(x, y) != GREY:
            problems.append(f"pixel ({x},{y}) at the edge is {image.pixel(x, y)}, not #808080")
    cx, cy = w / 2, h / 2

    def around(radius):
        return [image.pixel(int(cx + radius * math.cos(a)), int(cy + radius * math.sin(a)))
                for a in (2 * math.pi * i / 16 for i in range(16))]

    for radius, where in ((13, "inside"), (32, "outside")):
        off = [p for p in around(radius) if max(abs(c - 128) for c in p) > 3]
        if off:
            problems.append(f"{where} the ring, {radius} px from the centre, pixels are {off}, not grey")
    ring = around(22.5)
    dark = [p for p in ring if min(p) < 150]
    white = [p for p in ring if min(p) >= 240]
    if dark:
        problems.append(f"on the ring, 22.5 px from the centre, pixels {dark} are not light")
    if not 2 <= len(white) <= 6:
        problems.append(f"{len(white)} of 16 ring pixels are opaque white, not about a quarter: {ring}")
    return problems


def wait_for_loading_page(test, window, name, timeout=30.0):
    """Waits until `window` shows the loading page and returns that capture. On a timeout the
    test fails, naming the last screenshot, saved as `name`.png among its artifacts."""
    last = {}

    def shown():
        last["image"] = test.xserver.capture(window)
        return not loading_page_problems(last["image"])

    try:
        wait_until(shown, timeout=timeout, interval=0.1, what="the loading page")
    except AssertionError:
        path = last["image"].save(os.path.join(artifact_dir(test), name + ".png"))
        test.fail(f"the window did not show the loading page within {timeout}s; last screenshot "
                  f"{path}: {loading_page_problems(last['image'])}")
    return last["image"]


class SharedProgramTestCase(unittest.TestCase):
    """One X server and one recording server for all tests of a class, for suites whose cases
    can share one start of the program (each start takes about a second)."""

    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not os.path.exists(PROGRAM):
            raise AssertionError("PELMARIN_BIN does not name the built program")
        cls.xserver = XServer()
        cls.addClassCleanup(cls.xserver.close)
        cls.web = RecordingServer()
        cls.addClassCleanup(cls.web.close)

    @classmethod
    def start_shared(cls, env=None, cwd=None, args=(), test_pages=False, program=None):
        """Starts the program once for the class; with `test_pages`, the build of it that has
        the test pages, or the build named by `program`."""
        program = Program(cls.xserver, env=env, cwd=cwd, args=args,
                          program=program or (TEST_PAGES_PROGRAM if test_pages else None))
        cls.addClassCleanup(program.close)
        return program


class E2ETestCase(unittest.TestCase):
    """Gives each test an X server, a recording server and a way to start the program."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.fail("PELMARIN_BIN does not name the built program")
        self.xserver = XServer()
        self.addCleanup(self.xserver.close)
        self.web = RecordingServer()
        self.addCleanup(self.web.close)

    def start(self, env=None, cwd=None, args=(), test_pages=False, home=None, program=None):
        """Starts the program; with `test_pages`, the build of it that has the test pages;
        with `program`, that file or command (a link to the program, say, or a name
        looked up on the PATH of `env`)."""
        program = Program(self.xserver, env=env, cwd=cwd, args=args, home=home,
                          program=program or (TEST_PAGES_PROGRAM if test_pages else None))
        self.addCleanup(program.close)
        return program

    def webdriver_session(self, env, page_load_strategy=None, program=None):
        """A session on a WebKitWebDriver service whose browser is the program (or `program`),
        which the service starts in a clean environment with `env`; the service stops with the
        test. With `page_load_strategy` "none", commands do not wait for a load under way to
        end."""
        program = program or PROGRAM
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        from selenium.webdriver.webkitgtk.service import Service
        environment = ProgramEnvironment(self.xserver, env=env)
        self.addCleanup(environment.close)
        service = Service("WebKitWebDriver", env=environment.env,
                          log_path=os.path.join(environment.home, "driver.log"))
        service.start()
        self.addCleanup(service.stop)
        options = Options()
        options.binary_location = program
        options.set_capability("browserName", os.path.basename(program))
        if page_load_strategy:
            options.page_load_strategy = page_load_strategy
        return webdriver.Remote(command_executor=service.service_url, options=options)


# Page script that runs the table CASES of (label, () => promise) in order and reports how
# each call ended: {state: 'resolved', value} or {state: 'rejected', type, value}, with
# undefined reported as null.
RUN_CASE_TABLE = """
(async () => {
  const results = {};
  for (const [label, call] of CASES) {
    try {
      const value = await call();
      results[label] = {state: 'resolved', value: value === undefined ? null : value};
    } catch (error) {
      results[label] = {state: 'rejected', type: typeof error, value: String(error)};
    }
  }
  report(results);
})();
"""


def case_table_script(cases, prelude=""):
    """Page script that runs `cases`, (label, script expression that makes the call, ...)
    rows, after `prelude`, and reports the outcomes by label."""
    rows = ",\n".join("[%s, async () => %s]" % (json.dumps(case[0]), case[1]) for case in cases)
    return prelude + "\nconst CASES = [\n" + rows + "\n];\n" + RUN_CASE_TABLE


def local_page_address(web, script_path):
    """The address of the own-origin test page that runs the test server's `script_path`."""
    import urllib.parse
    return "oriel://localhost/e2e/modules.html?" + urllib.parse.urlencode(
        {"port": web.port, "script": script_path})


class SecondAccount:
    """An account of the test's own, for what a second local user could do, made with
    useradd and removed again with the test. Only the administrator can make one; the test is
    skipped, saying so, where it cannot."""

    def __init__(self, test):
        if os.geteuid() != 0:
            raise unittest.SkipTest("making a second account needs the administrator")
        import pwd
        self.name = f"pelmarin-e2e-{os.getpid()}-{id(test) % 10000}"
        # useradd gives up at once (exit code 10) while another one holds the account files.
        for _ in range(50):
            made = subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                                   "/usr/sbin/nologin", self.name],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if made.returncode != 10:
                break
            time.sleep(0.1)
        if made.returncode != 0:
            raise unittest.SkipTest(f"useradd could not make the account {self.name}")
        test.addCleanup(subprocess.run, ["userdel", self.name], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def can_read(self, path):
        """Whether this account can list the folder, or read the file, at `path`."""
        def become():
            os.setgroups([])
            os.setgid(self.gid)
            os.setuid(self.uid)
        command = ["ls", path] if os.path.isdir(path) else ["cat", path]
        return subprocess.run(command, preexec_fn=become, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0


class WindowManager:
    """A real window manager (openbox) on an X server, for tests of what only a window
    manager does: frames, maximising, moving focus."""

    def __init__(self, xserver):
        self.xserver = xserver
        self.home = tempfile.mkdtemp(prefix="pelmarin-wm-")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": xserver.name, "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        check = xserver.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        root = xserver.x.screen().root
        wait_until(lambda: root.get_full_property(check, Xatom.WINDOW), timeout=20, what="the window manager")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)


def root_position(xserver, window):
    """The top-left corner of `window` on the root window."""
    origin = window.translate_coords(xserver.x.screen().root, 0, 0)
    return -origin.x, -origin.y


def frame_of(xserver, window):
    """The window manager's frame around `window`: its ancestor that is a child of the root
    (the window itself when nothing frames it)."""
    root = xserver.x.screen().root
    current = window
    while True:
        parent = current.query_tree().parent
        if parent == root or parent.id == root.id:
            return current
        current = parent


def net_wm_state(xserver, window):
    """The names of the window's _NET_WM_STATE atoms."""
    prop = window.get_full_property(xserver.x.intern_atom("_NET_WM_STATE"), Xatom.ATOM)
    return {xserver.x.get_atom_name(atom) for atom in (prop.value if prop else [])}
