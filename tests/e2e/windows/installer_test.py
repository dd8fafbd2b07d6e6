"""The Windows installer: CPack's NSIS generator over the Windows build's install rules. The
installer is made from this build and opened with 7-Zip, which reads NSIS installers: it must
carry the program (stripped: what the toolchain's strip makes of it, but for the time stamp and
checksum that each strip writes anew), the marker that tells the program how it was installed, and
its uninstaller, and its script must make the Start-menu entry."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ.get("PELMARIN_BUILD_DIR", "")
PROGRAM = os.environ.get("PELMARIN_PRODUCT_BIN", "")
STRIP = os.environ.get("PELMARIN_STRIP", "")
TITLE = "Vornhale Pelmarin"


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"{command[0]} failed: {result.stdout}{result.stderr}")
    return result.stdout


def without_stamps(image):
    """A PE image with its header's time stamp and its optional header's checksum zeroed."""
    image = bytearray(image)
    header = int.from_bytes(image[0x3C:0x40], "little")
    image[header + 8:header + 12] = bytes(4)
    image[header + 24 + 64:header + 24 + 68] = bytes(4)
    return bytes(image)


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pelmarin-installer-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        run("cpack", "-G", "NSIS", "-B", cls.work, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"))
        cls.installer = os.path.join(cls.work, "pelmarin-0.1.0-win64.exe")

    def test_installer_is_a_windows_program(self):
        with open(self.installer, "rb") as file:
            self.assertEqual(file.read(2), b"MZ")

    def test_installer_carries_the_program_its_marker_and_an_uninstaller(self):
        listing = run("7z", "l", "-slt", self.installer)
        paths = {line[len("Path = "):] for line in listing.splitlines() if line.startswith("Path = ")}
        self.assertLessEqual({"pelmarin.exe", "bundle-type", "Uninstall.exe"}, paths)
        out = os.path.join(self.work, "unpacked")
        run("7z", "x", "-y", "-o" + out, self.installer, "pelmarin.exe", "bundle-type")
        stripped = os.path.join(self.work, "stripped.exe")
        run(STRIP, "-o", stripped, PROGRAM)
        with open(os.path.join(out, "pelmarin.exe"), "rb") as unpacked, open(stripped, "rb") as built:
            self.assertEqual(without_stamps(unpacked.read()), without_stamps(built.read()))
        with open(os.path.join(out, "bundle-type"), "rb") as marker:
            self.assertEqual(marker.read(), b"nsis\n")

    def test_script_makes_the_start_menu_entry_and_registers_the_uninstaller(self):
        [script] = glob.glob(os.path.join(self.work, "_CPack_Packages", "*", "NSIS", "project.nsi"))
        with open(script, encoding="utf-8", errors="replace") as file:
            text = file.read()
        self.assertIn('CreateShortCut "$SMPROGRAMS\\$STARTMENU_FOLDER\\%s.lnk" "$INSTDIR\\.\\pelmarin.exe"'
                      % TITLE, text)
        self.assertIn('WriteUninstaller "$INSTDIR\\Uninstall.exe"', text)
        self.assertIn('Push "DisplayName"\n  Push "%s"' % TITLE, text)


if __name__ == "__main__":
    unittest.main()
