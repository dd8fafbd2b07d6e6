#!/usr/bin/env bash
# Builds and runs every test: the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer and again under ThreadSanitizer, the fuzz targets for a bounded
# time, then the whole suite (unit, linters and end-to-end, in the real engine under Xvfb) in
# the warnings-as-errors build, and last the Windows program, cross-built, with its tests under
# Wine.
#
# PELMARIN_JOBS sets how many build and test jobs run at once (default: the core count), so
# that several people can share one machine. PELMARIN_FUZZ_SECONDS sets how long each fuzz
# target runs (default 20); 0 skips the fuzz stage. PELMARIN_FUZZ_JOBS sets how many fuzz targets
# run at once (default: PELMARIN_JOBS), so that the stage can share the machine with a campaign.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${PELMARIN_JOBS:-$(nproc)}
fuzz_seconds=${PELMARIN_FUZZ_SECONDS:-20}
fuzz_jobs=${PELMARIN_FUZZ_JOBS:-$jobs}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "PELMARIN_JOBS must be a positive whole number, not '$jobs'" >&2
    exit 2
fi
if ! [[ "$fuzz_jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "PELMARIN_FUZZ_JOBS must be a positive whole number, not '$fuzz_jobs'" >&2
    exit 2
fi
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]]; then
    echo "PELMARIN_FUZZ_SECONDS must be a whole number of seconds, not '$fuzz_seconds'" >&2
    exit 2
fi

stage_name=""
stage_start=0
begin_stage() {
    stage_name=$1
    stage_start=$SECONDS
    echo "== $stage_name"
}
end_stage() {
    echo "== $stage_name: $((SECONDS - stage_start))s"
}
run_start=$SECONDS

begin_stage "dependencies"
scripts/install-deps.sh
end_stage

# CTest announces each test as it starts and again when it ends; only the second line, with the
# outcome, is kept, so that the log has one short line per test.
one_line_per_test() {
    sed -u '/^ *Start  *[0-9][0-9]*: /d'
}

begin_stage "unit tests under ASan + UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --preset sanitize -j "$jobs" | one_line_per_test
end_stage

# The preset gives ThreadSanitizer its options and the suppressions of tests/tsan.supp.
begin_stage "unit tests under TSan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" | one_line_per_test
end_stage

# One fuzz target on a copy of its seed corpus (libFuzzer adds what it finds to the folder it
# is given). Prints one line when it passes; leaves its log for the caller when it fails.
run_fuzzer() {
    local fuzzer=$1 corpus=$2 log=$3
    local work
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/
    if "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$work" >"$log" 2>&1; then
        echo "-- $(basename "$fuzzer"): $(grep -o 'Done [0-9]* runs.*' "$log" || echo 'done')"
        rm -rf "$work"
        return 0
    fi
    rm -rf "$work"
    return 1
}

if ((fuzz_seconds == 0)); then
    echo "== fuzz targets skipped (PELMARIN_FUZZ_SECONDS=0)"
else
    begin_stage "fuzz targets, ${fuzz_seconds}s each, up to $fuzz_jobs at once"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
    declare -A fuzzer_of_pid=()
    failed=()
    # Reaps one finished fuzz target and records it when it failed.
    reap_one() {
        local pid status=0
        wait -n -p pid "${!fuzzer_of_pid[@]}" || status=$?
        ((status == 0)) || failed+=("${fuzzer_of_pid[$pid]}")
        unset "fuzzer_of_pid[$pid]"
    }
    index=0
    while read -r fuzzer corpus; do
        [[ -n "$fuzzer" ]] || continue
        while ((${#fuzzer_of_pid[@]} >= fuzz_jobs)); do
            reap_one
        done
        index=$((index + 1))
        run_fuzzer "$fuzzer" "$corpus" "$logs/$index-$(basename "$fuzzer").log" &
        fuzzer_of_pid[$!]="$logs/$index-$(basename "$fuzzer").log"
    done <build/fuzz/fuzzers.txt
    while ((${#fuzzer_of_pid[@]} > 0)); do
        reap_one
    done
    if ((${#failed[@]} > 0)); then
        for log in "${failed[@]}"; do
            cat "$log" 2>/dev/null || true
            echo "-- $(basename "$log" .log | cut -d- -f2-) FAILED" >&2
        done
        exit 1
    fi
    end_stage
fi

begin_stage "all tests"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs" | one_line_per_test
end_stage

begin_stage "Windows build and its tests under Wine"
PELMARIN_JOBS=$jobs scripts/windows-tests.sh
end_stage

echo "== every stage passed in $((SECONDS - run_start))s"
