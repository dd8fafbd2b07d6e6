"""Which .env the real program applies: a file that someone else could have planted or changed
is passed over, and a file too large for the environment still lets the window open."""

import os
import shutil
import tempfile
import time
import unittest

from harness import E2ETestCase

TITLE = "Vornhale Pelmarin"


class EnvFileTest(E2ETestCase):
    def tree(self):
        top = tempfile.mkdtemp(prefix="pelmarin-env-")
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        os.chmod(top, 0o755)
        return top

    def write_env(self, path, text, mode=0o644):
        with open(path, "w", encoding="utf-8") as env_file:
            env_file.write(text)
        os.chmod(path, mode)

    def test_a_planted_file_in_a_parent_is_passed_over_for_a_trusted_one(self):
        # (what makes the nearer file untrustworthy: its mode, and its owner when the test
        #  may give it away)
        cases = [("writable by others", 0o646, None), ("writable by the group", 0o664, None)]
        if os.geteuid() == 0:
            cases.append(("another user's", 0o644, 4242))
        self.web.page("/trusted", "<p>trusted")
        self.web.page("/planted", "<p>planted")
        for label, mode, owner in cases:
            with self.subTest(label):
                top = self.tree()
                shared = os.path.join(top, "shared")
                work = os.path.join(shared, "work")
                os.makedirs(work)
                self.write_env(os.path.join(top, ".env"), f"STARTUP_URL={self.web.origin}/trusted\n")
                # Had this file been applied, the engine's processes would load a library that
                # is not there and the window would go to the planted address.
                self.write_env(os.path.join(shared, ".env"),
                               f"STARTUP_URL={self.web.origin}/planted\nLD_PRELOAD=/nonexistent/planted.so\n"
                               "GTK_MODULES=planted\n", mode)
                if owner is not None:
                    os.chown(os.path.join(shared, ".env"), owner, owner)
                program = self.start(cwd=work)
                self.assertEqual(self.web.wait_for_request("/trusted"), [])
                self.xserver.find_window(TITLE)
                program.close()

    def test_a_file_larger_than_the_environment_can_hold_still_opens_the_window(self):
        top = self.tree()
        lines = [f"STARTUP_URL={self.web.origin}/big\n"]
        size = len(lines[0])
        index = 0
        while size < 2 * 1024 * 1024:
            line = f"PELMARIN_FILL_{index}=value-of-line-{index}\n"
            lines.append(line)
            size += len(line)
            index += 1
        self.write_env(os.path.join(top, ".env"), "".join(lines))
        self.web.page("/big", "<p>big")
        started = time.monotonic()
        program = self.start(cwd=top)
        self.xserver.find_window(TITLE, timeout=5)
        print(f"window after {time.monotonic() - started:.2f} s with a 2 MB .env", flush=True)
        self.assertEqual(self.web.wait_for_request("/big"), [])
        self.assertIsNone(program.process.poll(), "the program ended")


if __name__ == "__main__":
    unittest.main()
