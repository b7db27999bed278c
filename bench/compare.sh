#!/usr/bin/env bash
# Whole-process comparison: razori convert against LibreOffice and
# ImageMagick on generated pictures, timed as a user runs them.
#
#   bench/compare.sh [--times N] [--runs R] [--baseline PATH] [--only LIST]
#                    [--timeout SECONDS] [--no-batch] [--no-samples] [--no-threads]
#                    [--no-pictures]
#
# Builds the razori command and razori_bench_pictures (build/, or
# RAZORI_BUILD_ROOT/build), writes the pictures (2000 x 2000 units; --times N
# makes the vector ones N times as long) and converts each one:
#
#   razori     to PNG at 72 dpi, to PNG at the pixel size LibreOffice makes,
#              to SVG and to PDF
#   baseline   the same with another razori command (--baseline PATH), e.g.
#              the build of an older checkout, for before and after in one run
#   soffice    LibreOffice to PNG (soffice --headless --convert-to png), with a
#              profile folder of its own, made by a first conversion that is
#              not timed
#   magick     ImageMagick to PNG, the bitmap picture only (the one kind it
#              reads)
#   soffice    also to PDF (soffice --convert-to pdf): razori's PDF rows give
#              their ratio to that one
#
# Each conversion runs R times (default 3) under /usr/bin/time -v; the
# table gives the median wall time, the largest peak memory (maximum
# resident set) and the time as a ratio to LibreOffice's on the same
# picture (above 1: faster than LibreOffice). Tools that are not installed
# are left out. LibreOffice is not installed by this script (it is large,
# and the benchmarks are not run by CI): as root,
#   apt-get install --no-install-recommends libreoffice-draw
# --only takes a comma-separated list of pictures (shapes, invert, text,
# bitmap, polygons: one record in eight a page-wide polygon, a fifth of
# the verbs invert). A conversion that runs longer than --timeout
# (default 600 s) is stopped and shown as "> SECONDS", and not run again.
# --no-pictures leaves out the table of each picture and the PDF block
# below, for a run of the threads alone.
#
# Then the threads: the page-wide polygon picture (polygons) and the chosen
# pictures to PNG at LibreOffice's width (29 dpi where it was not run) and
# at 72 dpi, razori with --threads 1, 2, 4 and 8, each run kept to as many
# processors by taskset, and the baseline on the same processors (given
# --threads where it takes it; one that does not is run on 1 and 8 only).
# --no-threads leaves that out.
#
# Then the shared sample pictures (../shared/corpus, or RAZORI_CORPUS) are
# converted as one batch to PNG with -j 1, 2, 4 and 8: files per second.
# --no-batch leaves that out.
#
# Then, unless --no-samples: the sample pictures to PDF, razori's batch
# (-j 1) against LibreOffice's (one soffice for all); the PNG files of the
# samples against ImageMagick's (`convert x.pict x.png`), their bytes and
# time side by side where both draw the same pixels at the same size (the
# root mean square difference under a tenth, by ImageMagick's compare), the
# pictures razori writes larger named; and the
# start-up time, a small picture without QuickTime images converted to PNG
# 50 times (milliseconds a run).
#
# The pictures and outputs stay in RAZORI_BENCH_DIR (default build/compare).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RAZORI_BUILD_ROOT:-$root}/build
work=${RAZORI_BENCH_DIR:-$build/compare}
corpus=${RAZORI_CORPUS:-$(cd "$root/.." && pwd)/shared/corpus}
jobs=${RAZORI_JOBS:-$(nproc)}
times=1 runs=3 baseline="" only="shapes,invert,text,bitmap,polygons" batch=1 limit=600
samples=1 threaded=1 pictured=1

while (($#)); do
  case $1 in
    --times) times=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --no-batch) batch=0; shift ;;
    --no-samples) samples=0; shift ;;
    --no-threads) threaded=0; shift ;;
    --no-pictures) pictured=0; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

