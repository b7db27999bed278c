#!/usr/bin/env bash
# Installs the Debian packages that a command of the project needs:
#
#   scripts/setup.sh [build|demo|test|ci]      (default: test)
#
# Each use needs its packages and those of the uses before it: build (the
# library and the razori command), demo (demo/run.sh: razori convert), test
# (scripts/test.sh: every form), ci (.ci/run: the fuzz targets, the
# WebAssembly build and its page in headless Chromium as well;
# scripts/test.sh skips its web form without emscripten, and the page's test
# without chromium). Emscripten's optimiser also needs acorn, which Debian does not
# ship: the web build's configure installs it with npm into the build's
# tools/ folder; it fetches Debian's zlib source there too (apt-get source,
# with a source list of its own), which Emscripten builds into the module.
# Run as root, it installs whatever is missing; run as anyone else, it
# prints the one line that installs it and exits non-zero. Exits 0 when
# everything is there.
set -euo pipefail

# The one package list of the project: the package, the first use that
# needs it, and why. A new package is one more line here.
packages='
cmake                     build  the build
ninja-build               build  the build
g++                       build  the build
pkg-config                build  finds cairo; the install test builds a host with it
libcairo2-dev             demo   razori convert draws with cairo
libpng-dev                demo   razori convert writes PNG files with libpng
libdeflate-dev            demo   razori convert compresses its PNG pages with libdeflate (smaller and faster than zlib)
libjpeg62-turbo-dev       demo   the renderer writes JPEG files with libjpeg-turbo, whose BGRX rows take the cairo page as it is
libwebp-dev               demo   the renderer writes WebP files with libwebp
libtiff-dev               demo   the renderer writes TIFF files with libtiff
libpixman-1-dev           demo   razori convert composes glyphs with pixman
fontconfig                demo   razori convert finds fonts with fontconfig
libfontconfig-dev         demo   razori convert links fontconfig (its pkg-config module)
fonts-dejavu-core         demo   razori convert: the default faces
fonts-urw-base35          demo   razori convert: Symbol, Dingbats, Palatino and Helvetica-like faces
libavcodec-dev            demo   razori convert: decodes the QuickTime images of pictures (loaded at the first one)
libswscale-dev            demo   razori convert: converts the pixel formats of decoded images
libavutil-dev             demo   razori convert loads libavutil for the frames of decoded images
libharfbuzz-dev           demo   the PDF writer embeds fonts as subsets with HarfBuzz (hb-subset)
libfreetype-dev           demo   the PDF writer reads the font files of faces through FreeType
zlib1g-dev                demo   the PDF writer compresses its streams with zlib
libgtest-dev              test   GoogleTest
libgmock-dev              test   GoogleMock
googletest                test   GoogleTest sources, built with the cross compiler for Windows
libbenchmark-dev          test   the benchmarks, built in the native forms
clang                     test   the Clang form
g++-mingw-w64-i686-posix  test   the Windows form: the cross compiler
mingw-w64-i686-dev        test   the Windows form: its headers and libraries
binutils-mingw-w64-i686   test   the Windows form: its linker and objdump
libz-mingw-w64-dev        test   the Windows form: zlib, with which razori.exe convert and bitmaps write PNG data
wine                      test   the Windows form runs its tests under wine
wine32:i386               test   the 32-bit wine
imagemagick               test   reference decoder of the bitmap tests and of the JPEG, WebP and TIFF files of the renderer
netpbm                    test   ppmtopict: reference pictures of the bitmap tests
macutils                  test   hexbin and binhex: the other side of the tests of the Mac file readers (BinHex, MacBinary)
poppler-utils             test   pdfinfo checks the PDF output of razori convert and the books of the renderer; pdftoppm and pdftocairo draw pages back to pixels; pdftotext and pdffonts read the text and fonts of the PDF writer
qpdf                      test   qpdf --check checks the structure of the files of the PDF writer
librsvg2-bin              test   rsvg-convert draws the SVG of razori convert back to pixels in the renderer tests
python3                   test   razori for Python (python/), its tests and the page test of the web form
python3-dev               test   razori for Python: the headers its extension builds against
python3-pybind11          test   razori for Python: the binding of the render call
python3-setuptools        test   razori for Python: pip builds the package with it
python3-venv              test   the Python section of the README: pip installs into a virtual environment
python3-pytest            test   the tests of razori for Python
python3-numpy             test   razori for Python hands out images numpy takes; the page test compares screenshots
python3-pil               test   the Pillow plug-in of razori for Python; the page test reads PNGs
python3-dask              test   bulk conversion on Dask (razori.bulk)
python3-distributed       test   bulk conversion on a Dask cluster (razori.bulk)
libclang-rt-14-dev        ci     libFuzzer and the sanitizer runtimes of scripts/fuzz.sh
emscripten                ci     the WebAssembly build (scripts/test.sh web)
nodejs                    ci     runs the WebAssembly module in the tests of the web form
npm                       ci     installs acorn for emscripten; packs the npm package
node-typescript           ci     tsc checks the types of the npm package against a consumer (web form)
chromium                  ci     the test of the page of the web form, in headless Chromium
'

uses=(build demo test ci)
use=${1:-test}
level=-1
for i in "${!uses[@]}"; do [[ ${uses[$i]} == "$use" ]] && level=$i; done
if ((level < 0)); then
  echo "usage: $0 [build|demo|test|ci]" >&2
  exit 2
fi

wanted=()
while read -r package needed _; do
  [[ -n $package ]] || continue
  for ((i = 0; i <= level; ++i)); do
    if [[ ${uses[$i]} == "$needed" ]]; then
      wanted+=("$package")
      break
    fi
  done
done <<<"$packages"

if ! command -v dpkg-query >/dev/null; then
  echo "setup: not a Debian system; make sure the equivalents of these are installed:"
  echo "  ${wanted[*]}"
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${wanted[@]}"; do
  # A nodejs from outside Debian brings its own npm.
  [[ $p == npm ]] && command -v npm >/dev/null && continue
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "setup: the packages for '$use' are installed"
  exit 0
fi

# wine32 is an i386 package.
need_i386=0
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi

if ((EUID != 0)); then
  echo "setup: '$use' needs packages that are not installed. As root, run:"
  line="apt-get update && apt-get install -y ${missing[*]}"
  ((need_i386)) && line="dpkg --add-architecture i386 && $line"
  echo "  $line"
  echo "(or run $0 $use as root)"
  exit 1
fi

started=$SECONDS
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
((need_i386)) && dpkg --add-architecture i386
for try in 1 2 3; do
  apt-get update -q && break
  ((try < 3)) || exit 1
  sleep 10
done
apt-get install -y -q "${missing[@]}" </dev/null
echo "setup: installed in $((SECONDS - started)) s"
