"""The shell's built-in modules as pages use them: each page API from a page of the own origin
in the real window, the access refusal on a remote page, and the same commands answering a
remote page that a test-only grant admits."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (REMOTE_GRANT_BUILT, REMOTE_GRANT_MISSING, REMOTE_GRANT_PROGRAM, SOURCE_DIR,
                     SharedProgramTestCase, TEST_PAGES_BUILT, TEST_PAGES_MISSING, case_table_script,
                     local_page_address, needs_program, report_script)

IDENTIFIER = "com.vornhale.pelmarin"
MODULES = ["app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"]


def granted_commands():
    """The commands of the nine modules that the built-in grant gives local pages: the
    default sets of their permission catalogue."""
    commands = []
    for module in MODULES:
        with open(os.path.join(SOURCE_DIR, "oriel", "permissions", module + ".json")) as file:
            catalogue = json.load(file)
        default = next(s for s in catalogue["sets"] if s["identifier"] == "default")
        commands += ["plugin:%s|%s" % (module, p[len("allow-"):].replace("-", "_"))
                     for p in default["permissions"]]
    return commands


def resolved(value):
    return {"state": "resolved", "value": value}


def rejected(text):
    return {"state": "rejected", "type": "string", "value": text}


def refused(command):
    return rejected("Command " + command + " not allowed by ACL")


API_SHAPE = """
const api = window.__ORIEL__;
const shape = {};
for (const name of %s) {
  const member = api[name];
  const descriptor = Object.getOwnPropertyDescriptor(api, name);
  let replaced = false;
  try { api[name] = {}; } catch (error) {}
  try { member.injected = 1; } catch (error) {}
  replaced = api[name] !== member || 'injected' in member;
  shape[name] = {type: typeof member, frozen: Object.isFrozen(member),
                 writable: descriptor.writable, configurable: descriptor.configurable,
                 replaced};
}
report({shape});
""" % json.dumps(["app", "path", "event", "window", "webview", "image", "menu", "tray"])


def app_cases():
    return [
        ("getName", "window.__ORIEL__.app.getName()", resolved("pelmarin")),
        ("getVersion", "window.__ORIEL__.app.getVersion()", resolved("0.1.0")),
        ("getIdentifier", "window.__ORIEL__.app.getIdentifier()", resolved(IDENTIFIER)),
        ("getShellVersion", "window.__ORIEL__.app.getShellVersion()", resolved("0.1.0")),
        ("getBundleType", "window.__ORIEL__.app.getBundleType()", resolved(None)),
    ]


def path_cases(home, config, downloads, cwd):
    """Path calls through the page API and their results under POSIX rules on Linux."""
    p = "window.__ORIEL__.path."
    return [
        ("basename", p + "basename('/srv/www/index.html')", resolved("index.html")),
        ("basename ext", p + "basename('/srv/www/index.html', '.html')", resolved("index")),
        ("basename root", p + "basename('/')", resolved("")),
        ("dirname", p + "dirname('/srv/www/index.html')", resolved("/srv/www")),
        ("dirname lone", p + "dirname('index.html')", resolved(".")),
        ("dirname empty", p + "dirname('')", rejected("the path is empty")),
        ("extname", p + "extname('archive.tar.gz')", resolved(".gz")),
        ("extname dotfile", p + "extname('/home/u/.profile')", resolved("")),
        ("extname empty", p + "extname('')", rejected("the path is empty")),
        ("isAbsolute", p + "isAbsolute('/etc')", resolved(True)),
        ("isAbsolute relative", p + "isAbsolute('etc')", resolved(False)),
        ("isAbsolute drive", p + "isAbsolute('C:\\\\x')", resolved(False)),
        ("join", p + "join('/a', 'b', '../c', 'd/')", resolved("/a/c/d")),
        ("join nothing", p + "join()", resolved(".")),
        ("normalize", p + "normalize('/a//b/./c/..')", resolved("/a/b")),
        ("normalize above root", p + "normalize('/../x')", resolved("/x")),
        ("resolve", p + "resolve('src', '../build')", resolved(os.path.join(cwd, "build"))),
        ("resolve absolute", p + "resolve('/tmp', 'x')", resolved("/tmp/x")),
        ("resolve nothing", p + "resolve()", resolved(cwd)),
        ("Home", p + "resolveDirectory('Home')", resolved(home)),
        ("Temp", p + "resolveDirectory('Temp')", resolved("/tmp")),
        ("AppConfig", p + "resolveDirectory('AppConfig', 'settings.json')",
         resolved(os.path.join(config, IDENTIFIER, "settings.json"))),
        ("Config", p + "resolveDirectory('Config')", resolved(config)),
        ("AppLog", p + "resolveDirectory('AppLog')",
         resolved(os.path.join(home, ".local/share", IDENTIFIER, "logs"))),
        ("Download", p + "resolveDirectory('Download')", resolved(downloads)),
        ("unknown directory", p + "resolveDirectory('Attic')", rejected("unknown base directory `Attic`")),
        ("not a string", p + "normalize(7)",
         rejected("invalid args `path` for command `normalize`: invalid type: integer `7`, "
                  "expected a borrowed string")),
    ]


# Image calls: made from bytes and read back, and from a PNG that the engine itself encoded
# from a canvas, compared with the canvas's own pixels.
IMAGE_PRELUDE = """
const Image = window.__ORIEL__.image.Image;
const canvasPng = async () => {
  const canvas = document.createElement('canvas');
  canvas.width = 5; canvas.height = 3;
  const context = canvas.getContext('2d');
  context.fillStyle = '#204060'; context.fillRect(0, 0, 5, 3);
  context.fillStyle = '#ff8000'; context.fillRect(1, 1, 2, 1);
  const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
  return {png: new Uint8Array(await blob.arrayBuffer()), pixels: [...context.getImageData(0, 0, 5, 3).data]};
};
"""


def image_cases(png_path):
    return [
        ("image new", """(async () => {
            const image = await Image.new(new Uint8Array([1, 2, 3, 4, 250, 251, 252, 253]), 2, 1);
            const result = {bytes: [...await image.rgba()], size: await image.size()};
            await image.close();
            result.afterClose = await image.size().catch(String);
            return result; })()""",
         resolved({"bytes": [1, 2, 3, 4, 250, 251, 252, 253], "size": {"width": 2, "height": 1},
                   "afterClose": "resource id %RID% not found"})),
        ("image from canvas png", """(async () => {
            const {png, pixels} = await canvasPng();
            const image = await Image.fromBytes(png);
            const same = JSON.stringify([...await image.rgba()]) === JSON.stringify(pixels);
            return {size: await image.size(), same}; })()""",
         resolved({"size": {"width": 5, "height": 3}, "same": True})),
        ("image from path", "Image.fromPath(%s).then((image) => image.size())" % json.dumps(png_path),
         resolved({"width": 4, "height": 2})),
        ("image not an image", "Image.fromBytes([1, 2, 3])", rejected("the data is not a PNG, JPEG or ICO image")),
        ("image wrong length", "Image.new([1, 2, 3], 1, 1)", rejected("the RGBA data has 3 bytes, not 4 x 1 x 1 = 4")),
    ]


def same_resource_id(result, expected):
    """`expected` with the placeholder %RID% in texts replaced by the resource id that `result`
    names: ids are the host's to choose."""
    import re
    found = re.search(r"resource id ([0-9]+) not found", json.dumps(result))
    if not found:
        return expected
    return json.loads(json.dumps(expected).replace("%RID%", found.group(1)))


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class LocalPageModulesTest(SharedProgramTestCase):
    """One own-origin page in the real window runs every case through the page API."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = os.path.realpath(tempfile.mkdtemp(prefix="pelmarin-modules-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.config = os.path.join(cls.root, "config")
        cls.downloads = os.path.join(cls.root, "Downloads")
        cls.cwd = os.path.join(cls.root, "work")
        for folder in (cls.config, cls.downloads, cls.cwd):
            os.makedirs(folder)
        with open(os.path.join(cls.config, "user-dirs.dirs"), "w") as file:
            file.write('XDG_DOWNLOAD_DIR="%s"\n' % cls.downloads)

        # The program's home is made when it starts, so the cases that depend on it report
        # what they got and are compared afterwards.
        cls.png = os.path.join(cls.root, "picture.png")
        subprocess.run(["convert", "-size", "4x2", "xc:#336699", cls.png], check=True)
        cls.web.page("/cases.js", API_SHAPE + case_table_script(
            app_cases() + path_cases("HOME", cls.config, cls.downloads, cls.cwd) + image_cases(cls.png),
            prelude=IMAGE_PRELUDE), "text/javascript")
        cls.program = cls.start_shared(env={"STARTUP_URL": local_page_address(cls.web, "/cases.js"),
                                            "XDG_CONFIG_HOME": cls.config},
                                       cwd=cls.cwd, test_pages=True)
        reports = [cls.web.next_report(), cls.web.next_report()]
        cls.shape = next(r["shape"] for r in reports if "shape" in r)
        cls.results = next(r for r in reports if "shape" not in r)

    def check(self, cases):
        for label, _, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.results.get(label), expected)

    def test_app(self):
        self.check(app_cases())

    def test_path(self):
        home = os.path.realpath(self.program.home)
        self.check(path_cases(home, self.config, self.downloads, self.cwd))

    def test_image(self):
        for label, _, expected in image_cases(self.png):
            with self.subTest(label):
                result = self.results.get(label)
                self.assertEqual(result, same_resource_id(result, expected))

    def test_page_api_members_are_frozen_and_read_only(self):
        for name, shape in self.shape.items():
            with self.subTest(name):
                self.assertEqual(shape, {"type": "object", "frozen": True, "writable": False,
                                         "configurable": False, "replaced": False})


def raw_calls(commands):
    return [(command, "window.__ORIEL__.core.invoke(%s, {})" % json.dumps(command)) for command in commands]


class RemotePageRefusalTest(SharedProgramTestCase):
    """The page at the startup address is remote: every granted command of the nine modules
    is refused, through the page API as through the bridge."""

    API_CALLS = [
        ("app.getName", "window.__ORIEL__.app.getName()", "plugin:app|name"),
        ("path.join", "window.__ORIEL__.path.join('a', 'b')", "plugin:path|join"),
        ("window.title", "window.__ORIEL__.window.getCurrent().title()", "plugin:window|title"),
        ("webview.size", "window.__ORIEL__.webview.getCurrent().size()", "plugin:webview|webview_size"),
        ("event.listen", "window.__ORIEL__.event.listen('x', () => {})", "plugin:event|listen"),
        ("menu.Menu.new", "window.__ORIEL__.menu.Menu.new({})", "plugin:menu|new"),
        ("tray.TrayIcon.new", "window.__ORIEL__.tray.TrayIcon.new({})", "plugin:tray|new"),
    ]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.commands = granted_commands()
        cls.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(cls.web.origin) +
                     "<script>" + case_table_script(raw_calls(cls.commands) + cls.API_CALLS) + "</script>")
        cls.start_shared(env={"STARTUP_URL": cls.web.origin + "/"})
        cls.results = cls.web.next_report()

    def test_the_grant_covers_the_nine_modules(self):
        self.assertEqual(len(self.commands), 86)

    def test_each_granted_command_is_refused(self):
        for command in self.commands:
            with self.subTest(command):
                self.assertEqual(self.results.get(command), refused(command))

    def test_page_api_calls_are_refused(self):
        for label, _, command in self.API_CALLS:
            with self.subTest(label):
                self.assertEqual(self.results.get(label), refused(command))


@needs_program(REMOTE_GRANT_BUILT, REMOTE_GRANT_MISSING)
class RemoteGrantTest(SharedProgramTestCase):
    """With the test build's grant for the test server's address, the same commands answer
    the remote page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cases = app_cases() + [
            ("path join", "window.__ORIEL__.path.join('/a', 'b')", resolved("/a/b")),
            ("path dirname", "window.__ORIEL__.path.dirname('/a/b')", resolved("/a")),
            ("window title", "window.__ORIEL__.window.getCurrent().title()", resolved("Vornhale Pelmarin")),
            ("window list", "window.__ORIEL__.core.invoke('plugin:window|get_all_windows')", resolved(["main"])),
            ("webview list", "window.__ORIEL__.core.invoke('plugin:webview|get_all_webviews')",
             resolved([{"label": "main", "windowLabel": "main"}])),
            ("event round trip", "new Promise(async (done) => { "
             "await window.__ORIEL__.event.listen('ping', (e) => done(e.payload)); "
             "window.__ORIEL__.event.emit('ping', 'pong'); })", resolved("pong")),
            ("menu item text", "window.__ORIEL__.menu.MenuItem.new({text: 'Open'}).then((i) => i.text())",
             resolved("Open")),
        ]
        root = tempfile.mkdtemp(prefix="pelmarin-remote-")
        cls.addClassCleanup(shutil.rmtree, root, True)
        cls.png = os.path.join(root, "picture.png")
        subprocess.run(["convert", "-size", "4x2", "xc:#336699", cls.png], check=True)
        cases += image_cases(cls.png)
        cls.cases = cases
        cls.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(cls.web.origin) +
                     "<script>" + case_table_script(cases, prelude=IMAGE_PRELUDE) + "</script>")
        cls.start_shared(env={"STARTUP_URL": cls.web.origin + "/"}, program=REMOTE_GRANT_PROGRAM)
        cls.results = cls.web.next_report()

    def test_commands_answer_the_admitted_remote_page(self):
        for label, _, expected in self.cases:
            with self.subTest(label):
                self.assertEqual(self.results.get(label), same_resource_id(self.results.get(label), expected))


if __name__ == "__main__":
    unittest.main()
