#!/usr/bin/env bash
# A fuzzing campaign: every fuzz target (or the ones named) runs side by side under
# AddressSanitizer and UndefinedBehaviorSanitizer, at most as many at once as there are cores,
# each for SECONDS (default 600) or until it has made --runs inputs, whichever comes first.
# What each target finds is merged into its seed corpus in the tree, minimised: the
# hand-written seeds stay, and the inputs that the fuzzer found (named by their SHA-1) are
# replaced by the smallest set that keeps all the coverage. Prints, per target, the runs,
# the coverage before and after and the corpus entries it added.
#
#   scripts/fuzz.sh [--jobs N] [--runs N] [SECONDS] [TARGET...]
#
# A crash, leak, hang, memory blow-up or sanitizer report stops that target, keeps its input
# in build/fuzz/findings/TARGET/ and makes the command fail; the corpus is still merged.
# Logs are in build/fuzz/campaign/. PELMARIN_FUZZ_BUILD names another build folder, so that a
# campaign can go on while build/fuzz is rebuilt. On a shared machine, run it under `nice`.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
runs=-1
seconds=600
targets=()
usage="usage: scripts/fuzz.sh [--jobs N] [--runs N] [SECONDS] [TARGET...]"
while (($# > 0)); do
    case "$1" in
    --jobs) jobs=${2:-}; shift 2 ;;
    --runs) runs=${2:-}; shift 2 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *)
        if [[ "$1" =~ ^[0-9]+$ ]] && ((${#targets[@]} == 0)); then
            seconds=$1
        else
            targets+=("$1")
        fi
        shift
        ;;
    esac
done
for number in "$jobs" "$seconds"; do
    if ! [[ "$number" =~ ^[1-9][0-9]*$ ]]; then
        echo "$usage: --jobs and SECONDS are positive whole numbers" >&2
        exit 2
    fi
done
if ! [[ "$runs" =~ ^(-1|[1-9][0-9]*)$ ]]; then
    echo "$usage: --runs is a positive whole number" >&2
    exit 2
fi

scripts/install-deps.sh
build=${PELMARIN_FUZZ_BUILD:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

list=$build/fuzzers.txt
campaign=$build/campaign
findings=$build/findings
mkdir -p "$campaign" "$findings"

declare -A corpus_of=() fuzzer_of=() dictionary_of=()
order=()
while read -r fuzzer corpus; do
    [[ -n "$fuzzer" ]] || continue
    name=$(basename "$fuzzer")
    fuzzer_of[$name]=$fuzzer
    corpus_of[$name]=$corpus
    order+=("$name")
done <"$list"
if [[ -f $build/dictionaries.txt ]]; then
    while read -r fuzzer dictionary; do
        [[ -n "$fuzzer" ]] && dictionary_of[$(basename "$fuzzer")]=$dictionary
    done <"$build/dictionaries.txt"
fi
if ((${#targets[@]} == 0)); then
    targets=("${order[@]}")
fi
for name in "${targets[@]}"; do
    if [[ -z "${fuzzer_of[$name]:-}" ]]; then
        echo "unknown fuzz target '$name'; the targets are: ${order[*]}" >&2
        exit 2
    fi
done

# The coverage ("cov", edges) and features ("ft") that a corpus gives, from libFuzzer's
# report after it has read every input once.
corpus_coverage() {
    local fuzzer=$1 corpus=$2 log
    log=$("$fuzzer" -runs=0 -rss_limit_mb=4096 "$corpus" 2>&1 || true)
    grep -o 'INITED cov: [0-9]* ft: [0-9]*' <<<"$log" | tail -1 | awk '{print $3, $5}'
}

# Whether a file name is the SHA-1 of the content, as libFuzzer names what it finds.
is_found_input() {
    [[ "$(basename "$1")" =~ ^[0-9a-f]{40}$ ]]
}

# Runs one target and merges its finds; the last line of its summary file is the table row.
run_target() {
    local name=$1
    local fuzzer=${fuzzer_of[$name]} corpus=${corpus_of[$name]}
    local log=$campaign/$name.log summary=$campaign/$name.summary
    local work merged status=0 options=()
    work=$(mktemp -d)
    merged=$(mktemp -d)
    mkdir -p "$findings/$name"
    [[ -n "${dictionary_of[$name]:-}" ]] && options+=(-dict="${dictionary_of[$name]}")

    read -r cov_before ft_before <<<"$(corpus_coverage "$fuzzer" "$corpus")"
    local entries_before
    entries_before=$(find "$corpus" -type f | wc -l)

    cp -r "$corpus"/. "$work"/
    local started=$SECONDS
    "$fuzzer" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$name/" "${options[@]}" "$work" \
        >"$log" 2>&1 || status=$?
    local elapsed=$((SECONDS - started))

    # The smallest set of inputs that reaches every edge that the seeds and the finds reach
    # together. Without hit counts (which would keep ten times the inputs), so that the tree
    # stays small; the next run finds the counts again within seconds.
    "$fuzzer" -set_cover_merge=1 -use_counters=0 -timeout=10 -rss_limit_mb=4096 \
        "$merged" "$corpus" "$work" >>"$log" 2>&1 || { ((status != 0)) || status=1; }
    local file added=0
    declare -A keep=()
    for file in "$merged"/*; do
        [[ -f "$file" ]] && keep[$(basename "$file")]=1
    done
    # Hand-written seeds stay whatever the merge chose; so does any earlier find it kept.
    for file in "$corpus"/*; do
        [[ -f "$file" ]] || continue
        if is_found_input "$file"; then
            [[ -n "${keep[$(basename "$file")]:-}" ]] || rm -f "$file"
        else
            local hash
            hash=$(sha1sum "$file" | cut -d' ' -f1)
            unset "keep[$hash]"
        fi
    done
    for file in "${!keep[@]}"; do
        if [[ ! -e "$corpus/$file" ]]; then
            cp "$merged/$file" "$corpus/$file"
            added=$((added + 1))
        fi
    done
    rm -rf "$work" "$merged"

    read -r cov_after ft_after <<<"$(corpus_coverage "$fuzzer" "$corpus")"
    # libFuzzer's final statistics are there however the run ended.
    local total_runs result
    total_runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | head -1 | awk '{print $2}')
    if ((status == 0)); then
        result=clean
    else
        # Every sanitizer and libFuzzer itself end a report with its one-line summary.
        result="FAILED: $(grep -m1 -oE '^SUMMARY: .*' "$log" | cut -c10- || echo "exit $status")"
    fi
    local entries_after rate=0
    entries_after=$(find "$corpus" -type f | wc -l)
    ((${elapsed:-0} > 0)) && rate=$((${total_runs:-0} / elapsed))
    printf '%-28s %11s %7s %7s %13s %15s %15s  %s\n' "$name" "${total_runs:-?}" "${elapsed:-?}" \
        "$rate" "$cov_before -> $cov_after" "$ft_before -> $ft_after" \
        "$entries_before -> $entries_after (+$added)" "$result" >"$summary"
    return "$status"
}

echo "== fuzz campaign: ${#targets[@]} targets, ${seconds}s$( ((runs > 0)) && echo " or $runs runs") each, up to $jobs at once"
declare -A target_of_pid=()
failed=()
reap_one() {
    local pid status=0
    wait -n -p pid "${!target_of_pid[@]}" || status=$?
    local name=${target_of_pid[$pid]}
    unset "target_of_pid[$pid]"
    cat "$campaign/$name.summary" 2>/dev/null || true
    if ((status != 0)); then
        failed+=("$name")
    fi
}
printf '%-28s %11s %7s %7s %13s %15s %15s  %s\n' target runs seconds exec/s edges features \
    corpus result
for name in "${targets[@]}"; do
    while ((${#target_of_pid[@]} >= jobs)); do
        reap_one
    done
    rm -f "$campaign/$name.summary"
    run_target "$name" &
    target_of_pid[$!]=$name
done
while ((${#target_of_pid[@]} > 0)); do
    reap_one
done

if ((${#failed[@]} > 0)); then
    for name in "${failed[@]}"; do
        echo "-- $name: see $campaign/$name.log; inputs in $findings/$name/" >&2
    done
    exit 1
fi
echo "== every target ran clean; git status fuzz/ shows the corpus entries added"
