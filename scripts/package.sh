#!/usr/bin/env bash
# Builds the Debian package, build/package/pelmarin_<version>_<arch>.deb: a release build with
# Debian's hardening flags, packaged by CPack with dependencies computed by dpkg-shlibdeps.
# Install it with `sudo apt-get install ./build/package/pelmarin_0.1.0_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "${PELMARIN_JOBS:-$(nproc)}"
cpack --preset package
