#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan, UBSan, libFuzzer) and runs each over
# its seeds and then for SECONDS more (default 60):
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: picture bitmap resume render
#                                              rsrc applesingle macbinary binhex container
#
# The Mac file readers' targets (rsrc ... container) are small and quick:
# each fuzzes for a quarter of SECONDS.
# The seeds are written by fuzz_seeds from the test picture builder, the
# hostile test pictures, the demo picture and the shared sample pictures in
# ../shared/corpus; what the fuzzer finds worth keeping stays in the build
# folder's corpus/ for the next run; the inputs under
# fuzz/regressions/<target>/ are run with the seeds. Inputs that
# crash, leak, time out or break a bound land in artifacts/ and make the
# script fail; copy them to fuzz/regressions/<target>/ once fixed.
#
# RAZORI_BUILD_ROOT puts the build folder elsewhere (default: the checkout);
# RAZORI_JOBS limits the build's parallel jobs (default 4); RAZORI_FUZZ_WORKERS
# runs that many fuzzing processes per target (default 1).
# RAZORI_FUZZ_KEEP_GOING=1 fuzzes for SECONDS even when seeds fail, in
# libFuzzer's fork mode past every crash, leak, time-out and memory limit, to
# collect all that a run finds while faults are known (it still fails).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_root=${RAZORI_BUILD_ROOT:-$root}
dir=$build_root/build-fuzz
jobs=${RAZORI_JOBS:-4}
workers=${RAZORI_FUZZ_WORKERS:-1}
keep_going=${RAZORI_FUZZ_KEEP_GOING:-0}
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
targets=("$@")
container_targets=(rsrc applesingle macbinary binhex container)
((${#targets[@]})) || targets=(picture bitmap resume render "${container_targets[@]}")

if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [SECONDS] [picture|bitmap|resume|render|rsrc|applesingle|macbinary|binhex|container ...]"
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
for target in "${targets[@]}"; do
  if ! ninja -C "$dir" -t query "fuzz_$target" >/dev/null 2>&1; then
    echo "no target fuzz_$target in this build (render needs the renderer's libraries:"
    echo "scripts/setup.sh lists them; see $dir/configure.log)"
    exit 1
  fi
done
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
# The renderer: no single allocation past a conversion's memory limit
# (render::Limits, 1 GiB), the seeds read whole (the hostile pictures run to
# hundreds of KB), and the caches fontconfig keeps for the process are no
# leak of a run (tests/render/lsan.supp).
# Its seeds hold pages of 7000 x 7000 pixels within the limits, which the
# instrumented build takes some 10 s to draw and write (a Release build a
# third of a second): it has longer than the other targets.
render_options=(-malloc_limit_mb=1024 -timeout=25)
render_seed_options=(-max_len=1048576)
render_environment=(LSAN_OPTIONS=suppressions=$root/tests/render/lsan.supp:print_suppressions=0)

failures=0
summary=()
for target in "${targets[@]}"; do
  exe=$dir/bin/fuzz_$target
  corpus=$dir/corpus/$target
  artifacts=$dir/artifacts/$target/
  log=$dir/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"
  extra=() seed_extra=() environment=()
  if [[ $target == render ]]; then
    extra=("${render_options[@]}")
    seed_extra=("${render_seed_options[@]}")
    environment=("${render_environment[@]}")
  fi

  # Every seed, every input kept from earlier runs and every saved
  # regression, once.
  echo "=== $target: seeds"
  regressions=$root/fuzz/regressions/$target
  [[ -d $regressions ]] || regressions=
  seeds_failed=0
  if ! env "${environment[@]}" "$exe" "${options[@]}" "${extra[@]}" "${seed_extra[@]}" -runs=0 \
      -artifact_prefix="$artifacts" \
      "$corpus" "$seeds/$target" ${regressions:+"$regressions"} >"$log" 2>&1; then
    grep -E 'razori [a-z]+ run:|ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20
    summary+=("$target: FAILED on the seeds (log: $log)")
    failures=$((failures + 1))
    seeds_failed=1
    ((keep_going)) || continue
  fi

  run_seconds=$seconds
  [[ " ${container_targets[*]} " == *" $target "* ]] && run_seconds=$(((seconds + 3) / 4))
  if ((run_seconds > 0)); then
    echo "=== $target: $run_seconds s"
    fork=()
    if ((keep_going)); then
      fork=(-fork="$workers" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    elif ((workers > 1)); then
      fork=(-fork="$workers" -ignore_crashes=0)
    fi
    marker=$dir/fuzz-$target.started
    touch "$marker"
    env "${environment[@]}" "$exe" "${options[@]}" "${extra[@]}" "${fork[@]}" \
        -max_total_time="$run_seconds" \
        -artifact_prefix="$artifacts" "$corpus" "$seeds/$target" >>"$log" 2>&1
    status=$?
    # Slow units are kept for a look, not counted: past the time-out is a time-out.
    found=$(find "$artifacts" -type f -newer "$marker" ! -name 'slow-unit-*' | wc -l)
    if ((status != 0 || found > 0)); then
      grep -E 'razori [a-z]+ run:|ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20
      summary+=("$target: FAILED, $found inputs (log: $log, inputs: $artifacts)")
      failures=$((failures + 1))
      continue
    fi
  fi
  ((seeds_failed)) && continue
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
