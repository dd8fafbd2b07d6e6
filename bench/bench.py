#!/usr/bin/python3
"""Pelmarin's benchmark suite: the program against the bare engine (bench/floor.cpp) and the
programs people would otherwise use to put a web application in a window.

Every figure comes from programs started side by side in one run, interleaved (A B A B ...)
after a warm-up start of each, and is the median of the measured starts; it is printed as a
ratio to the floor. The figures are printed, never asserted: a slow machine does not fail
anything. Run it through bench/run.sh, which builds the bench preset and installs what the
suite needs.
"""

import argparse
import http.server
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import parse_qs, quote, urlsplit

from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
PAGES_DIR = os.path.join(HERE, "pages")
LOADING_PAGE_DIR = os.path.join(SOURCE_DIR, "src")
PAGE_FILES = ["/index.html", "/styles.css", "/main.js", "/assets/javascript.svg", "/assets/oriel.svg"]

MIB = 1024 * 1024
GREY = (128, 128, 128)  # the loading page's background
STARTUP_BLUE = (0x14, 0x78, 0xC8)  # the benchmark start page's background

GOALS = {
    "startup_load_software": 1.00,  # against the floor at its defaults, on a software-GL machine
    "startup_load_same": 1.05,  # against the floor on the painting path the shell took
    "memory_extra_mib": 2.0,
    "greet": 1.10,
    "stripped_bytes": 1 * MIB,
}
PARALLEL = 8  # programs started at once for counting loading pages


def log(text):
    print(text, file=sys.stderr, flush=True)


# The machine --------------------------------------------------------------------------------


class XServer:
    """A private Xvfb, so that nothing else draws into the windows that are sampled."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.pid_atom = self.x.intern_atom("_NET_WM_PID")

    def mapped_window_of(self, pid):
        """The root position and size of a mapped toplevel of process `pid`, or None."""
        for window in self.root.query_tree().children:
            try:
                prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
                if not prop or prop.value[0] != pid:
                    continue
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                geometry = window.get_geometry()
                if geometry.width < 100 or geometry.height < 100:
                    continue
                origin = window.translate_coords(self.root, 0, 0)
                return -origin.x, -origin.y, geometry.width, geometry.height
            except Exception:
                continue
        return None

    def pixel(self, x, y):
        data = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        return data[2], data[1], data[0]

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        self.process.terminate()
        self.process.wait(timeout=10)


class SessionBus:
    """A D-Bus session bus of the suite's own, as a desktop session has one; without it GLib
    would try to start one per program."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def process_table():
    """{pid: parent pid} of every process."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
    return parents


def process_tree(root):
    """`root` and all its descendants."""
    parents = process_table()
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in parents:
            tree.append(pid)
            todo.extend(children.get(pid, []))
    return tree


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def smaps_rollup(pid):
    """The fields of /proc/PID/smaps_rollup, in bytes."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1]) * 1024
    except OSError:
        pass
    return fields


def tree_pss(root):
    """Summed PSS in bytes of the process tree, and PSS, anonymous PSS and file PSS of its
    processes by command name (anonymous memory is what a program adds by itself; file PSS
    moves with whatever else maps the same libraries at the time)."""
    parts = {}
    for pid in process_tree(root):
        name = command_of(pid)
        rollup = smaps_rollup(pid)
        part = parts.setdefault(name, {"pss": 0, "anon": 0, "file": 0})
        part["pss"] += rollup.get("Pss", 0)
        part["anon"] += rollup.get("Pss_Anon", 0)
        part["file"] += rollup.get("Pss_File", 0)
    return sum(p["pss"] for p in parts.values()), parts


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def tree_cpu_seconds(root):
    """User and system CPU time in seconds of the process tree of `root`, as it is now."""
    total = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / CLOCK_TICKS


def environment_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            entries = environ.read().split(b"\0")
    except OSError:
        return {}
    return dict(e.decode(errors="replace").split("=", 1) for e in entries if b"=" in e)


