#!/usr/bin/env bash
# Builds the program and runs it. When nothing answers at the default startup address and
# STARTUP_URL is not set, it first serves the example web application there, so that the
# window shows the loading page and then a real page.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

if [[ -z "${STARTUP_URL+set}" ]] && ! (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null; then
    /usr/bin/python3 -m http.server 3000 --bind 127.0.0.1 --directory example >/dev/null 2>&1 &
    server=$!
    trap 'kill "$server" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null && break
        sleep 0.1
    done
fi

status=0
build/default/host/pelmarin || status=$?
exit "$status"
