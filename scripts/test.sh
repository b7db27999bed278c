#!/usr/bin/env bash
# Builds every form of the project and runs its tests:
#   build/          native (GCC)
#   build-asan/     native with AddressSanitizer and UndefinedBehaviorSanitizer
#   build-win/      32-bit Windows, tests under wine
#   build-release/  native Release (GCC -O3), with the build date of the last
#                   commit (SOURCE_DATE_EPOCH)
#   build-clang/    native with Clang
#   build-web/      WebAssembly (Emscripten): the module and its npm package,
#                   whose traces Node compares with build/'s razori trace;
#                   skipped where emscripten is absent
#
#   scripts/test.sh [native] [asan] [win] [release] [clang] [web]  (default: all)
#
# Warnings are errors in every form (RAZORI_WERROR). Each form's tests
# include an install into a fresh prefix that hosts outside the tree build
# against (not under the sanitizers). First, scripts/setup.sh checks that the
# Debian packages are there (and installs them when run as root).
#
# RAZORI_BUILD_ROOT puts the build folders elsewhere (default: the checkout);
# RAZORI_JOBS limits the build's parallel jobs (default: all cores).
# Exits non-zero if any form fails to build or any test fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${RAZORI_BUILD_ROOT:-$root}
jobs=${RAZORI_JOBS:-$(nproc)}
forms=("$@")
((${#forms[@]})) || forms=(native asan win release clang web)

bash "$root/scripts/setup.sh" test || exit 1

failures=0 passed=0 failed=0
summary=()

# The native razori command the web form's traces are compared with: the
# native form's, built here when that form did not run.
native_tool() {
  local dir=$build_root/build
  mkdir -p "$dir"
  if [[ ! -f $dir/build.ninja ]] &&
      ! cmake -S "$root" -B "$dir" -G Ninja -DRAZORI_WERROR=ON >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    summary+=("web: configure of the native command FAILED")
    return 1
  fi
  if ! ninja -C "$dir" -j "$jobs" razori_tool razori >"$dir/build-tool.log" 2>&1; then
    grep -E -A12 '^FAILED:' "$dir/build-tool.log" | head -150
    summary+=("web: build of the native command FAILED (log: $dir/build-tool.log)")
    return 1
  fi
}

run_form() {
  local form=$1 dir args=(-DRAZORI_WERROR=ON -DRAZORI_BUILD_TESTS=ON) environment=()
  case $form in
    native)  dir=$build_root/build ;;
    asan)    dir=$build_root/build-asan; args+=(-DRAZORI_SANITIZE=ON) ;;
    win)     dir=$build_root/build-win
             args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake") ;;
    release) dir=$build_root/build-release; args+=(-DCMAKE_BUILD_TYPE=Release)
             local epoch
             epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null)}
             [[ -n $epoch ]] && environment=(SOURCE_DATE_EPOCH="$epoch") ;;
    clang)   dir=$build_root/build-clang
             args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    web)     dir=$build_root/build-web
             if ! command -v emcc >/dev/null || ! command -v node >/dev/null; then
               summary+=("web: skipped (no emscripten or node; scripts/setup.sh ci installs them)")
               return 0
             fi
             local toolchain
             toolchain=$(em-config EMSCRIPTEN_ROOT 2>/dev/null)/cmake/Modules/Platform/Emscripten.cmake
             # Its tests are the module's own (GoogleTest has no WebAssembly build here).
             args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -Wno-dev
                    -DRAZORI_BUILD_TESTS=OFF
                    -DRAZORI_NATIVE_TOOL="$build_root/build/bin/razori")
             native_tool || return 1 ;;
    *) echo "unknown form '$form' (native, asan, win, release, clang, web)"; return 2 ;;
  esac

  echo "=== $form: configure and build in $dir"
  mkdir -p "$dir"
  if ! env "${environment[@]}" cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" \
      >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    summary+=("$form: configure FAILED")
    return 1
  fi
  if ! ninja -C "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    grep -E -A12 '^FAILED:' "$dir/build.log" | head -150
    summary+=("$form: build FAILED (log: $dir/build.log)")
    return 1
  fi

  echo "=== $form: tests"
  local log=$dir/test.log status
  ctest --test-dir "$dir" --output-on-failure -j8 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  # "100% tests passed, 0 tests failed out of 7"
  local line total bad
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [[ -z $line ]]; then
    summary+=("$form: ctest ran no test (status $status)")
    return 1
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)) failed=$((failed + bad))
  summary+=("$form: $line")
  return "$status"
}

for form in "${forms[@]}"; do
  run_form "$form" || failures=$((failures + 1))
done

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
((failures == 0))
