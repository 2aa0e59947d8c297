#!/usr/bin/env bash
# The libraries the 32-bit Windows build needs that Debian ships no mingw build of, made from
# Debian's own source packages (apt-get source, Debian's patches applied) into DIR:
#   DIR/src/rtmidi-*        RtMidi's sources; the build compiles RtMidi.cpp itself for WinMM
#   DIR/install/{include,lib}  static i686 libjpeg-turbo (with jpegint.h, which JUCE's loader
#                           includes) and libpng, only the libraries, no programs or tests
# zlib comes from the distribution's libz-mingw-w64-dev. Anything already in DIR is kept: a
# second run only checks. Needs the packages scripts/install-deps-win32.sh installs.
#
#   bash scripts/win32-third-party.sh DIR
set -euo pipefail

dir=${1:?usage: win32-third-party.sh DIR}
mkdir -p "$dir/src" "$dir/install/include" "$dir/install/lib"
dir=$(cd "$dir" && pwd)
src=$dir/src
prefix=$dir/install
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-i686.cmake
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get source needs a deb-src entry; one is made from the machine's own Debian entry, so
# the sources come from the same archive as the binaries.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/debian.sources entry=/etc/apt/sources.list.d/torvo-deb-src.sources
  if apt-cache showsrc rtmidi 2>/dev/null | grep -q '^Package:'; then return 0; fi
  if [ -f "$list" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$list" | as_root tee "$entry" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/torvo-deb-src.list >/dev/null
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# Unpacks source package $1 into $src (once). A mirror may lack the newest version's files for
# a while, so every version the archive lists is tried, newest first.
fetch_source() {
  local package=$1 version
  if compgen -G "$src/$package.unpacked/*/" >/dev/null; then return 0; fi
  ensure_deb_src
  rm -rf "$src/$package.unpacked"
  mkdir -p "$src/$package.unpacked"
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$src/$package.unpacked" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
      echo "source: $package $version"
      return 0
    fi
    rm -rf "${src:?}/$package.unpacked"/*
  done
  echo "could not fetch the source package $package" >&2
  return 1
}

source_dir() {
  find "$src/$1.unpacked" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

cross_cmake() {
  cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >/dev/null
}

fetch_source rtmidi
ln -sfn "$(source_dir rtmidi)" "$src/rtmidi"

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  fetch_source libjpeg-turbo
  jpeg_src=$(source_dir libjpeg-turbo)
  # No SIMD: it needs nasm, and JUCE decodes few, small images.
  cross_cmake -S "$jpeg_src" -B "$dir/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  cmake --build "$dir/build-jpeg" -j"$jobs" --target jpeg-static >/dev/null
  cp "$dir/build-jpeg/libjpeg.a" "$prefix/lib/"
  cp "$dir/build-jpeg/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" \
    "$jpeg_src/jpegint.h" "$prefix/include/"
  echo "built: libjpeg-turbo"
fi

if [ ! -f "$prefix/lib/libpng.a" ]; then
  fetch_source libpng1.6
  png_src=$(source_dir libpng1.6)
  cross_cmake -S "$png_src" -B "$dir/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF
  cmake --build "$dir/build-png" -j"$jobs" --target png_static >/dev/null
  cp "$dir/build-png/libpng16.a" "$prefix/lib/libpng.a"
  cp "$png_src/png.h" "$png_src/pngconf.h" "$dir/build-png/pnglibconf.h" "$prefix/include/"
  echo "built: libpng"
fi
