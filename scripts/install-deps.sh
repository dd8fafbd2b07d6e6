#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any further
# packages named as arguments, then builds the libraries that the Windows build needs and
# Debian ships only for Linux. Idempotent: only what is missing is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libjpeg62-turbo-dev
    libbrotli-dev nlohmann-json3-dev libicu-dev libgtest-dev
    clang-14 libclang-rt-14-dev clang-format-14
    g++-mingw-w64-x86-64 wine64
    xvfb xauth xdotool x11-utils imagemagick openbox
    python3 python3-gi python3-dbus python3-xlib dbus dbus-x11 gir1.2-glib-2.0
    dpkg-dev file lintian desktop-file-utils appstream
    webkit2gtk-driver python3-selenium nsis p7zip-full osslsigncode openssl
    nodejs eslint flake8 shellcheck
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$package")
done

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi
# Runs apt-get with the arguments once no other apt or dpkg runs, and again while it finds the
# package database locked, for up to ten minutes in all: another install on a shared machine
# should delay this one, not fail it.
apt_get() {
    local waits=0 log
    log=$(mktemp)
    while :; do
        while (pgrep -x apt-get || pgrep -x dpkg) >/dev/null && ((waits++ < 120)); do
            sleep 5
        done
        if DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "$@" 2>"$log"; then
            rm -f "$log"
            return 0
        fi
        if ! grep -q 'Could not get lock' "$log" || ((waits++ >= 120)); then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        sleep 5
    done
}
if ((${#missing[@]} > 0)); then
    echo "installing: ${missing[*]}" >&2
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/build-windows-deps.sh
