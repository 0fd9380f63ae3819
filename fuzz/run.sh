#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on seeds taken from the
# repository's own files. Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:-build/fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/findings
mkdir -p "$work"

seed() {  # seed TARGET FILE...
  local dir=$work/$1-corpus
  mkdir -p "$dir"
  shift
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/"; done
  echo "$dir"
}

run() {  # run TARGET MAX_LEN CORPUS
  echo "== fuzz_$1 for ${seconds}s"
  (cd "$work" && "$OLDPWD/$build/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len="$2" \
     -rss_limit_mb=2048 -print_final_stats=1 "$3")
}

run ldf_load 65536 "$(seed ldf_load "$root"/tests/fixtures/ldf/*.ldf "$root"/tests/fixtures/ldf/invalid/*.ldf "$root"/examples/*.ldf)"
run layer1 8192 "$(seed layer1)"
run layers23 4096 "$(seed layers23)"
run capture_readers 65536 "$(seed capture_readers "$root"/examples/*.vcd "$root"/tests/capture/fixtures/*)"