[[ -x /usr/bin/time ]] || { echo "compare.sh: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }

log=$work/build.log
mkdir -p "$work"
cmake -S "$root" -B "$build" -G Ninja >"$log" 2>&1 || { cat "$log"; exit 1; }
ninja -C "$build" -j "$jobs" razori_tool razori_bench_pictures >"$log" 2>&1 || { cat "$log"; exit 1; }
razori=$build/bin/razori
if [[ -n $baseline && ! -x $baseline ]]; then
  echo "compare.sh: no razori command at '$baseline'" >&2
  exit 1
fi

pictures=$work/pictures
mkdir -p "$pictures" "$work/out"
"$build/bin/razori_bench_pictures" "$pictures" --times "$times" >/dev/null

soffice=$(command -v soffice || command -v libreoffice || true)
magick=$(command -v magick || command -v convert || true)
profile=$work/soffice-profile
# LibreOffice's results by picture, so that no block converts twice:
# its PDF "<seconds> <KiB>" and the dpi that gives razori its PNG's width.
declare -A lo_pdf_run=() lo_dpi=()

# One run: "<seconds> <peak KiB>", "timeout", or "failed" for a non-zero
# exit unless `tolerate` is set.
tolerate=0
measure() {
  local report=$work/time.txt status=0
  rm -f "$report"
  timeout --kill-after=10 "$limit" /usr/bin/time -v -o "$report" "$@" >"$work/run.log" 2>&1 || status=$?
  if ((status == 124 || status == 137)); then
    echo timeout
    return
  fi
  if ((status != 0 && !tolerate)) || [[ ! -s $report ]]; then
    echo failed
    return
  fi
  awk -F': ' '/Elapsed \(wall clock\)/ {
                n = split($2, t, ":"); s = 0
                for (i = 1; i <= n; ++i) s = s * 60 + t[i]
              }
              /Maximum resident set size/ { kib = $2 }
              END { printf "%.3f %d\n", s, kib }' "$report"
}

# R runs: "<median seconds> <largest peak KiB>", or "failed".
timed() {
  local all=() result
  for ((r = 0; r < runs; ++r)); do
    result=$(measure "$@")
    [[ $result == failed || $result == timeout ]] && { echo "$result"; return; }
    all+=("$result")
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{ s[NR] = $1; if ($2 > m) m = $2 }
    END { printf "%s %d\n", (NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2), m }'
}

png_size() {
  python3 - "$1" <<'EOF' 2>/dev/null || echo "?"
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
w, h = struct.unpack(">II", head[16:24])
print(f"{w}x{h}")
EOF
}

rows=()
row() { rows+=("$(printf '%-8s %-9s %-15s %-10s %8s %9s %s' "$@")"); }

