"""Runs a Windows test program that needs real windows under Wine, on an X server of its own
and in a copy of the run's Wine prefix: python3 on_display.py PROGRAM [ARGUMENTS...]. Exits
with the program's exit code."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import XServer  # noqa: E402
from wine_prefix import WINE, WinePrefix  # noqa: E402


def main():
    xserver = XServer()
    prefix = WinePrefix()
    try:
        env = {**os.environ, "WINEPREFIX": prefix.path, "DISPLAY": xserver.name,
               "WINEDEBUG": os.environ.get("WINEDEBUG", "-all")}
        return subprocess.run([WINE, *sys.argv[1:]], env=env).returncode
    finally:
        prefix.close()
        xserver.close()


if __name__ == "__main__":
    sys.exit(main())
