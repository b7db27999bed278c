#!/usr/bin/env bash
# Builds the native razori command and traces a sample picture through the
# filter: every call the filter makes to its host while reading it.
#
#   scripts/demo.sh [PICTURE]     (default: a sample from the corpus)
#
# The whole trace goes to build/demo/trace.txt; its start is printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RAZORI_BUILD_ROOT:-$root}/build
sample=${1:-$(cd "$root/.." && pwd)/shared/corpus/QuickDrawViewer/inside_macintosh.pict}
jobs=${RAZORI_JOBS:-$(nproc)}

mkdir -p "$build/demo"
log=$build/demo/build.log
build() {
  if ! ninja -C "$build" -j "$jobs" "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
}
cmake -S "$root" -B "$build" -G Ninja >"$log" 2>&1 || { cat "$log"; exit 1; }
build razori_tool

trace=$build/demo/trace.txt
echo "\$ razori trace $sample"
status=0
"$build/bin/razori" trace "$sample" >"$trace" || status=$?
sed -n 1,40p "$trace"
lines=$(wc -l <"$trace")
((lines <= 40)) || echo "... ($lines lines in all: $trace)"
exit "$status"
