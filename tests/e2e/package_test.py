"""The installed program: what `cmake --install` puts where, the desktop files passing their
validators, and the Debian package made from this build, checked with lintian, installed by
dpkg into a throwaway root and run from there through the whole main job."""

import configparser
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import E2ETestCase, report_script

# The icon readers of the icon tests, written apart from the script that draws the icons.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "unit", "icon"))
import icon_formats  # noqa: E402

BUILD_DIR = os.environ.get("PELMARIN_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("PELMARIN_SOURCE_DIR", "")
PROBE = os.environ.get("PELMARIN_LAYOUT_PROBE", "")
IDENTIFIER = "com.vornhale.pelmarin"
TITLE = "Vornhale Pelmarin"
DESKTOP_ENTRY = f"share/applications/{IDENTIFIER}.desktop"
METAINFO = f"share/metainfo/{IDENTIFIER}.metainfo.xml"
EXTENSION = "lib/pelmarin/oriel-web-extension/liboriel-web-extension.so"
ICON_SIZES = (16, 32, 48, 128, 256)

# The files every install holds, relative to its prefix.
INSTALLED = sorted(
    ["bin/pelmarin", EXTENSION, DESKTOP_ENTRY, METAINFO, "share/man/man1/pelmarin.1.gz"]
    + [f"share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png" for n in ICON_SIZES])
# And those that only the Debian package adds.
PACKAGE_ONLY = sorted(["lib/pelmarin/bundle-type", "share/doc/pelmarin/copyright",
                       "share/doc/pelmarin/changelog.gz"])

GREETING_PAGE = """<!doctype html><meta charset=utf-8><title>app</title>%s<script>
window.__ORIEL__.core.invoke('greet', {name: 'installed'}).then(
  (value) => report({href: location.href, greeting: value}),
  (error) => report({href: location.href, error: String(error)}));
</script>"""


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    return sorted(found)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def probe_inside(bin_dir):
    """Runs the layout probe as if it were installed beside the program."""
    copy = os.path.join(bin_dir, "oriel-layout-probe")
    shutil.copy(PROBE, copy)
    try:
        out = run(copy, check=True).stdout
    finally:
        os.remove(copy)
    return dict(line.split("=", 1) for line in out.splitlines())


class InstalledProgramCase(E2ETestCase):
    def setUp(self):
        super().setUp()
        if not BUILD_DIR or not os.path.exists(os.path.join(BUILD_DIR, "CPackConfig.cmake")):
            self.fail("PELMARIN_BUILD_DIR does not name a configured build of the program")
        self.work = tempfile.mkdtemp(prefix="pelmarin-install-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.web.page("/", GREETING_PAGE % report_script(self.web.origin))

    def assert_runs_the_main_job(self, command, path_dir=None):
        """Starts `command` as a desktop would and checks the greeting through the bridge,
        which works only with the program's own web-process extension; returns the window."""
        env = {"STARTUP_URL": self.web.origin + "/"}
        if path_dir:
            env["PATH"] = path_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        program = self.start(env=env, program=command)
        window = self.xserver.find_window(TITLE)
        self.assertEqual(self.web.next_report(), {
            "href": self.web.origin + "/",
            "greeting": "Hello, installed! You've been greeted from C++!"})
        return program, window

    def close_and_expect_zero(self, program, window):
        self.xserver.close_like_a_window_manager(window)
        code, err = program.wait()
        self.assertEqual(code, 0, err)


class InstallRulesTest(InstalledProgramCase):
    def setUp(self):
        super().setUp()
        self.prefix = os.path.join(self.work, "prefix")
        run("cmake", "--install", BUILD_DIR, "--prefix", self.prefix, check=True)

    def test_install_puts_each_file_in_its_place_and_no_package_marker(self):
        self.assertEqual(files_under(self.prefix), INSTALLED)
        self.assertTrue(os.access(os.path.join(self.prefix, "bin/pelmarin"), os.X_OK))
        layout = probe_inside(os.path.join(self.prefix, "bin"))
        self.assertEqual(layout["private_directory"], os.path.join(self.prefix, "lib/pelmarin"))
        self.assertEqual(layout["bundle_type"], "")

    def test_desktop_entry_and_metainfo_pass_their_validators(self):
        for command in (["desktop-file-validate", os.path.join(self.prefix, DESKTOP_ENTRY)],
                        ["appstreamcli", "validate", "--no-net", "--pedantic",
                         os.path.join(self.prefix, METAINFO)]):
            with self.subTest(command[0]):
                result = run(*command)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("error", (result.stdout + result.stderr).lower())

    def test_desktop_entry_names_the_program_its_icon_and_title(self):
        entry = desktop_entry(os.path.join(self.prefix, DESKTOP_ENTRY))
        self.assertEqual(entry["Name"], TITLE)
        self.assertEqual(entry["Icon"], IDENTIFIER)
        self.assertEqual(shlex.split(entry["Exec"]), ["pelmarin"])
        self.assertEqual(entry["Terminal"], "false")

    def test_metainfo_describes_the_release(self):
        import xml.etree.ElementTree as ElementTree
        component = ElementTree.parse(os.path.join(self.prefix, METAINFO)).getroot()
        self.assertEqual(component.findtext("id"), IDENTIFIER)
        self.assertEqual(component.findtext("name"), TITLE)
        self.assertEqual(component.find("launchable").text, IDENTIFIER + ".desktop")
        self.assertTrue(component.find("description").findall("p"))
        self.assertEqual([r.get("version") for r in component.iter("release")], ["0.1.0"])

    def test_icons_are_the_mark_at_each_size(self):
        icons_dir = os.path.join(SOURCE_DIR, "host", "icons")
        entries = icon_formats.read_ico(read_bytes(os.path.join(icons_dir, "icon.ico")))
        _, _, ico16, _ = icon_formats.read_icon_bitmap(entries[0]["data"])
        committed = {32: "32x32.png", 128: "128x128.png", 256: "128x128@2x.png"}
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.prefix, f"share/icons/hicolor/{size}x{size}/apps/{IDENTIFIER}.png")
                data = read_bytes(path)
                width, height, pixels = icon_formats.read_png(data)
                self.assertEqual((width, height), (size, size))
                if size in committed:
                    self.assertEqual(data, read_bytes(os.path.join(icons_dir, committed[size])))
                if size == 16:
                    self.assertEqual(pixels, ico16)

    def test_installed_program_finds_its_extension_and_greets(self):
        program, window = self.assert_runs_the_main_job(os.path.join(self.prefix, "bin/pelmarin"))
        self.close_and_expect_zero(program, window)


class DebianPackageTest(InstalledProgramCase):
    """Packs this build as the Debian package is packed (CPack's DEB generator over the same
    install rules) and installs it with dpkg into a root of its own. Not a clean machine:
    the dependencies are the ones this machine has; what is checked of them is that
    dpkg-shlibdeps named a package for every library the binaries need and that apt accepts
    the package file with them."""

    def setUp(self):
        super().setUp()
        result = run("cpack", "-G", "DEB", "-B", os.path.join(self.work, "out"),
                     "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.deb = os.path.join(self.work, "out", "pelmarin_0.1.0_amd64.deb")
        self.assertTrue(os.path.exists(self.deb), result.stdout)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name, check=True).stdout.strip()

    def test_control_fields_and_contents(self):
        self.assertEqual((self.field("Package"), self.field("Version"), self.field("Architecture")),
                         ("pelmarin", "0.1.0", "amd64"))
        contents = run("dpkg-deb", "-c", self.deb, check=True).stdout.splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in contents if not line.startswith("d"))
        self.assertEqual(files, sorted(INSTALLED + PACKAGE_ONLY))
        owners = {line.split()[1] for line in contents}
        self.assertEqual(owners, {"root/root"})

    def test_dependencies_cover_every_library_the_binaries_need(self):
        depends = {part.split()[0] for part in self.field("Depends").split(",")}
        self.assertIn("libwebkit2gtk-4.1-0", depends)
        self.assertIn("libgtk-3-0", depends)
        extracted = os.path.join(self.work, "extracted")
        run("dpkg-deb", "-x", self.deb, extracted, check=True)
        for binary in ("usr/bin/pelmarin", "usr/" + EXTENSION):
            path = os.path.join(extracted, binary)
            needed = [line.split("[")[1].rstrip("]") for line in
                      run("readelf", "-d", path, check=True).stdout.splitlines() if "(NEEDED)" in line]
            resolved = {}
            for line in run("ldd", path, check=True).stdout.splitlines():
                if "=>" in line:
                    name, target = line.split("=>")
                    resolved[name.strip()] = os.path.realpath(target.split("(")[0].strip())
            self.assertTrue(needed)
            for soname in needed:
                library = resolved[soname]
                owner = run("dpkg", "-S", library)
                if owner.returncode != 0:
                    # A library in the merged /usr may have its owner recorded under /lib.
                    owner = run("dpkg", "-S", library.replace("/usr/lib/", "/lib/", 1))
                with self.subTest(binary=binary, library=soname):
                    self.assertIn(owner.stdout.split(":")[0], depends)
        simulated = run("apt-get", "install", "--simulate", "--no-install-recommends", self.deb)
        self.assertEqual(simulated.returncode, 0, simulated.stdout + simulated.stderr)
        self.assertIn("Inst pelmarin", simulated.stdout)

    def test_lintian_reports_no_error_or_warning(self):
        result = run("lintian", "--fail-on", "error,warning", self.deb)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [])

    def test_installed_package_starts_from_its_menu_command_and_purges_cleanly(self):
        root = os.path.join(self.work, "root")
        admin = os.path.join(self.work, "dpkg")
        for folder in (root, os.path.join(admin, "info"), os.path.join(admin, "updates"),
                       os.path.join(admin, "triggers")):
            os.makedirs(folder)
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", "--admindir=" + admin, "--instdir=" + root, "--log=/dev/null",
                "--force-not-root", "--force-depends", "--force-script-chrootless", "--no-triggers"]

        installed = run(*dpkg, "--install", self.deb)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        status = run("dpkg-query", "--admindir=" + admin, "-W", "-f=${Status} ${Version}", "pelmarin")
        self.assertEqual(status.stdout, "install ok installed 0.1.0")
        self.assertEqual(files_under(os.path.join(root, "usr")), sorted(INSTALLED + PACKAGE_ONLY))

        usr = os.path.join(root, "usr")
        layout = probe_inside(os.path.join(usr, "bin"))
        self.assertEqual(layout["private_directory"], os.path.join(usr, "lib/pelmarin"))
        self.assertEqual(layout["bundle_type"], "deb")

        entry = desktop_entry(os.path.join(usr, DESKTOP_ENTRY))
        command = shlex.split(entry["Exec"])
        program, window = self.assert_runs_the_main_job(command[0], path_dir=os.path.join(usr, "bin"))
        self.assertEqual(window.get_wm_class()[1], entry["StartupWMClass"],
                         "the dock groups the window with its menu entry by this class")
        self.close_and_expect_zero(program, window)

        purged = run(*dpkg, "--purge", "pelmarin")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertEqual(files_under(root), [])


if __name__ == "__main__":
    unittest.main()
