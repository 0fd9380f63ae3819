#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, seeded from the real LDF files
# and sessions in tests/fixtures and the repository's other files.
# Usage: fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [WORKERS_PER_TARGET]
# FUZZ_TARGETS (default: all six) picks the targets, FUZZ_WORK the folder
# the corpora and findings go to (default BUILD_DIR/findings).
# Corpora grow in BUILD_DIR/findings/TARGET-corpus; crashing inputs are
# written to BUILD_DIR/findings (crash-*, leak-*, timeout-*, oom-*), and the
# run fails when there is one.
set -euo pipefail
build=$(cd "${1:-build/fuzz}" && pwd)
seconds=${2:-60}
workers=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${FUZZ_WORK:-$build/findings}
targets=${FUZZ_TARGETS:-ldf_load layer1 layers23 capture_readers infer_analysis report_page}
mkdir -p "$work"

corpus() {  # corpus TARGET FILE...: the target's corpus folder, with the files copied in
  local dir=$work/$1-corpus
  mkdir -p "$dir"
  shift
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/"; done
  echo "$dir"
}

# Seed traffic written as frame scripts is rendered first.
rendered=$work/rendered-seeds
mkdir -p "$rendered"
for script in "$root"/fuzz/seeds/*.lin; do
  "$build/lindec" synth "$script" -o "$rendered/$(basename "$script" .lin).vcd"
done
captures=("$root"/tests/fixtures/sessions/*.sr "$root"/tests/fixtures/captures/*.sr "$root"/examples/*.vcd "$root"/tests/capture/fixtures/* "$rendered"/*.vcd)
# Seeds only for the capture readers: the analyser CSV exports and a raw stream.
reader_seeds=("$root"/tests/fixtures/captures/*.csv "$root"/fuzz/seeds/*.raw)
"$build/fuzz/make_seeds" "$root/examples/body_cluster.ldf" "$(corpus layer1)" "$(corpus layers23)" \
  "$(corpus capture_readers)" \
  "${captures[@]}" 2>/dev/null || true

# The inference, analysis and report targets read the layer-1 target's input.
for target in infer_analysis report_page; do
  corpus "$target" "$work"/layer1-corpus/* >/dev/null
done

run() {  # run TARGET MAX_LEN CORPUS
  [[ " $targets " == *" $1 "* ]] || return 0
  mkdir -p "$root/fuzz/regressions/$1"
  echo "== fuzz_$1 for ${seconds}s"
  local fork=()
  [ "$workers" -gt 1 ] && fork=(-fork="$workers" -ignore_crashes=1)
  (cd "$work" && "$build/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len="$2" \
     -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 "${fork[@]}" "$3" \
     "$root/fuzz/regressions/$1")
}

run ldf_load 65536 "$(corpus ldf_load "$root"/tests/fixtures/ldf/*.ldf "$root"/fuzz/seeds/*.ldf \
  "$root"/tests/fixtures/ldf/invalid/*.ldf "$root"/examples/*.ldf)"
run layer1 16384 "$(corpus layer1)"
run layers23 4096 "$(corpus layers23)"
run capture_readers 65536 "$(corpus capture_readers "${captures[@]}" "${reader_seeds[@]}")"
run infer_analysis 16384 "$(corpus infer_analysis)"
run report_page 16384 "$(corpus report_page)"

if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null ||
   compgen -G "$work/timeout-*" >/dev/null || compgen -G "$work/oom-*" >/dev/null; then
  echo "fuzzing found inputs that fail: $work" >&2
  exit 1
fi
