#!/usr/bin/env bash
# Decoding a long sigrok session against merely unpacking it. Renders random
# frames of the bundled cluster's LDF at 19200 baud into a session of about
# 10^9 samples (1 MHz, 1000 s), then times on it:
#   - `unzip -p` of the session, the yardstick;
#   - layer 1 to JSON Lines at 1, 2, 4 and 8 threads and on every core;
#   - all three layers with the LDF, text (every record, and the frame view)
#     and JSON Lines, on every core; one pass (--window 0) beside the
#     windowed stream, and the stream on two cores;
#   - peak memory on a session four times as long, which must not grow;
# with lindec's peak memory per transition, its phases (--phase-times) and,
# when perf is installed, where the processor time goes.
# Usage: bench/sigrok_decode.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build/release}
work=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
ldf=$here/../examples/body_cluster.ldf
session=$work/long.sr
frames=242000  # about 1000 s of the cluster's frames at 19200 baud: 10^9 samples
lindec=$build/lindec
cores=$(nproc)

command -v unzip >/dev/null || { echo "needs unzip (Debian package unzip)" >&2; exit 2; }
if [ ! -f "$session" ]; then
  echo "rendering $frames random frames into $session ..."
  "$lindec" synth -o "$session" --random "$frames" --samplerate 1MHz --seed 7 --ldf "$ldf" 2>/dev/null
fi
read -r samples transitions < <("$build/bench/capture_stats" "$session")
echo "session:      $(stat -c %s "$session") bytes, $samples samples, $transitions transitions"
echo "machine:      $cores hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# shellcheck source=bench/best_of_three.sh
source "$here/best_of_three.sh"
decode=("$lindec" decode "$session" --progress never)

read -r unzipTime _ < <(best unzip -p "$session")
printf '\n%-34s %8s %8s %14s\n' "run" "seconds" "x unzip" "bytes/transition"
row() {  # NAME SECONDS PEAK_KB
  awk -v n="$1" -v s="$2" -v u="$unzipTime" -v kb="$3" -v t="$transitions" \
    'BEGIN { printf "%-34s %8.2f %8.2f %14s\n", n, s, s / u, kb == "" ? "" : sprintf("%.1f", kb * 1024 / t) }'
}
row "unzip -p" "$unzipTime" ""
for threads in 1 2 4 8 "$cores"; do
  read -r s kb < <(best "${decode[@]}" --format jsonl --layers 1 --threads "$threads")
  row "layer 1 -> jsonl, $threads threads" "$s" "$kb"
done
read -r s kb < <(best "${decode[@]}" --ldf "$ldf" --color never --view records)
row "layers 1-3 -> text records, $cores" "$s" "$kb"
read -r s kb < <(best "${decode[@]}" --ldf "$ldf" --color never)
row "layers 1-3 -> text frames, $cores" "$s" "$kb"
read -r s kb < <(best "${decode[@]}" --ldf "$ldf" --format jsonl)
row "layers 1-3 -> jsonl, $cores threads" "$s" "$kb"
read -r s kb < <(best "${decode[@]}" --format jsonl --layers 1 --window 0)
row "layer 1 -> jsonl, one pass" "$s" "$kb"
read -r s kb < <(best "${decode[@]}" --ldf "$ldf" --color never --view records --window 0)
row "layers 1-3 -> text records, one pass" "$s" "$kb"
if command -v taskset >/dev/null && [ "$cores" -ge 2 ]; then
  read -r s kb < <(best taskset -c 0,1 "${decode[@]}" --format jsonl --layers 1)
  row "layer 1 -> jsonl, 2 cores" "$s" "$kb"
  read -r s kb < <(best taskset -c 0,1 "${decode[@]}" --ldf "$ldf" --color never --view records)
  row "layers 1-3 -> text records, 2 cores" "$s" "$kb"
fi

# Memory must not grow with the capture: a session four times as long.
long4=$work/long4.sr
if [ ! -f "$long4" ]; then
  echo "rendering $((4 * frames)) random frames into $long4 ..."
  "$lindec" synth -o "$long4" --random "$((4 * frames))" --samplerate 1MHz --seed 7 --ldf "$ldf" \
    2>/dev/null
