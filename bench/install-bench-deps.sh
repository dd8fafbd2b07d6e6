#!/usr/bin/env bash
# Installs the Debian packages that only the benchmark suite needs: the other programs it
# compares against and the chart library. Kept apart from the test command's own list so that
# the tests never pull in a browser.
set -euo pipefail
exec "$(dirname "$0")/../scripts/install-deps.sh" surf chromium python3-matplotlib
