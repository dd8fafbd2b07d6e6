#!/usr/bin/env bash
# Builds, for 64-bit Windows, the libraries that Debian packages only for Linux, from Debian's
# own source packages, into build/third_party/x86_64-w64-mingw32 (never into the source tree):
#   - Brotli (its decoder unpacks the embedded page files; the tests also use its encoder), at the version of Debian's libbrotli-dev.
# The sources come through a private apt configuration under build/third_party, so that the
# machine's own package sources stay as they are. Does nothing when the build is current.
set -euo pipefail
cd "$(dirname "$0")/.."

triplet=x86_64-w64-mingw32
root=$PWD/build/third_party
prefix=$root/$triplet
toolchain=$PWD/cmake/toolchains/$triplet.cmake

brotli_version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev)
stamp=$prefix/brotli.version
if [[ -f "$stamp" && "$(cat "$stamp")" == "$brotli_version" ]]; then
    exit 0
fi

# The machine's Debian release, for the fallback below.
# shellcheck source=/dev/null  # the machine's file, not one of ours
. /etc/os-release
apt_dir=$root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
# The source indexes of the very archives that the machine's own packages come from, so that the
# source of the installed version is there, security updates included: each of the machine's
# package sources, read as a source index.
parts=$apt_dir/sources.list.d
rm -rf "$parts"
mkdir -p "$parts"
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$parts/$(basename "$file")"
done
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f "$file" ]]; then
        sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >>"$apt_dir/sources.list"
    fi
done
shopt -u nullglob
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$parts"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache::Archives=$apt_dir/archives"
    -o "APT::Sandbox::User=root"
)
echo "building Brotli $brotli_version for $triplet" >&2
apt-get "${apt_options[@]}" -qq update
source_dir=$root/src
rm -rf "$source_dir"
mkdir -p "$source_dir"
# A source that the archive's mirror does not serve (security updates' sources are sometimes
# missing there) falls back to the release's own version of the package.
if ! (cd "$source_dir" && apt-get "${apt_options[@]}" -qq source "brotli=$brotli_version" >/dev/null 2>&1); then
    echo "the source of Brotli $brotli_version cannot be fetched; building the $VERSION_CODENAME release's version" >&2
    rm -rf "$source_dir" && mkdir -p "$source_dir"
    (cd "$source_dir" && apt-get "${apt_options[@]}" -qq source "brotli/$VERSION_CODENAME" >/dev/null)
fi
brotli_source=$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name 'brotli-*' | head -n 1)

build_dir=$root/build-brotli
rm -rf "$build_dir" "$prefix"
cmake -S "$brotli_source" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBROTLI_DISABLE_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -Wno-dev -Wno-deprecated --log-level=WARNING >/dev/null
cmake --build "$build_dir" -j "${PELMARIN_JOBS:-6}" --target brotlidec-static brotlienc-static brotlicommon-static >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp "$build_dir"/libbrotli*-static.a "$prefix/lib/"
cp -r "$brotli_source/c/include/brotli" "$prefix/include/"
rm -rf "$build_dir" "$source_dir"
echo "$brotli_version" >"$stamp"
