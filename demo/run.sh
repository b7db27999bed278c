#!/usr/bin/env bash
# Checks the Debian packages it needs (scripts/setup.sh demo: installs them
# when run as root), builds the native razori command and renders the demo
# picture with it:
#
#   demo/run.sh        ->  out/demo.png (144 dpi), out/demo.svg, out/demo.pdf
#
# demo/demo.pict is made by demo/make_demo.cpp with the project's own
# picture builder: every shape and verb, patterns, text in several fonts and
# faces, an embedded colour bitmap and a one-bit one.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RAZORI_BUILD_ROOT:-$root}/build
jobs=${RAZORI_JOBS:-$(nproc)}
out=$root/out

bash "$root/scripts/setup.sh" demo || exit 1

mkdir -p "$build" "$out"
log=$build/demo-build.log
if ! { cmake -S "$root" -B "$build" -G Ninja && ninja -C "$build" -j "$jobs" razori_tool; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
razori=$build/bin/razori
if ! "$razori" convert --help >/dev/null 2>&1; then
  echo "this build has no 'razori convert': it needs cairo and fontconfig (libcairo2-dev, fontconfig)"
  exit 1
fi

picture=$root/demo/demo.pict
for format in png svg pdf; do
  echo "\$ razori convert demo/demo.pict out/demo.$format"
  "$razori" convert "$picture" "$out/demo.$format" --dpi 144
done
echo
echo "Look at out/demo.png (or out/demo.svg, out/demo.pdf)."
