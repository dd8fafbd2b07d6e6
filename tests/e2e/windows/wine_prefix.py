"""A private copy of the run's Wine prefix, for a test with an X server of its own."""

import os
import shutil
import subprocess
import tempfile

WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts",
                    "wine-run.sh")


class WinePrefix:
    """A copy of the run's untouched Wine prefix for one test. Wine ties the desktop of all
    programs that share a prefix's server to the display of the first one, so a test with an X
    server of its own needs a server, and so a prefix, of its own too."""

    def __init__(self, template=None):
        """A copy of `template`, by default of the run's prefix."""
        self.directory = tempfile.mkdtemp(prefix="pelmarin-prefix-")
        self.path = os.path.join(self.directory, "prefix")
        template = (template or os.environ.get("PELMARIN_WINE_TEMPLATE")
                    or os.environ["WINEPREFIX"])
        subprocess.run(["cp", "-a", template, self.path], check=True)

    def run(self, *args, display=""):
        subprocess.run([WINE, *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       env={**os.environ, "WINEPREFIX": self.path, "DISPLAY": display})

    def close(self):
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env={**os.environ, "WINEPREFIX": self.path},
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.directory, ignore_errors=True)
