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
import queue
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
    "startup_load": 1.05,
    "memory_extra_mib": 5.0,
    "greet": 1.15,
    "stripped_bytes": 1 * MIB,
}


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


def rss_bytes(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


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

    def start(self, suite, address, extra_args=()):
        env = suite.base_env(self.home)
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

    def startup_once(self, subject):
        """Exec to the start page's load event, and the summed PSS one second later."""
        run = self.new_run()
        running = subject.start(self, self.page("startup.html", run))
        try:
            _, loaded, _ = self.events.wait(run, ("load",), 60)
            time.sleep(max(0.0, loaded + 1.0 - time.monotonic()))
            pss, parts = tree_pss(running.pid)
            return {"load_ms": (loaded - running.started) * 1000, "pss": pss, "parts": parts}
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
                results[s.name].append(measure(s))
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
    def __init__(self, measure, program, value, floor=None, ratio=None, goal="", met=None):
        self.measure, self.program = measure, program
        self.value, self.floor, self.ratio = value, floor, ratio
        self.goal, self.met = goal, met

    def cells(self):
        verdict = "" if self.met is None else ("met" if self.met else "MISSED")
        value = self.value if isinstance(self.value, str) else fmt(self.value)
        floor = self.floor if isinstance(self.floor, str) else fmt(self.floor)
        return (self.measure, self.program, value, floor, fmt(self.ratio, 2), self.goal, verdict)


def summarise(results):
    """The figures of the table, computed from the starts in `results`."""
    rows = []
    if "startup" in results:
        runs = results["startup"]
        floor = runs["floor"]
        for name, label in (("pelmarin", "Pelmarin"), ("floor-flow", "floor, loading page first"),
                            ("surf", "surf"), ("chromium", "chromium --app")):
            if name not in runs:
                continue
            mine = runs[name]
            q = paired_ratio(mine, floor, "load_ms")
            goal = met = None
            if name == "pelmarin":
                goal, met = f"<= {GOALS['startup_load']}x", q <= GOALS["startup_load"]
            rows.append(Row("exec -> start page load (ms)", label, median(r["load_ms"] for r in mine),
                            median(r["load_ms"] for r in floor), q, goal or "", met))
        for name, label in (("pelmarin", "Pelmarin"), ("floor-flow", "floor, loading page first"),
                            ("surf", "surf"), ("chromium", "chromium --app")):
            if name not in runs:
                continue
            mine = runs[name]
            extra = paired_difference(mine, floor, "pss") / MIB
            goal = met = None
            if name == "pelmarin":
                goal = f"<= floor + {GOALS['memory_extra_mib']:g} MiB"
                met = extra <= GOALS["memory_extra_mib"]
            rows.append(Row(f"memory, PSS of the process tree (MiB), {extra:+.1f} MiB", label,
                            median(r["pss"] for r in mine) / MIB, median(r["pss"] for r in floor) / MIB,
                            paired_ratio(mine, floor, "pss"), goal or "", met))
    if "paint" in results:
        runs = results["paint"]
        rows.append(Row("exec -> loading page first paint (ms)", "Pelmarin",
                        median(r["grey_ms"] for r in runs["pelmarin"]),
                        median(r["grey_ms"] for r in runs["floor"]),
                        paired_ratio(runs["pelmarin"], runs["floor"], "grey_ms")))
        mine = runs["pelmarin"]
        shown = sum(1 for r in mine if r["grey_ms"] is not None
                    and (r["startup_paint_ms"] is None or r["grey_ms"] < r["startup_paint_ms"]))
        rows.append(Row("loading page painted before the start page", "Pelmarin", f"{shown}/{len(mine)} starts",
                        "", None, "every start", shown == len(mine)))
        on_screen = median(r["startup_paint_ms"] - r["grey_ms"] for r in mine
                           if r["grey_ms"] is not None and r["startup_paint_ms"] is not None)
        rows.append(Row("loading page on screen (ms)", "Pelmarin", on_screen, ""))
    if "bridge" in results:
        runs = results["bridge"]
        for key, label in (("sequential_us", "greet, sequential round trip (us)"),
                           ("inflight_us", "greet, per call with 2000 in flight (us)")):
            q = paired_ratio(runs["pelmarin"], runs["floor"], key)
            rows.append(Row(label, "Pelmarin", median(r[key] for r in runs["pelmarin"]),
                            median(r[key] for r in runs["floor"]), q, f"<= {GOALS['greet']}x",
                            q <= GOALS["greet"]))
    if "files" in results:
        runs = results["files"]
        for file in PAGE_FILES:
            rows.append(Row(f"fetch {file} (us)", "Pelmarin", median(r[file] for r in runs["pelmarin"]),
                            median(r[file] for r in runs["floor"]),
                            paired_ratio(runs["pelmarin"], runs["floor"], file)))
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
    header = ("measure", "program", "value", "floor", "ratio", "goal", "")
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
    parser.add_argument("--only", default="startup,paint,bridge,files,size,soak",
                        help="comma-separated parts to run (default: all)")
    parser.add_argument("--soak-calls", type=int, default=100000)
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
            results["startup"] = suite.interleaved("start-up", [pelmarin, floor, flow] + others,
                                                   suite.startup_once)
            loads.append(os.getloadavg()[0])
        if "paint" in parts:
            log("loading page first paint")
            addresses = {"pelmarin": suite.page("startup.html", "{run}"),
                         "floor": f"{suite.server.origin}/index.html?run={{run}}"}
            results["paint"] = suite.interleaved("first paint", [pelmarin, floor],
                                                 lambda s: suite.paint_once(s, addresses[s.name]))
            loads.append(os.getloadavg()[0])
        if "bridge" in parts:
            log("greet round trips")
            results["bridge"] = suite.interleaved("bridge", [pelmarin, floor], suite.bridge_once)
            loads.append(os.getloadavg()[0])
        if "files" in parts:
            log("page file fetches")
            results["files"] = suite.interleaved("page files", [pelmarin, floor], suite.files_once)
            loads.append(os.getloadavg()[0])
        if "size" in parts:
            extension = os.path.join(args.build_dir, "host", "oriel-web-extension", "liboriel-web-extension.so")
            results["size"] = {"pelmarin": stripped_size(program), "floor": stripped_size(floor_program),
                               "extension": stripped_size(extension)}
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
