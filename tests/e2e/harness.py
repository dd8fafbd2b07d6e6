"""Shared pieces of the end-to-end tests: a private X server, the real program, loopback
HTTP servers that record what the window asks of them, and X11 queries of the window."""

import http.server
import json
import os
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, Xatom, display as xdisplay, protocol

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

        def look():
            for window in self.top_windows():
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


class Program:
    """The real program, started with a clean environment of its own."""

    def __init__(self, server, env=None, cwd=None, args=()):
        self.home = tempfile.mkdtemp(prefix="pelmarin-home-")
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
        self.cwd = cwd or self.home
        self.process = subprocess.Popen([PROGRAM, *args], env=base, cwd=self.cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)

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
        shutil.rmtree(self.home, ignore_errors=True)


class RecordingServer:
    """A loopback HTTP server. Pages are registered by path; every request is recorded;
    pages can report results back with POST /report (a JSON body)."""

    def __init__(self):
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

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def page(self, path, html, ctype="text/html; charset=utf-8"):
        self.pages[path] = (html.encode() if isinstance(html, str) else html, ctype)

    def next_request(self, timeout=30):
        return self.requests.get(timeout=timeout)

    def next_report(self, timeout=30):
        return self.reports.get(timeout=timeout)

    def close(self):
        self.hold.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def report_script(origin):
    """Page script that defines report(value), which POSTs JSON to the test server."""
    return ("<script>window.report = (value) => fetch('%s/report', {method: 'POST', "
            "headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(value)});</script>" % origin)


class E2ETestCase(unittest.TestCase):
    """Gives each test an X server, a recording server and a way to start the program."""

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.fail("PELMARIN_BIN does not name the built program")
        self.xserver = XServer()
        self.addCleanup(self.xserver.close)
        self.web = RecordingServer()
        self.addCleanup(self.web.close)

    def start(self, env=None, cwd=None, args=()):
        program = Program(self.xserver, env=env, cwd=cwd, args=args)
        self.addCleanup(program.close)
        return program
