"""The product installed with the stand-in for the WebView2 runtime (standin/): the loader
beside the program, as an installed program would find it. The stand-in logs what the product
asks of the engine, and its page makes the calls and does the things that a test lists."""

import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_window_test import PRODUCT, WindowsTestCase, read_events, windows_path  # noqa: E402

OWN = "http://oriel.localhost"
PAGE = OWN + "/index.html"


def call(index, command, args, source=PAGE):
    """A call that the stand-in's page sends as web message `index`, from the document at
    `source`."""
    return {"call": {"command": command, "args": args}, "id": index, "source": source}


class StandInTestCase(WindowsTestCase):
    def setUp(self):
        super().setUp()
        # The product and the stand-in loader, side by side as an installed program would be.
        self.install = tempfile.mkdtemp(prefix="pelmarin-install-")
        self.addCleanup(shutil.rmtree, self.install, True)
        shutil.copy(PRODUCT, os.path.join(self.install, "pelmarin.exe"))
        shutil.copy(os.environ["PELMARIN_STANDIN_DLL"],
                    os.path.join(self.install, "WebView2Loader.dll"))
        self.log = os.path.join(self.install, "standin.log")
        # Runs before the install goes: whatever else a test checks, the program kept to what
        # the documented runtime requires of it.
        self.addCleanup(self.assert_no_breach)

    def assert_no_breach(self):
        if os.path.exists(self.log):
            self.assertEqual([e for e in self.events() if e["event"] == "breach"], [])

    def start_installed(self, env):
        """The installed product, logging to this test's stand-in log."""
        return self.start(program=os.path.join(self.install, "pelmarin.exe"),
                          env={"PELMARIN_STANDIN_LOG": windows_path(self.log), **env})

    def start_product(self, actions, startup="http://127.0.0.1:9/"):
        """The installed product sent to `startup`, with the stand-in doing `actions`."""
        return self.start_installed({"STARTUP_URL": startup,
                                     "PELMARIN_STANDIN_ACTIONS": json.dumps(actions)})

    def events(self):
        return read_events(self.log)
