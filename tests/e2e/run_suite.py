"""Runs end-to-end cases for CTest: `run_suite.py NAME...` runs the named modules, classes or
cases. CTest has no outcome for a test that skipped, so a run in which every case skipped ends
with SKIPPED, which the build gives CTest as the tests' SKIP_RETURN_CODE: the suite is then
listed as not run instead of passed."""

import sys
import unittest

SKIPPED = 77


def main(names):
    suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print(f"no case of {' '.join(names)} ran", file=sys.stderr)
        return 1
    if len(result.skipped) == result.testsRun:
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