# The engine's painting paths, by the variables that choose them: (name, what it is, the
# environment that chooses it). The floor's own variable sets the acceleration policy.
PAINTING_PATHS = [
    ("gpu", "engine defaults (GPU raster, GPU compositing)", {}),
    ("cpu-raster", "CPU raster, GPU compositing", {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"}),
    ("no-compositing", "no GPU compositing (acceleration policy never)",
     {"PELMARIN_FLOOR_ACCELERATION": "never"}),
    ("no-dmabuf", "no GPU compositing (without the DMA-BUF renderer)",
     {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}),
]


def painting_path_of(pid):
    """Which of PAINTING_PATHS the running program `pid` took, read from the environment its
    web process was started with (the shell chooses its path by the same variables)."""
    seen = {}
    for member in process_tree(pid):
        seen.update({k: v for k, v in environment_of(member).items() if k.startswith(("WEBKIT_", "PELMARIN_FLOOR"))})
    for name, _, env in reversed(PAINTING_PATHS):
        if env and all(seen.get(k) == v for k, v in env.items()):
            return name
    return "gpu"


def rss_bytes(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def peak_rss_bytes(pid):
    """The most resident memory the process has had (VmHWM), in bytes."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Pinger:
    """Times the main loop of the program's UI process from outside: GDK answers the window
    manager's _NET_WM_PING from that loop, so the time a ping waits for its answer is the time
    the loop was busy with something else. One ping at a time, every 5 ms, on a connection of
    its own to the X server."""

    def __init__(self, display_name, pid):
        self.x = xdisplay.Display(display_name)
        self.root = self.x.screen().root
        self.pid = pid
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.ping = self.x.intern_atom("_NET_WM_PING")
        self.longest_ms = 0.0
        self.answered = 0
        self.running = True
        self.thread = threading.Thread(target=self.loop, daemon=True)

    def toplevel(self):
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        for window in self.root.query_tree().children:
            try:
                prop = window.get_full_property(pid_atom, X.AnyPropertyType)
                if prop and prop.value[0] == self.pid and window.get_attributes().map_state == X.IsViewable:
                    return window
            except Exception:
                continue
        return None

    def start(self):
        self.window = self.toplevel()
        # The answer goes to the root window, as to a window manager.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()
        self.thread.start()

    def stop(self):
        self.running = False
        self.thread.join(timeout=30)
        self.x.close()

    def loop(self):
        from Xlib.protocol import event as xevent
        stamp = 1
        while self.running and self.window is not None:
            stamp += 1
            sent = time.monotonic()
            message = xevent.ClientMessage(window=self.window, client_type=self.protocols,
                                           data=(32, [self.ping, stamp, self.window.id, 0, 0]))
            self.window.send_event(message, event_mask=X.NoEventMask)
            self.x.flush()
            answered = False
            while self.running and not answered:
                if not self.x.pending_events():
                    time.sleep(0.0005)
                    continue
                event = self.x.next_event()
                if (event.type == X.ClientMessage and event.client_type == self.protocols and
                        event.data[1][0] == self.ping and event.data[1][1] == stamp):
                    answered = True
            if answered:
                self.answered += 1
                self.longest_ms = max(self.longest_ms, (time.monotonic() - sent) * 1000)
            time.sleep(0.005)


def machine_description():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = 0
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) * 1024
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                            text=True).stdout.strip()
    return (f"{model}, {os.cpu_count()} cores, {memory / 2**30:.0f} GiB, Debian {debian}, "
            f"kernel {platform.release()}, WebKitGTK {webkit or '?'}, Xvfb")


# The loopback server ------------------------------------------------------------------------


class Events:
    """What the pages report, by run: marks stamped with the server's monotonic clock on
    arrival, and reports with their JSON bodies."""

    def __init__(self):
        self.lock = threading.Condition()
        self.by_run = {}
        self.on_report = {}

    def add(self, run, kind, stamp, data=None):
        with self.lock:
            self.by_run.setdefault(run, []).append((kind, stamp, data))
            self.lock.notify_all()
        callback = self.on_report.get((run, kind))
        if callback:
            callback(stamp, data)

    def wait(self, run, kinds, timeout):
        """The first event of `run` whose kind is in `kinds`, as (kind, stamp, data); an
        "error" report raises."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for kind, stamp, data in self.by_run.get(run, []):
                    if kind == "error":
                        raise RuntimeError(f"the page of run {run} failed: {data.get('message')}")
                    if kind in kinds:
                        return kind, stamp, data
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"run {run}: no {'/'.join(kinds)} within {timeout:.0f}s")
                self.lock.wait(left)


class Server:
    """Serves the benchmark pages under /pages/ and the loading page's files at the root (with
    ?next=ADDRESS, index.html leaves for ADDRESS after its first frame, as the shell makes it do),
    and takes the pages' marks and reports."""

    def __init__(self, events):
        self.events = events
        self.requests = []  # (monotonic stamp, path) of every GET, for looking into a run
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                stamp = time.monotonic()
                url = urlsplit(self.path)
                query = parse_qs(url.query)
                outer.requests.append((stamp, self.path))
                if url.path == "/mark":
                    outer.events.add(query["run"][0], query["event"][0], stamp,
                                     {"wall": time.time(), "timings": query.get("timings", [""])[0]})
                    return self.answer(204, b"")
                directory, relative = LOADING_PAGE_DIR, url.path.lstrip("/")
                if url.path.startswith("/pages/"):
                    directory, relative = PAGES_DIR, url.path[len("/pages/"):]
                path = os.path.normpath(os.path.join(directory, relative))
                if not (path.startswith(directory + os.sep) and os.path.isfile(path)):
                    return self.answer(404, b"")
                with open(path, "rb") as file:
                    body = file.read()
                if relative == "index.html" and "next" in query:
                    body = body.replace(b"</head>", navigation_script(query["next"][0]) + b"</head>")
                self.answer(200, body, content_type(path))

            def do_POST(self):
                stamp = time.monotonic()
                url = urlsplit(self.path)
                query = parse_qs(url.query)
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if url.path == "/report":
                    outer.events.add(query["run"][0], query["kind"][0], stamp, json.loads(body or b"{}"))
                self.answer(204, b"")

            def answer(self, status, body, ctype="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
                    return
                super().handle_error(request, client_address)

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def navigation_script(address):
    """What the shell does to leave its loading page, done by the page itself: once it has drawn
    its first frame, it sets the location to `address`."""
    return ("<script>requestAnimationFrame(() => setTimeout(() => { window.location.href = %s; }, 0));"
            "</script>" % json.dumps(address)).encode()


def content_type(path):
    for suffix, ctype in ((".html", "text/html; charset=utf-8"), (".css", "text/css"),
                          (".js", "text/javascript"), (".svg", "image/svg+xml")):
        if path.endswith(suffix):
            return ctype
    return "application/octet-stream"


# The programs -------------------------------------------------------------------------------


class Subject:
    """One program under test: how to start it on an address."""

    def __init__(self, name, label, command, env=None, address_in_env=False, app_origin=None,
                 cleanup_paths=(), wrap=None):
        self.name, self.label = name, label
        self.wrap = wrap
        self.cleanup_paths = list(cleanup_paths)
        self.command = command
        self.extra_env = env or {}
        self.address_in_env = address_in_env
        self.app_origin = app_origin
        self.home = tempfile.mkdtemp(prefix=f"pelmarin-bench-{name}-")

    def start(self, suite, address, extra_args=(), display=None):
        env = suite.base_env(self.home)
        if display:
            env["DISPLAY"] = display
        env.update(self.extra_env)
        args = list(self.command)
        if self.wrap:
            address = self.wrap(address)
        if self.address_in_env:
            env["STARTUP_URL"] = address
        else:
            args = [a.replace("{address}", address) for a in args]
        args += list(extra_args)
        started = time.monotonic()
        process = subprocess.Popen(args, env=env, cwd=self.home, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        return Running(process, started)

    def cleanup(self):
        for path in [self.home] + self.cleanup_paths:
            shutil.rmtree(path, ignore_errors=True)


class Running:
    def __init__(self, process, started):
        self.process, self.started = process, started
        self.pid = process.pid

    def stop(self):
        """Ends the program and everything it started (they share its process group), and
        waits until all of them are gone, so that the next start has the machine to itself."""
        group = self.pid
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if self.process.poll() is not None and not group_members(group):
                    return
                time.sleep(0.02)
        self.process.wait(timeout=5)


def group_members(group):
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.getpgid(int(entry)) == group:
                    members.append(int(entry))
            except OSError:
                pass
    return members


# The suite ----------------------------------------------------------------------------------


class Suite:
    def __init__(self, args):
        self.args = args
        self.events = Events()
        self.xserver = XServer()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.xserver.name}
        self.bus = SessionBus(env)
        self.server = Server(self.events)
        self.run_counter = 0

    def close(self):
        self.server.close()
        self.bus.close()
        self.xserver.close()

    def base_env(self, home):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.xserver.name,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": home,
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        }

    def new_run(self):
        self.run_counter += 1
        return str(self.run_counter)

    def page(self, name, run, **query):
        text = "&".join(f"{k}={v}" for k, v in query.items())
        return f"{self.server.origin}/pages/{name}?run={run}" + (f"&{text}" if text else "")

    # One start of one program, for each kind of measurement.

    def startup_once(self, subject, late=True):
        """Exec to the start page's load event, and the summed PSS one second and (with
        `late`) six seconds later."""
        run = self.new_run()
        running = subject.start(self, self.page("startup.html", run))
        try:
            _, loaded, _ = self.events.wait(run, ("load",), 60)
            time.sleep(max(0.0, loaded + 1.0 - time.monotonic()))
            pss, parts = tree_pss(running.pid)
            figures = {"load_ms": (loaded - running.started) * 1000, "pss": pss, "parts": parts,
                       "path": painting_path_of(running.pid), "load": os.getloadavg()[0]}
            if late:
                time.sleep(max(0.0, loaded + 6.0 - time.monotonic()))
                figures["pss_late"], figures["parts_late"] = tree_pss(running.pid)
            return figures
        finally:
            running.stop()

    def paint_once(self, subject, address):
        """Exec to the first sampled frame that shows the loading page's grey, and for the
        shell also to the first frame of the start page, which must come after it."""
        run = self.new_run()
        running = subject.start(self, address.replace("{run}", run))
        try:
            deadline = time.monotonic() + 30
            where = None
            grey_at = blue_at = None
            while time.monotonic() < deadline:
                if where is None:
                    where = self.xserver.mapped_window_of(running.pid)
                    if where is None:
                        time.sleep(0.001)
                        continue
                x, y, w, h = where
                colour = self.xserver.pixel(x + 8, y + h // 4)
                now = time.monotonic()
                if colour == GREY and grey_at is None:
                    grey_at = now
                    if not subject.app_origin:
                        break
                if colour == STARTUP_BLUE:
                    blue_at = now
                    break
                time.sleep(0.0005)
            ms = lambda t: None if t is None else (t - running.started) * 1000
            return {"grey_ms": ms(grey_at), "startup_paint_ms": ms(blue_at)}
        finally:
            running.stop()

    def motion_once(self, subject):
        """A CSS animation, then scrolling: the frames the page got each second and the CPU time
        the process tree took for each second of it."""
        run = self.new_run()
        cpu = {}

        def take(name):
            def at(stamp, data):
                cpu[name] = (stamp, tree_cpu_seconds(running.pid))
            return at

        for event in ("animation-start", "animation-end", "scroll-start", "scroll-end"):
            self.events.on_report[(run, event)] = take(event)
        running = subject.start(self, self.page("motion.html", run, seconds=self.args.motion_seconds))
        try:
            result = self.events.wait(run, ("motion",), 120)[2]
            figures = {"path": painting_path_of(running.pid)}
            for phase in ("animation", "scroll"):
                (t0, c0), (t1, c1) = cpu[f"{phase}-start"], cpu[f"{phase}-end"]
                figures[f"{phase}_fps"] = result[phase]["frames"] * 1000 / result[phase]["ms"]
                figures[f"{phase}_cpu_ms"] = (c1 - c0) * 1000 / (t1 - t0)
            return figures
        finally:
            running.stop()

    def paint_parallel(self, subjects, displays):
        """Starts the subjects at once, each on an X server of its own, and tells for each
        whether the loading page's grey reached its screen before the start page's colour."""
        runs = [self.new_run() for _ in subjects]
        started = [s.start(self, self.page("startup.html", run), display=d.name)
                   for s, run, d in zip(subjects, runs, displays)]
        try:
            where = [None] * len(subjects)
            grey = [False] * len(subjects)
            blue = [None] * len(subjects)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and None in blue:
                for i, (running, display) in enumerate(zip(started, displays)):
                    if blue[i] is not None:
                        continue
                    if where[i] is None:
                        where[i] = display.mapped_window_of(running.pid)
                        if where[i] is None:
                            continue
                    x, y, w, h = where[i]
                    colour = display.pixel(x + 8, y + h // 4)
                    if colour == GREY:
                        grey[i] = True
                    elif colour == STARTUP_BLUE:
                        blue[i] = grey[i]
                time.sleep(0.0005)
            return [{"shown_first": b is True, "reached": b is not None} for b in blue]
        finally:
            for running in started:
                running.stop()

    def bridge_once(self, subject):
        run = self.new_run()
        running = subject.start(self, self.page("bridge.html", run))
        try:
            return self.events.wait(run, ("bridge",), 180)[2]
        finally:
            running.stop()

    def files_once(self, subject):
        run = self.new_run()
        base = subject.app_origin
        extra = ()
        if base is None:
            base, extra = "floor://localhost", (LOADING_PAGE_DIR,)
        running = subject.start(self, self.page("files.html", run, base=base), extra)
        try:
            return self.events.wait(run, ("files",), 180)[2]
        finally:
            running.stop()

    def soak_once(self, subject, calls):
        run = self.new_run()
        samples = []
        marks = {}

        def mark(name):
            def take(stamp, data):
                marks[name] = rss_bytes(running.pid)
            return take

        self.events.on_report[(run, "warm")] = mark("warm")
        self.events.on_report[(run, "done")] = mark("done")
        running = subject.start(self, self.page("soak.html", run, calls=calls))
        try:
            deadline = time.monotonic() + 900
            result = None
            while result is None:
                try:
                    result = self.events.wait(run, ("done",), 0.25)[2]
                except TimeoutError:
                    if time.monotonic() > deadline:
                        return {"error": "the page did not finish: answers are missing"}
                if "warm" in marks:
                    samples.append(rss_bytes(running.pid))
            time.sleep(1.0)
            result["rss_warm"] = marks.get("warm", 0)
            result["rss_done"] = marks.get("done", 0)
            result["rss_settled"] = rss_bytes(running.pid)
            result["rss_peak"] = max(samples + [result["rss_done"]])
            return result
        finally:
            running.stop()

    def flood_once(self, subject, calls=0, size=0):
        """One page's flood of `greet`: `calls` at once, or one call with an argument of `size`
        bytes. Gives the longest time the window's main loop took to answer the X server's
        _NET_WM_PING (sent every 5 ms, one at a time, from before the flood until its last
        answer), and the UI process's peak RSS (VmHWM)."""
        run = self.new_run()
        running = subject.start(self, self.page("flood.html", run, calls=calls, bytes=size))
        try:
            self.events.wait(run, ("ready",), 60)
            where = None
            deadline = time.monotonic() + 30
            while where is None and time.monotonic() < deadline:
                where = self.xserver.mapped_window_of(running.pid)
                time.sleep(0.05)
            if where is None:
                return {"error": "the window did not map"}
            pinger = Pinger(self.xserver.name, running.pid)
            pinger.start()
            try:
                result = self.events.wait(run, ("done",), 900)[2]
            except TimeoutError:
                result = {"error": "the page did not finish: answers are missing"}
            pinger.stop()
            result["stall_ms"] = pinger.longest_ms
            result["pings"] = pinger.answered
            result["peak_rss"] = peak_rss_bytes(running.pid)
            return result
        finally:
            running.stop()

    def interleaved(self, what, subjects, measure, repeats=None):
        """Runs `measure(subject)` for each subject in turn, A B A B ..., after one warm-up
        start of each, and returns the measured results by subject name."""
        repeats = repeats or self.args.repeats
        results = {s.name: [] for s in subjects}
        for s in subjects:
            log(f"  {what}: warm-up {s.label}")
            measure(s)
        for i in range(repeats):
            for s in subjects:
                result = measure(s)
                if isinstance(result, dict):
                    result.setdefault("load", os.getloadavg()[0])
                results[s.name].append(result)
            log(f"  {what}: round {i + 1}/{repeats} done")
        return results


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def paired_ratio(runs, floor_runs, key):
    """The median of the ratios of each start to the floor's start beside it: starts that ran
    next to each other saw the same machine, so the pair's ratio carries less of its noise than
    the ratio of two medians."""
    ratios = [a[key] / b[key] for a, b in zip(runs, floor_runs)
              if a.get(key) is not None and b.get(key)]
    return statistics.median(ratios) if ratios else None


def paired_difference(runs, floor_runs, key):
    differences = [a[key] - b[key] for a, b in zip(runs, floor_runs)
                   if a.get(key) is not None and b.get(key) is not None]
    return statistics.median(differences) if differences else None


def stripped_size(path):
    with tempfile.NamedTemporaryFile() as copy:
        subprocess.run(["strip", "-o", copy.name, path], check=True)
        return os.path.getsize(copy.name)


# Output -------------------------------------------------------------------------------------


def fmt(value, digits=1):
    if value is None:
        return "-"
    return f"{value:.{digits}f}"


class Row:
    def __init__(self, measure, program, value, floor=None, ratio=None, goal="", met=None, load="",
                 paths=""):
        self.measure, self.program = measure, program
        self.value, self.floor, self.ratio = value, floor, ratio
        self.goal, self.met = goal, met
        self.load, self.paths = load, paths

    def cells(self):
        verdict = "" if self.met is None else ("met" if self.met else "MISSED")
        value = self.value if isinstance(self.value, str) else fmt(self.value)
        floor = self.floor if isinstance(self.floor, str) else fmt(self.floor)
        return (self.measure, self.program, value, floor, fmt(self.ratio, 2), self.goal, verdict,
                self.paths, self.load)


def load_range(*run_lists):
    """The 1-minute load average over the starts of a figure, as 'low-high'."""
    loads = [r["load"] for runs in run_lists for r in runs if isinstance(r, dict) and "load" in r]
    if not loads:
        return ""
    low, high = min(loads), max(loads)
    return f"{low:.1f}" if round(low, 1) == round(high, 1) else f"{low:.1f}-{high:.1f}"


def paths_of(runs, floor_runs):
    """The painting paths of a figure's program and floor, as 'program / floor'."""
    def one(rs):
        names = sorted({r["path"] for r in rs if isinstance(r, dict) and "path" in r})
        return "+".join(names) or "?"
    return f"{one(runs)} / {one(floor_runs)}"


def summarise(results):
    """The figures of the table, computed from the starts in `results`."""
    rows = []
    if "startup" in results:
        runs = results["startup"]
        floor = runs["floor"]
        labels = (("pelmarin", "Pelmarin"), ("floor-same", "floor, Pelmarin's painting path"),
                  ("floor-flow", "floor, loading page first"), ("surf", "surf"),
                  ("chromium", "chromium --app"))
        for name, label in labels:
            if name not in runs:
                continue
            mine = runs[name]
            q = paired_ratio(mine, floor, "load_ms")
            goal, met = "", None
            if name == "pelmarin":
                goal = f"<= {GOALS['startup_load_software']:.2f}x on software GL"
                met = q <= GOALS["startup_load_software"]
            rows.append(Row("exec -> start page load (ms)", label, median(r["load_ms"] for r in mine),
                            median(r["load_ms"] for r in floor), q, goal, met, load_range(mine, floor),
                            paths_of(mine, floor)))
        if "floor-same" in runs:
            mine, same = runs["pelmarin"], runs["floor-same"]
            q = paired_ratio(mine, same, "load_ms")
            rows.append(Row("exec -> start page load (ms), against the same path", "Pelmarin",
                            median(r["load_ms"] for r in mine), median(r["load_ms"] for r in same), q,
                            f"<= {GOALS['startup_load_same']:.2f}x", q <= GOALS["startup_load_same"],
                            load_range(mine, same), paths_of(mine, same)))
        for key, when in (("pss", "1 s"), ("pss_late", "6 s")):
            for name, label in labels:
                if name not in runs:
                    continue
                mine = runs[name]
                extra = paired_difference(mine, floor, key)
                if extra is None:
                    continue
                extra /= MIB
                goal, met = "", None
                if name == "pelmarin":
                    goal = f"<= floor + {GOALS['memory_extra_mib']:g} MiB"
                    met = extra <= GOALS["memory_extra_mib"]
                rows.append(Row(f"PSS of the process tree {when} after load (MiB), {extra:+.1f} MiB", label,
                                median(r[key] for r in mine) / MIB, median(r[key] for r in floor) / MIB,
                                paired_ratio(mine, floor, key), goal, met, load_range(mine, floor),
                                paths_of(mine, floor)))
    if "paths" in results:
        runs = results["paths"]
        floor = runs["gpu"]
        for name, label, _ in PAINTING_PATHS + [("pelmarin", "Pelmarin", None)]:
            if name == "gpu" or name not in runs:
                continue
            mine = runs[name]
            for key, measure, digits in (("load_ms", "exec -> start page load (ms)", 1),
                                         ("pss", "PSS 1 s after load (MiB)", 1),
                                         ("animation_cpu_ms", "CSS animation, CPU ms per second", 1),
                                         ("animation_fps", "CSS animation, frames per second", 1),
                                         ("scroll_cpu_ms", "scrolling, CPU ms per second", 1),
                                         ("scroll_fps", "scrolling, frames per second", 1)):
                scale = MIB if key == "pss" else 1
                mine_v = median(r.get(key) for r in mine)
                floor_v = median(r.get(key) for r in floor)
                if mine_v is None or floor_v is None:
                    continue
                rows.append(Row(f"path: {measure}", label, mine_v / scale, floor_v / scale,
                                paired_ratio(mine, floor, key), "", None, load_range(mine, floor),
                                paths_of(mine, floor)))
    if "paint" in results:
        runs = results["paint"]
        rows.append(Row("exec -> loading page first paint (ms)", "Pelmarin",
                        median(r["grey_ms"] for r in runs["pelmarin"]),
                        median(r["grey_ms"] for r in runs["floor"]),
                        paired_ratio(runs["pelmarin"], runs["floor"], "grey_ms"), "", None,
                        load_range(runs["pelmarin"], runs["floor"])))
        mine = runs["pelmarin"]
        shown = sum(1 for r in mine if r["grey_ms"] is not None
                    and (r["startup_paint_ms"] is None or r["grey_ms"] < r["startup_paint_ms"]))
        rows.append(Row("loading page on screen before the start page, one at a time", "Pelmarin",
                        f"{shown}/{len(mine)} starts", "", None, "every start", shown == len(mine),
                        load_range(mine)))
        on_screen = median(r["startup_paint_ms"] - r["grey_ms"] for r in mine
                           if r["grey_ms"] is not None and r["startup_paint_ms"] is not None)
        rows.append(Row("loading page on screen (ms)", "Pelmarin", on_screen, "", None, "", None,
                        load_range(mine)))
    if "parallel" in results:
        starts = results["parallel"]
        shown = sum(1 for r in starts if r["shown_first"])
        rows.append(Row(f"loading page on screen before the start page, {PARALLEL} at once", "Pelmarin",
                        f"{shown}/{len(starts)} starts", "", None, "every start", shown == len(starts),
                        load_range(starts)))
    if "bridge" in results:
        runs = results["bridge"]
        for suffix, where in (("", "all cores"), ("-2cores", "2 cores")):
            if "pelmarin" + suffix not in runs:
                continue
            mine, floor = runs["pelmarin" + suffix], runs["floor" + suffix]
            for key, label in (("sequential_us", "greet, sequential round trip (us)"),
                               ("inflight_us", "greet, per call with 2000 in flight (us)")):
                q = paired_ratio(mine, floor, key)
                rows.append(Row(f"{label}, {where}", "Pelmarin", median(r[key] for r in mine),
                                median(r[key] for r in floor), q, f"<= {GOALS['greet']:.2f}x",
                                q <= GOALS["greet"], load_range(mine, floor)))
    if "files" in results:
        runs = results["files"]
        for file in PAGE_FILES:
            rows.append(Row(f"fetch {file} (us)", "Pelmarin", median(r[file] for r in runs["pelmarin"]),
                            median(r[file] for r in runs["floor"]),
                            paired_ratio(runs["pelmarin"], runs["floor"], file), "", None,
                            load_range(runs["pelmarin"], runs["floor"])))
    if "size" in results:
        z = results["size"]
        rows.append(Row("stripped program (KiB)", "Pelmarin", z["pelmarin"] / 1024, z["floor"] / 1024,
                        z["pelmarin"] / z["floor"], "<= 1024 KiB", z["pelmarin"] <= GOALS["stripped_bytes"]))
        rows.append(Row("stripped web-process extension (KiB)", "Pelmarin", z["extension"] / 1024, ""))
    if "soak" in results:
        k = results["soak"]
        if "error" in k:
            rows.append(Row("soak: greet calls, half concurrent", "Pelmarin", k["error"], "", None, "pass", False))
        else:
            growth = (k["rss_done"] - k["rss_warm"]) / MIB
            answers_ok = k["lost"] == 0 and k["duplicated"] == 0 and k["wrong"] == 0
            rows.append(Row(f"soak: {k['calls']:,} greet calls, half concurrent", "Pelmarin",
                            f"lost {k['lost']}, twice {k['duplicated']}, wrong {k['wrong']}", "", None,
                            "none", answers_ok))
            rows.append(Row("soak: UI process RSS growth after warm-up (MiB)", "Pelmarin", growth, "", None,
                            "<= 2 MiB", growth <= 2.0))
    for k in results.get("flood", []):
        what = (f"flood: {k['calls']:,} calls in flight" if k.get("calls")
                else f"flood: one {k.get('bytes', 0) / 1e6:.0f} MB argument")
        if "error" in k and "stall_ms" not in k:
            rows.append(Row(what, "Pelmarin", k["error"], "", None, "", False))
            continue
        outcomes = ", ".join(f"{count:,} {text[:40]}" for text, count in
                             sorted(k.get("outcomes", {}).items(), key=lambda item: -item[1]))
        rows.append(Row(f"{what}: answers", "Pelmarin",
                        f"{outcomes}; lost {k.get('lost', '?')}, twice {k.get('twice', '?')}"))
        rows.append(Row(f"{what}: longest main-loop stall (ms), of {k['pings']:,} pings", "Pelmarin",
                        k["stall_ms"], "", None, "<= 100 ms", k["stall_ms"] <= 100))
        rows.append(Row(f"{what}: UI process peak RSS (MiB)", "Pelmarin", k["peak_rss"] / MIB))
        if "elapsed_ms" in k:
            rows.append(Row(f"{what}: until the last answer (ms)", "Pelmarin", k["elapsed_ms"]))
    return rows


def soak_verdict(results):
    k = results.get("soak")
    if not k or "error" in k:
        return None
    growth = (k["rss_done"] - k["rss_warm"]) / MIB
    answers_ok = k["lost"] == 0 and k["duplicated"] == 0 and k["wrong"] == 0
    ok = answers_ok and growth <= 2.0
    return (f"Soak: {k['calls']:,} greet calls in {k['elapsed_ms'] / 1000:.1f} s; every call answered once "
            f"with its own answer: {'yes' if answers_ok else 'no'}; UI process RSS {k['rss_warm'] / MIB:.1f} MiB "
            f"after warm-up, {k['rss_done'] / MIB:.1f} MiB at the end (peak {k['rss_peak'] / MIB:.1f}, "
            f"{k['rss_settled'] / MIB:.1f} a second later): {'PASS' if ok else 'FAIL'}")


def render_table(rows):
    header = ("measure", "program", "value", "floor", "ratio", "goal", "", "painting path", "load")
    cells = [r.cells() for r in rows]
    widths = [max(len(str(x[i])) for x in cells + [header]) for i in range(len(header))]
    lines = ["| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(header)) + " |",
             "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    for row in cells:
        lines.append("| " + " | ".join(str(c).ljust(widths[i]) for i, c in enumerate(row)) + " |")
    return "\n".join(lines)


def write_chart(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    bars = [(f"{r.measure} [{r.program}]", r.ratio, r) for r in rows
            if r.ratio is not None and "KiB" not in r.measure]
    if not bars:
        return
    bars.reverse()
    labels = [b[0] for b in bars]
    values = [b[1] for b in bars]
    colours = ["#c0392b" if b[2].met is False else ("#27ae60" if b[2].met else "#7f8c8d") for b in bars]
    fig, ax = plt.subplots(figsize=(10, 0.4 * len(bars) + 1.6))
    ax.barh(labels, values, color=colours)
    ax.axvline(1.0, color="black", linewidth=0.8)
    for y, v in enumerate(values):
        ax.text(v, y, f" {v:.2f}", va="center", fontsize=8)
    ax.set_xlabel("ratio to the bare-engine floor (1.0 = the floor; lower is better)")
    ax.set_title("Pelmarin against the bare engine\n(green: goal met, red: goal missed, grey: no goal)",
                 fontsize=10)
    ax.tick_params(axis="y", labelsize=8)
    ax.set_xlim(0, max(values) * 1.15)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def write_results_md(path, machine, load, command, table, notes, when):
    text = f"""# Benchmark results

The latest figures of the benchmark suite. Every figure is the median over the measured starts,
taken interleaved with the bare-engine floor program (`bench/floor.cpp`) after a warm-up start of
each program; the ratio is the median of the ratios of each start to the floor's start beside
it. The chart of the ratios is `bench/results.png`.

- Machine: {machine}
- Load average while the suite ran: {load}
- Date: {when}
- Command: `{command}`

{table}

{notes}
"""
    with open(path, "w") as out:
        out.write(text)


# Main ---------------------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(SOURCE_DIR, "build", "bench"))
    parser.add_argument("--repeats", type=int, default=7, help="measured starts of each program (at least 5)")
    parser.add_argument("--only", default="startup,paths,paint,parallel,bridge,files,size,soak,flood",
                        help="comma-separated parts to run (default: all)")
    parser.add_argument("--soak-calls", type=int, default=100000)
    parser.add_argument("--flood-calls", default="100000,1000000",
                        help="calls in flight for the flood part, comma-separated")
    parser.add_argument("--flood-bytes", type=int, default=40 * 1000 * 1000,
                        help="the size of the one large argument of the flood part")
    parser.add_argument("--parallel-rounds", type=int, default=12,
                        help=f"rounds of {PARALLEL} programs started at once (default 12)")
    parser.add_argument("--motion-seconds", type=int, default=2, help="length of each motion phase")
    parser.add_argument("--no-others", action="store_true", help="leave out surf and chromium")
    parser.add_argument("--chart", default=os.path.join(HERE, "results.png"), help="the PNG chart ('' for none)")
    parser.add_argument("--results", help="also write the figures to this Markdown file")
    parser.add_argument("--json", help="write every start's figures to this file")
    args = parser.parse_args()
    if args.repeats < 5:
        parser.error("--repeats must be at least 5")
    parts = set(args.only.split(","))

    program = os.path.join(args.build_dir, "host", "pelmarin")
    floor_program = os.path.join(args.build_dir, "bench", "pelmarin_floor")
    for path in (program, floor_program):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build the bench preset first (bench/run.sh does)")

    suite = Suite(args)
    pelmarin = Subject("pelmarin", "Pelmarin", [program], address_in_env=True, app_origin="oriel://localhost")
    floor = Subject("floor", "floor", [floor_program, "{address}"])
    others = []
    if not args.no_others:
        if shutil.which("surf"):
            others.append(Subject("surf", "surf", ["surf", "{address}"]))
        chromium = shutil.which("chromium")
        if chromium:
            # As root, Chromium refuses to start without --no-sandbox.
            sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
            profile = tempfile.mkdtemp(prefix="pelmarin-bench-chromium-profile-")
            others.append(Subject("chromium", "chromium --app", [
                chromium, *sandbox, "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                "--window-size=600,700", "--app={address}"], cleanup_paths=[profile]))
    results = {}
    extra = []
    loads = [os.getloadavg()[0]]
    try:
        if "startup" in parts:
            log("start-up and memory")
            # The floor again, made to take the shell's way: the loading page first, then the
            # start page once it has drawn. What this costs over the plain floor is the price of
            # showing a loading page at all; what Pelmarin costs over it is the shell's own.
            flow = Subject("floor-flow", "floor, loading page first", [floor_program, "{address}"],
                           wrap=lambda a: f"{suite.server.origin}/index.html?next={quote(a, safe='')}")
            extra.append(flow)
            subjects = [pelmarin, floor]
            # And the floor on the painting path the shell takes on this machine, if that is
            # not the engine's default one.
            path = suite.startup_once(pelmarin, late=False)["path"]
            if path != "gpu":
                same = Subject("floor-same", f"floor, {path}", [floor_program, "{address}"],
                               env=dict(next(e for n, _, e in PAINTING_PATHS if n == path)))
                extra.append(same)
                subjects.append(same)
            results["startup"] = suite.interleaved("start-up", subjects + [flow] + others,
                                                   suite.startup_once)
            loads.append(os.getloadavg()[0])
        if "paths" in parts:
            log("painting paths")
            # The floor on each painting path, and the shell on the one it chooses, each against
            # the floor at the engine's defaults: start-up, memory, a CSS animation, scrolling.
            variants = [Subject(name, label, [floor_program, "{address}"], env=dict(env))
                        for name, label, env in PAINTING_PATHS]
            extra.extend(variants)

            def start_and_move(subject):
                figures = suite.startup_once(subject, late=False)
                figures.update(suite.motion_once(subject))
                return figures

            results["paths"] = suite.interleaved("painting paths", variants + [pelmarin], start_and_move)
            loads.append(os.getloadavg()[0])
        if "paint" in parts:
            log("loading page first paint")
            addresses = {"pelmarin": suite.page("startup.html", "{run}"),
                         "floor": f"{suite.server.origin}/index.html?run={{run}}"}
            results["paint"] = suite.interleaved("first paint", [pelmarin, floor],
                                                 lambda s: suite.paint_once(s, addresses[s.name]))
            loads.append(os.getloadavg()[0])
        if "parallel" in parts:
            log(f"loading page with {PARALLEL} programs starting at once")
            # Each program on an X server, a session bus and a home of its own, as separate
            # users would be: windows do not cover each other, and the shell allows one
            # instance per session.
            displays = [XServer() for _ in range(PARALLEL)]
            buses = [SessionBus({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": d.name})
                     for d in displays]
            many = [Subject(f"pelmarin-{i}", "Pelmarin", [program], address_in_env=True,
                            app_origin="oriel://localhost",
                            env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
                    for i, bus in enumerate(buses)]
            extra.extend(many)
            try:
                suite.paint_parallel(many, displays)
                results["parallel"] = []
                for i in range(args.parallel_rounds):
                    load = os.getloadavg()[0]
                    for start in suite.paint_parallel(many, displays):
                        start["load"] = load
                        results["parallel"].append(start)
                    log(f"  parallel: round {i + 1}/{args.parallel_rounds} done")
            finally:
                for resource in displays + buses:
                    resource.close()
            loads.append(os.getloadavg()[0])
        if "bridge" in parts:
            log("greet round trips")
            # With all cores, and on two cores only, where the work each call adds to the web
            # process's main thread shows.
            pinned = [Subject(s.name + "-2cores", s.label, ["taskset", "-c", "0,1"] + s.command,
                              address_in_env=s.address_in_env, app_origin=s.app_origin)
                      for s in (pelmarin, floor)]
            extra.extend(pinned)
            results["bridge"] = suite.interleaved("bridge", [pelmarin, floor] + pinned, suite.bridge_once)
            loads.append(os.getloadavg()[0])
        if "files" in parts:
            log("page file fetches")
            results["files"] = suite.interleaved("page files", [pelmarin, floor], suite.files_once)
            loads.append(os.getloadavg()[0])
        if "size" in parts:
            extension = os.path.join(args.build_dir, "host", "oriel-web-extension", "liboriel-web-extension.so")
            results["size"] = {"pelmarin": stripped_size(program), "floor": stripped_size(floor_program),
                               "extension": stripped_size(extension)}
        if "flood" in parts:
            log("flood: greet calls at once, and one large argument")
            results["flood"] = []
            for calls in (int(c) for c in args.flood_calls.split(",") if c):
                log(f"  flood: {calls:,} calls in flight")
                results["flood"].append(suite.flood_once(pelmarin, calls=calls))
            if args.flood_bytes:
                log(f"  flood: one argument of {args.flood_bytes:,} bytes")
                results["flood"].append(suite.flood_once(pelmarin, size=args.flood_bytes))
            loads.append(os.getloadavg()[0])
        if "soak" in parts:
            log(f"soak: {args.soak_calls:,} greet calls")
            results["soak"] = suite.soak_once(pelmarin, args.soak_calls)
            loads.append(os.getloadavg()[0])
    finally:
        suite.close()
        for s in [pelmarin, floor] + others + extra:
            s.cleanup()

    rows = summarise(results)
    table = render_table(rows)
    print(table)
    notes = []
    if soak_verdict(results):
        notes.append(soak_verdict(results))
    if "paint" in results:
        mine = results["paint"]["pelmarin"]
        notes.append("Pelmarin, exec -> first paint of the start page, after the loading page: "
                     f"{fmt(median(r['startup_paint_ms'] for r in mine))} ms")
    for note in notes:
        print(note)
    load = f"{min(loads):.1f} to {max(loads):.1f} (1-minute average, {os.cpu_count()} cores)"
    print(f"load average while running: {load}")
    if rows and args.chart:
        write_chart(rows, args.chart)
        print(f"chart: {args.chart}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1, default=str)
    if args.results:
        # The command that gives the same figures: the arguments that only say where to write
        # them are left out.
        shown, skip = [], False
        for a in sys.argv[1:]:
            if skip:
                skip = False
                continue
            if a in ("--results", "--json", "--chart"):
                skip = True
                continue
            if not a.startswith(("--results=", "--json=", "--chart=")):
                shown.append(a)
        command = " ".join(["bench/run.sh"] + shown)
        write_results_md(args.results, machine_description(), load, command, table,
                         "\n\n".join(notes), time.strftime("%Y-%m-%d"))
        print(f"results: {args.results}")


if __name__ == "__main__":
    main()
