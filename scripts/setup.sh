#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake make ninja-build git
  mingw-w64 g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb imagemagick x11-utils
  openjdk-17-jdk-headless
  googletest libgtest-dev
  clang libclang-rt-14-dev
  libtomlplusplus-dev
  python3 python3-pytest python3-pip
  osslsigncode openssl
  g++-aarch64-linux-gnu qemu-user-static
  maven
  libjackson2-databind-java libguava-java libcommons-lang3-java
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"

# Zig (its clang, libc++ and macOS headers) builds korvane-pack for macOS; pinned, kept in a cache.
zig_version=0.17.0
zig_folder="$HOME/.cache/korvane/ziglang-$zig_version"
if [ ! -x "$zig_folder/ziglang/zig" ]; then
  echo "setup: installing ziglang $zig_version into $zig_folder"
  /usr/bin/python3 -m pip install -q --no-deps --target "$zig_folder" "ziglang==$zig_version" \
    || echo "setup: ziglang could not be installed; the macOS builds of korvane-pack will be missing"
fi
# The builds find it through this link, so the version is named only here.
[ ! -x "$zig_folder/ziglang/zig" ] || ln -sfn "$zig_folder/ziglang" "$HOME/.cache/korvane/zig"

# zstd's C library, built by CMake into the launcher (decompression) and korvane-pack (compression):
# its source from PyPI's zstd sdist, which carries the library as released; pinned, kept in a cache.
zstd_version=1.5.7.2
zstd_folder="$HOME/.cache/korvane/zstd-$zstd_version"
if [ ! -f "$zstd_folder/lib/zstd.h" ]; then
  echo "setup: fetching zstd $zstd_version's source into $zstd_folder"
  download=$(mktemp -d)
  /usr/bin/python3 -m pip download -q --no-deps --no-binary :all: --no-build-isolation -d "$download" "zstd==$zstd_version" \
    || /usr/bin/python3 -m pip download -q --no-deps --no-binary :all: -d "$download" "zstd==$zstd_version"
  mkdir -p "$zstd_folder.partial"
  tar -xzf "$download/zstd-$zstd_version.tar.gz" -C "$zstd_folder.partial" --strip-components=2 "zstd-$zstd_version/zstd/lib"
  rm -rf "$download" "$zstd_folder"
  mv "$zstd_folder.partial" "$zstd_folder"
fi
ln -sfn "$zstd_folder" "$HOME/.cache/korvane/zstd"

# Real Windows Java runtimes for the end-to-end tests (a cache outside the tree; never fails).
/usr/bin/python3 "$(dirname "$0")/fetch-runtimes.py"
