#!/usr/bin/env bash
# The README's two ways to install razori for Python, on this machine's
# Debian Python, outside the tree:
#   1. cmake --install: the package under PREFIX/lib/python3/dist-packages;
#   2. pip install --no-build-isolation into a virtual environment that sees
#      Debian's packages, against that install (RAZORI_PREFIX).
# Each must draw the demo picture as razori convert does.
#
#   check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR PYTHON
set -euo pipefail
build=$1 source=$2 work=$3 python=$4
rm -rf "$work"
mkdir -p "$work"
demo=$source/demo/demo.pict
"$build/bin/razori" convert "$demo" "$work/expected.png"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
PYTHONPATH=$work/prefix/lib/python3/dist-packages "$python" -c "
import razori, sys
razori.open(sys.argv[1]).save(sys.argv[2])" "$demo" "$work/cmake.png"
cmp "$work/expected.png" "$work/cmake.png"

# pip builds in the folder it is given: a copy, so that the tree stays clean.
cp -r "$source/python" "$work/python"
"$python" -m venv --system-site-packages "$work/venv"
RAZORI_PREFIX=$work/prefix "$work/venv/bin/pip" install --quiet --no-build-isolation --no-index \
  "$work/python" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }
(cd "$work" && "$work/venv/bin/python" -c "
import razori, sys
assert razori.__file__.startswith(sys.argv[3]), razori.__file__
razori.open(sys.argv[1]).save(sys.argv[2])" "$demo" "$work/pip.png" "$work/venv")
cmp "$work/expected.png" "$work/pip.png"
echo "razori for Python installed by cmake and by pip: both draw the demo as razori convert does"
