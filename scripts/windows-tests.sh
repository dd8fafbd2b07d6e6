#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (the `windows` preset) and runs the tests
# under Debian's wine64, in a Wine prefix made for this run in a temporary folder and removed
# afterwards, never the user's own. End-to-end tests get their own X servers.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${PELMARIN_JOBS:-$(nproc)}

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/pelmarin-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
cleanup() {
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.template"
}
trap cleanup EXIT
# One prefix for every stage of the run: setting it up takes several seconds, and the tests
# change nothing in it that another test reads. No display while it is made, so that Wine
# opens no window of its own.
DISPLAY='' /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# End-to-end tests copy this untouched prefix for each case: Wine ties a prefix's desktop to
# the display of its first program, so each of their X servers needs a prefix of its own, and a
# prefix that other tests are using could be copied half written.
export PELMARIN_WINE_TEMPLATE=$WINEPREFIX.template
cp -a "$WINEPREFIX" "$PELMARIN_WINE_TEMPLATE"
ctest --preset windows -j "$jobs"
