#!/usr/bin/env bash
# The benchmark suite in one command: builds the bench preset (the program and the bare-engine
# floor it is measured against), installs the programs it compares with, and runs
# bench/bench.py, which prints the table, writes bench/results.png and, with --results FILE,
# the figures as Markdown. Arguments go to bench.py (see bench/bench.py --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
bench/install-bench-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

exec /usr/bin/python3 bench/bench.py "$@"
