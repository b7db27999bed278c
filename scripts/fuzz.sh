#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan, UBSan, libFuzzer) and runs each over
# its seeds and then for SECONDS more (default 60):
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: picture bitmap resume
#
# The seeds are written by fuzz_seeds from the test picture builder and the
# shared sample pictures in ../shared/corpus; what the fuzzer finds worth
# keeping stays in the build folder's corpus/ for the next run; the inputs
# under fuzz/regressions/<target>/ are run with the seeds. Inputs that
# crash, leak, time out or break a bound land in artifacts/ and make the
# script fail; copy them to fuzz/regressions/<target>/ once fixed.
#
# RAZORI_BUILD_ROOT puts the build folder elsewhere (default: the checkout);
# RAZORI_JOBS limits the build's parallel jobs (default 4); RAZORI_FUZZ_WORKERS
# runs that many fuzzing processes per target (default 1).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${RAZORI_BUILD_ROOT:-$root}
dir=$build_root/build-fuzz
jobs=${RAZORI_JOBS:-4}
workers=${RAZORI_FUZZ_WORKERS:-1}
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
targets=("$@")
((${#targets[@]})) || targets=(picture bitmap resume)

if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [SECONDS] [picture|bitmap|resume ...]"
  exit 2
fi

echo "=== fuzz: configure and build in $dir"
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DRAZORI_FUZZ=ON -DRAZORI_SANITIZE=ON -DRAZORI_BUILD_TESTS=OFF -DRAZORI_BUILD_TOOLS=OFF \
    -DRAZORI_WERROR=ON \
    >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log"
  exit 1
fi
if ! ninja -C "$dir" -j "$jobs" fuzz_seeds "${targets[@]/#/fuzz_}" >"$dir/build.log" 2>&1; then
  grep -E -A12 '^FAILED:' "$dir/build.log" | head -150
  exit 1
fi

seeds=$dir/seeds
rm -rf "$seeds"
corpus_dir=$root/../shared/corpus
[[ -d $corpus_dir ]] || { echo "note: no $corpus_dir; built seeds only"; corpus_dir=; }
"$dir/bin/fuzz_seeds" "$seeds" ${corpus_dir:+"$corpus_dir"} || exit 1

# A small quarantine: tall bitmaps free a large row buffer per read call,
# and the default one lets the process outgrow the RSS limit.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
options=(-timeout=10 -rss_limit_mb=2048 -max_len=65536 -detect_leaks=1 -print_final_stats=1
         -dict="$root/fuzz/pict.dict")

failures=0
summary=()
for target in "${targets[@]}"; do
  exe=$dir/bin/fuzz_$target
  corpus=$dir/corpus/$target
  artifacts=$dir/artifacts/$target/
  log=$dir/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"

  # Every seed, every input kept from earlier runs and every saved
  # regression, once.
  echo "=== $target: seeds"
  regressions=$root/fuzz/regressions/$target
  [[ -d $regressions ]] || regressions=
  if ! "$exe" "${options[@]}" -runs=0 -artifact_prefix="$artifacts" \
      "$corpus" "$seeds/$target" ${regressions:+"$regressions"} >"$log" 2>&1; then
    grep -E 'razori|ERROR|SUMMARY|Test unit written' "$log" | head -20
    summary+=("$target: FAILED on the seeds (log: $log)")
    failures=$((failures + 1))
    continue
  fi

  if ((seconds > 0)); then
    echo "=== $target: $seconds s"
    fork=()
    ((workers > 1)) && fork=(-fork="$workers" -ignore_crashes=0)
    if ! "$exe" "${options[@]}" "${fork[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$artifacts" "$corpus" "$seeds/$target" >>"$log" 2>&1; then
      grep -E 'razori|ERROR|SUMMARY|Test unit written' "$log" | head -20
      summary+=("$target: FAILED (log: $log, inputs: $artifacts)")
      failures=$((failures + 1))
      continue
    fi
  fi
  # Runs of the single-process passes, plus the last count of a fork run.
  runs=$(awk '/^stat::number_of_executed_units/ {s += $2}
              /^#[0-9]+: cov:/ {f = substr($1, 2) + 0}
              END {print s + f}' "$log")
  summary+=("$target: $runs runs, no finding")
done

echo
echo "=== fuzz summary"
printf '%s\n' "${summary[@]}"
((failures == 0))