fi
for run in "--format jsonl --layers 1" "--ldf $ldf --color never --view records"; do
  # shellcheck disable=SC2086
  read -r _ kb1 < <(best "${decode[@]}" $run)
  # shellcheck disable=SC2086
  read -r s4 kb4 < <(best "$lindec" decode "$long4" --progress never $run)
  awk -v r="${run/$ldf/LDF}" -v a="$kb1" -v b="$kb4" -v s="$s4" \
    'BEGIN { printf "peak RSS %-42s 10^9: %7.1f MB  4x10^9: %7.1f MB (%.2f x, %.2f s)\n", r, a / 1024, b / 1024, b / a, s }'
done

echo
echo "phases (wall time, one run each):"
for run in "--format jsonl --layers 1 --threads 1 --window 0" "--format jsonl --layers 1 --window 0" \
           "--ldf $ldf --color never --view records --window 0" "--format jsonl --layers 1"; do
  # shellcheck disable=SC2086
  phases=$("${decode[@]}" $run --phase-times 2>&1 >/dev/null | sed -n 's/^lindec: time: //p' | paste -sd, -)
  echo "  ${run/$ldf/LDF}: $phases"
done

command -v perf >/dev/null || { echo "(perf not installed: no processor-time profile)"; exit 0; }
# Each function of our own code belongs to the step its object file does.
categories=$work/categories
: > "$categories"
objects=$build/src/CMakeFiles/lindec_core.dir
add() {  # CATEGORY OBJECT...
  local category=$1
  shift
  for o in "$@"; do
    [ -f "$o" ] && nm --defined-only -P "$o" | awk -v c="$category" '$2 ~ /[TtWw]/ { print $1, c }'
  done >> "$categories"
}
add "output: plug-in display" "$objects"/*/display_*.o "$objects"/signal/format_signals*.o \
  "$objects"/support/host_output*.o
add "layer 1" "$objects"/phy/*.o
add "layers 2-3" "$objects"/frame/*.o "$objects"/signal/*.o
add "plug-in, other" "$objects"/*/*.o
add "scan" "$build"/capture/CMakeFiles/lindec_capture.dir/{bit_scanner,sr_chunk_scan}.cpp.o
add "stitch" "$build"/capture/CMakeFiles/lindec_capture.dir/{sr_reader,transition_builder}.cpp.o
add "layer 1" "$build"/host/CMakeFiles/lindec_host.dir/sample_source.cpp.o
add "output: host display" "$build"/host/CMakeFiles/lindec_host.dir/{host,text_sink}.cpp.o
add "output: formatting" "$build"/cli/CMakeFiles/lindec_cli.dir/{record_output,json}.cpp.o
add "threads" "$build"/parallel/CMakeFiles/lindec_parallel.dir/*.o
add "windows: cut" "$build"/session/CMakeFiles/lindec_session.dir/{break_finder,window_cutter}.cpp.o
add "windows: prefix and engine" "$build"/session/CMakeFiles/lindec_session.dir/{window_pass,window_engine,window_source,task_pool}.cpp.o
profile() {
  perf record -q -F 999 -o "$work/perf.data" "$lindec" decode "$session" --progress never "$@" \
    >/dev/null 2>&1
  perf report -i "$work/perf.data" --no-children --no-demangle --sort dso,sym --stdio -q 2>/dev/null |
    awk -v map="$categories" '
      BEGIN { while ((getline line < map) > 0) { split(line, f, " "); if (!(f[1] in cat)) cat[f[1]] = substr(line, length(f[1]) + 2) } }
      /%/ {
        pct = $1; sub(/%/, "", pct); dso = $2; sym = $NF
        if (sym in cat) c = cat[sym]
        else if (dso ~ /libisal/) c = "inflate"
        else if (sym ~ /getSampleSlot|pollCancelSlot/) c = "layer 1"
        else if (dso ~ /libzip|libz\./) c = "read, other"
        else if (dso ~ /kernel/) c = "kernel (page faults, threads)"
        else if (dso ~ /libc|libstdc|libgcc/) c = "C library (copies, printf, malloc)"
        else c = "other"
        share[c] += pct
      }
      END { for (c in share) printf "  %6.1f%%  %s\n", share[c], c }' | sort -rn
}
echo
echo "processor time, layer 1 -> jsonl on $cores threads (all threads together):"
profile --format jsonl --layers 1
echo
echo "processor time, layers 1-3 -> text records on $cores threads:"
profile --ldf "$ldf" --color never --view records
