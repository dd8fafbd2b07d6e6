#!/usr/bin/env bash
# Builds and runs every test: the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded time, then the whole suite
# (unit and end-to-end, in the real engine under Xvfb) in the warnings-as-errors build.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
fuzz_seconds=${PELMARIN_FUZZ_SECONDS:-20}

scripts/install-deps.sh

echo "== unit tests under ASan + UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --preset sanitize -j "$jobs"

echo "== fuzz targets, ${fuzz_seconds}s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
while read -r fuzzer corpus; do
    [[ -n "$fuzzer" ]] || continue
    # libFuzzer adds what it finds to its corpus folder, so it works on a copy.
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/
    log="$work.log"
    if "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$work" >"$log" 2>&1; then
        echo "-- $(basename "$fuzzer"): $(grep -o 'Done [0-9]* runs.*' "$log" || echo done)"
    else
        cat "$log"
        echo "-- $(basename "$fuzzer") FAILED" >&2
        exit 1
    fi
    rm -rf "$work" "$log"
done < build/fuzz/fuzzers.txt

echo "== all tests"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
