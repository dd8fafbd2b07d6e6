#!/usr/bin/env bash
# Installs the Debian packages that only the benchmark suite needs: the other programs it
# compares against and the chart library. Kept apart from scripts/install-deps.sh so that the
# test command never pulls in a browser. Idempotent: only missing packages are installed.
set -euo pipefail

packages=(
    surf chromium
    python3-matplotlib
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi
echo "installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
