#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64, in the Wine prefix named by WINEPREFIX, which
# must be set: the tests never use a user's own prefix. scripts/windows-tests.sh makes a
# private one for each run.
set -euo pipefail
if [[ -z "${WINEPREFIX:-}" ]]; then
    echo "wine-run.sh: WINEPREFIX is not set; run the Windows tests through scripts/windows-tests.sh" >&2
    exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all}
exec /usr/lib/wine/wine64 "$@"