convert_picture() {
  local name=$1 file=$pictures/$1.pict out=$work/out
  local lo_time="" width="" r

  if [[ -n $soffice ]]; then
    if [[ ! -d $profile ]]; then
      "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to png \
        --outdir "$work/soffice-warm" "$file" >/dev/null 2>&1 || true
    fi
    rm -f "$out/soffice/$name.png"
    r=$(timed "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to png \
          --outdir "$out/soffice" "$file")
    if [[ $r != failed && -f $out/soffice/$name.png ]]; then
      lo_time=${r%% *}
      local size
      size=$(png_size "$out/soffice/$name.png")
      width=${size%%x*}
      row "$name" soffice png "$size" "${r%% *}" "$((${r##* } / 1024))" "1.0"
    else
      row "$name" soffice png - failed - -
    fi
  fi
  local lo_pdf=""
  if [[ -n $soffice ]]; then
    rm -f "$out/soffice/$name.pdf"
    r=$(timed "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to pdf \
          --outdir "$out/soffice" "$file")
    if [[ $r != failed && -f $out/soffice/$name.pdf ]]; then
      lo_pdf=${r%% *}
      lo_pdf_run[$name]=$r
      row "$name" soffice pdf - "${r%% *}" "$((${r##* } / 1024))" "1.0"
    else
      row "$name" soffice pdf - failed - -
    fi
  fi
  if [[ -n $magick && $name == bitmap ]]; then
    r=$(timed "$magick" "$file" "$out/magick-$name.png")
    emit_row "$name" magick png "$(png_size "$out/magick-$name.png")" "$r" "$lo_time"
  fi

  # LibreOffice's image is its page (7.4 exports an A4 page, 794 x 1123,
  # a square picture 718 pixels wide in it); razori is given the dpi that
  # makes the picture as wide as that page.
  local dpi=29
  [[ $width =~ ^[0-9]+$ ]] && dpi=$(awk -v w="$width" 'BEGIN { printf "%.2f", w * 72 / 2000 }')
  lo_dpi[$name]=$dpi
  local tool bin
  for tool in razori baseline; do
    bin=$razori
    if [[ $tool == baseline ]]; then
      [[ -n $baseline ]] || continue
      bin=$baseline
    fi
    r=$(timed "$bin" convert "$file" "$out/$tool-$name-small.png" --dpi "$dpi" --background white)
    emit_row "$name" "$tool" "png $dpi dpi" "$(png_size "$out/$tool-$name-small.png")" "$r" "$lo_time"
    r=$(timed "$bin" convert "$file" "$out/$tool-$name.png" --background white)
    emit_row "$name" "$tool" "png 72 dpi" "$(png_size "$out/$tool-$name.png")" "$r" "$lo_time"
    r=$(timed "$bin" convert "$file" "$out/$tool-$name.svg")
    emit_row "$name" "$tool" svg - "$r" "$lo_time"
    r=$(timed "$bin" convert "$file" "$out/$tool-$name.pdf")
    emit_row "$name" "$tool" pdf - "$r" "$lo_pdf"
  done
}

# name tool output pixels "<seconds> <KiB>" lo_seconds
emit_row() {
  local result=$5 lo=$6 seconds kib ratio=-
  if [[ $result == failed ]]; then
    row "$1" "$2" "$3" "$4" failed - -
    return
  fi
  if [[ $result == timeout ]]; then
    [[ -n $lo ]] && ratio=$(awk -v a="$lo" -v b="$limit" 'BEGIN { printf "< %.2f", a / b }')
    row "$1" "$2" "$3" "$4" "> $limit" - "$ratio"
    return
  fi
  seconds=${result%% *} kib=${result##* }
  [[ -n $lo ]] && ratio=$(awk -v a="$lo" -v b="$seconds" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
  row "$1" "$2" "$3" "$4" "$seconds" "$((kib / 1024))" "$ratio"
}

echo "pictures in $pictures ($times x), $runs runs each; soffice: ${soffice:-not installed}; magick: ${magick:-not installed}"
ls -l "$pictures" | awk 'NR > 1 { printf "  %-12s %10d bytes\n", $9, $5 }'
IFS=, read -ra chosen <<<"$only"
for name in "${chosen[@]}"; do
  [[ -f $pictures/$name.pict ]] || { echo "compare.sh: no picture '$name'" >&2; exit 2; }
  ((pictured)) && convert_picture "$name"
done

if ((pictured)); then
  echo
  printf '%-8s %-9s %-15s %-10s %8s %9s %s\n' picture tool output pixels seconds "peak MiB" "vs soffice"
  printf '%s\n' "${rows[@]}"
fi

# PDF side by side: razori's own writer against cairo's PDF surface
# (--pdf cairo) and LibreOffice's PDF export, on the generated pictures and
# the sample pictures as one batch; ratios above 1 are the own writer's
# lead in time and in peak memory. RAZORI_BENCH_PDF=0 leaves it out.
lo_samples_pdf=""
if ((pictured)) && [[ ${RAZORI_BENCH_PDF:-1} != 0 ]]; then
  echo
  echo "PDF: the own writer against cairo's and LibreOffice's"
  printf '%-8s %-9s %8s %9s %10s %10s\n' picture writer seconds "peak MiB" "time x" "memory x"
  pdf_row() {  # picture writer "<seconds> <KiB>" own_seconds own_kib
    local r=$3
    if [[ $r == failed || $r == timeout ]]; then
      printf '%-8s %-9s %8s %9s %10s %10s\n' "$1" "$2" "$r" - - -
      return
    fi
    awk -v p="$1" -v w="$2" -v s="${r%% *}" -v k="${r##* }" -v os="$4" -v ok="$5" 'BEGIN {
      printf "%-8s %-9s %8.3f %9d %10.1f %10.1f\n", p, w, s, k / 1024,
             (os > 0 ? s / os : 0), (ok > 0 ? k / ok : 0) }'
  }
  for name in "${chosen[@]}"; do
    file=$pictures/$name.pict
    own=$(timed "$razori" convert "$file" "$work/out/pdf-own-$name.pdf")
    [[ $own == failed || $own == timeout ]] && { pdf_row "$name" own "$own"; continue; }
    pdf_row "$name" own "$own" "${own%% *}" "${own##* }"
    r=$(timed "$razori" convert "$file" "$work/out/pdf-cairo-$name.pdf" --pdf cairo)
    pdf_row "$name" cairo "$r" "${own%% *}" "${own##* }"
    if [[ -n ${lo_pdf_run[$name]:-} ]]; then
      pdf_row "$name" soffice "${lo_pdf_run[$name]}" "${own%% *}" "${own##* }"
    fi
  done
  mapfile -t sample_files < <(find "$corpus" -type f \( -iname '*.pict' -o -iname '*.pct' -o -iname '*.pic' \) | sort)
  if ((${#sample_files[@]} > 0)); then
    tolerate=1
    rm -rf "$work/pdf-batch"
    own=$(timed "$razori" convert "${sample_files[@]}" --to pdf --out-dir "$work/pdf-batch/own" -j 1)
    pdf_row samples own "$own" "${own%% *}" "${own##* }"
    r=$(timed "$razori" convert "${sample_files[@]}" --to pdf --out-dir "$work/pdf-batch/cairo" -j 1 --pdf cairo)
    pdf_row samples cairo "$r" "${own%% *}" "${own##* }"
    if [[ -n $soffice ]]; then
      r=$(timed "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to pdf \
            --outdir "$work/pdf-batch/soffice" "${sample_files[@]}")
      lo_samples_pdf=$r
      pdf_row samples soffice "$r" "${own%% *}" "${own##* }"
    fi
    tolerate=0
  fi
fi

# Raster pages in bands on threads: seconds at each thread count, and the
# speed-up over one thread of the same command.
if ((threaded)) && command -v taskset >/dev/null; then
  echo
  printf '%-8s %-9s %-7s %8s %8s %8s %8s\n' picture tool dpi "1 cpu" "2 cpus" "4 cpus" "8 cpus"
  declare -A seen=()
  for name in polygons "${chosen[@]}"; do
    [[ -n ${seen[$name]:-} ]] && continue
    seen[$name]=1
    for dpi in "${lo_dpi[$name]:-29}" 72; do
      for tool in razori baseline; do
        bin=$razori
        if [[ $tool == baseline ]]; then
          [[ -n $baseline ]] || continue
          bin=$baseline
        fi
        extra=()
        "$bin" convert --help 2>&1 | grep -q -- --threads && extra=(--threads)
        line=$(printf '%-8s %-9s %-7s' "$name" "$tool" "$dpi")
        for n in 1 2 4 8; do
          if [[ -z ${extra[*]} ]] && ((n == 2 || n == 4)); then
            line+=$(printf ' %8s' -)
            continue
          fi
          r=$(timed taskset -c "0-$((n - 1))" "$bin" convert "$pictures/$name.pict" \
                "$work/out/$tool-$name-$dpi-$n.png" --dpi "$dpi" --background white \
                ${extra:+"${extra[@]}" "$n"})
          line+=$(printf ' %8s' "${r%% *}")
        done
        echo "$line"
      done
    done
  done
fi

if ((batch)); then
  mapfile -t files < <(find "$corpus" -type f \( -iname '*.pict' -o -iname '*.pct' -o -iname '*.pic' \) | sort)
  if ((${#files[@]} == 0)); then
    echo "no sample pictures in $corpus: no batch"
    exit 0
  fi
  echo
  echo "batch: ${#files[@]} pictures of $corpus to PNG"
  printf '%-9s %-4s %9s %12s\n' tool jobs seconds "files/s"
  # A sample the filter finds damaged fails the batch; it is timed all the same.
  tolerate=1
  for tool in razori baseline; do
    bin=$razori
    if [[ $tool == baseline ]]; then
      [[ -n $baseline ]] || continue
      bin=$baseline
    fi
    for n in 1 2 4 8; do
      rm -rf "$work/batch"
      r=$(timed "$bin" convert "${files[@]}" --to png --out-dir "$work/batch" -j "$n")
      printf '%-9s %-4s %9s %12s\n' "$tool" "$n" "${r%% *}" \
        "$(awk -v n="${#files[@]}" -v s="${r%% *}" 'BEGIN { printf "%.1f", (s > 0 ? n / s : 0) }')"
    done
  done
fi

if ((samples)); then
  mapfile -t files < <(find "$corpus" -type f \( -iname '*.pict' -o -iname '*.pct' -o -iname '*.pic' \) | sort)
  if ((${#files[@]} == 0)); then
    echo "no sample pictures in $corpus: no samples"
    exit 0
  fi
  tolerate=1  # a sample some tool finds damaged is still timed
  tools=(razori)
  [[ -n $baseline ]] && tools+=(baseline)
  tool_bin() { if [[ $1 == baseline ]]; then echo "$baseline"; else echo "$razori"; fi; }

  # PDF of every sample: one batch each.
  echo
  echo "samples: ${#files[@]} pictures of $corpus to PDF"
  printf '%-9s %9s %9s %s\n' tool seconds "peak MiB" "vs soffice"
  lo=""
  if [[ -n $soffice ]]; then
    if [[ ! -d $profile ]]; then
      "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to pdf \
        --outdir "$work/soffice-warm" "${files[0]}" >/dev/null 2>&1 || true
    fi
    r=$lo_samples_pdf
    if [[ -z $r ]]; then
      rm -rf "$work/samples-soffice"
      r=$(timed "$soffice" -env:UserInstallation="file://$profile" --headless --convert-to pdf \
            --outdir "$work/samples-soffice" "${files[@]}")
    fi
    [[ $r != failed && $r != timeout ]] && lo=${r%% *}
    printf '%-9s %9s %9s %s\n' soffice "${r%% *}" "$(( ${r##* } / 1024 ))" 1.0
  fi
  for tool in "${tools[@]}"; do
    rm -rf "$work/samples-$tool-pdf"
    r=$(timed "$(tool_bin "$tool")" convert "${files[@]}" --to pdf --out-dir "$work/samples-$tool-pdf" -j 1)
    printf '%-9s %9s %9s %s\n' "$tool" "${r%% *}" "$(( ${r##* } / 1024 ))" \
      "$([[ -n $lo ]] && awk -v a="$lo" -v b="${r%% *}" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }' || echo -)"
  done

  # PNG bytes and time against ImageMagick, picture by picture.
  if [[ -n $magick ]]; then
    echo
    echo "samples to PNG against ImageMagick (where both draw the same pixels, at the same size)"
    similar=$(command -v compare || true)  # ImageMagick's compare
    sizes=$work/samples-png
    rm -rf "$sizes"
    mkdir -p "$sizes"
    declare -A bytes=() seconds=() smaller=()
    compared=0
    for f in "${files[@]}"; do
      base=$(basename "$f")
      r=$(timed "$magick" "$f" "$sizes/magick-$base.png")
      [[ $r == failed || $r == timeout || ! -s $sizes/magick-$base.png ]] && continue
      m_time=${r%% *}
      m_size=$(png_size "$sizes/magick-$base.png")
      declare -A got=()
      ok=1
      for tool in "${tools[@]}"; do
        r=$(timed "$(tool_bin "$tool")" convert "$f" "$sizes/$tool-$base.png" --background white)
        if [[ $r == failed || $r == timeout || ! -s $sizes/$tool-$base.png ||
              $(png_size "$sizes/$tool-$base.png") != "$m_size" ]]; then
          ok=0
          break
        fi
        got[$tool]=${r%% *}
      done
      ((ok)) || continue
      # ImageMagick draws the bitmaps of a picture and nothing else: a
      # picture it draws differently (a blank page for one of shapes and
      # text) is not compared.
      if [[ -n $similar ]]; then
        rmse=$("$similar" -metric RMSE "$sizes/magick-$base.png" "$sizes/razori-$base.png" null: 2>&1 |
               sed -n 's/.*(\(.*\)).*/\1/p' || true)
        awk -v e="${rmse:-1}" 'BEGIN { exit !(e < 0.1) }' || continue
      fi
      compared=$((compared + 1))
      m_bytes=$(stat -c %s "$sizes/magick-$base.png")
      bytes[magick]=$(( ${bytes[magick]:-0} + m_bytes ))
      seconds[magick]=$(awk -v a="${seconds[magick]:-0}" -v b="$m_time" 'BEGIN { print a + b }')
      for tool in "${tools[@]}"; do
        b=$(stat -c %s "$sizes/$tool-$base.png")
        bytes[$tool]=$(( ${bytes[$tool]:-0} + b ))
        seconds[$tool]=$(awk -v a="${seconds[$tool]:-0}" -v b="${got[$tool]}" 'BEGIN { print a + b }')
        ((b <= m_bytes)) && smaller[$tool]=$(( ${smaller[$tool]:-0} + 1 ))
        ((b > m_bytes)) && printf '  %-40s %-9s %9d bytes, ImageMagick %9d (%.2fx)\n' "$base" "$tool" "$b" "$m_bytes" \
          "$(awk -v a="$b" -v m="$m_bytes" 'BEGIN { print a / m }')"
      done
    done
    printf '%-9s %10s %9s %11s %11s %s\n' tool bytes seconds "bytes/IM" "IM time/" "no larger"
    printf '%-9s %10s %9s %11s %11s %s\n' magick "${bytes[magick]:-0}" "${seconds[magick]:-0}" 1.00 1.0 "-"
    for tool in "${tools[@]}"; do
      printf '%-9s %10s %9s %11s %11s %s\n' "$tool" "${bytes[$tool]:-0}" "${seconds[$tool]:-0}" \
        "$(awk -v a="${bytes[$tool]:-0}" -v m="${bytes[magick]:-1}" 'BEGIN { printf "%.2f", a / m }')" \
        "$(awk -v a="${seconds[$tool]:-0}" -v m="${seconds[magick]:-0}" 'BEGIN { printf "%.1f", (a > 0 ? m / a : 0) }')" \
        "${smaller[$tool]:-0} of $compared"
    done
  fi

  # Start-up: the smallest sample without a QuickTime image, 50 times.
  small=$(for f in "${files[@]}"; do [[ $(basename "$f") == qt_* ]] || stat -c '%s %n' "$f"; done |
          sort -n | head -1 | cut -d' ' -f2-)
  echo
  echo "start-up: $(basename "$small") to PNG, 50 runs"
  printf '%-9s %12s\n' tool "ms a run"
  for tool in "${tools[@]}"; do
    bin=$(tool_bin "$tool")
    start=$(date +%s%N)
    for ((i = 0; i < 50; ++i)); do "$bin" convert "$small" "$work/startup.png" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    printf '%-9s %12s\n' "$tool" "$(awk -v d="$((end - start))" 'BEGIN { printf "%.2f", d / 50 / 1e6 }')"
  done
fi
