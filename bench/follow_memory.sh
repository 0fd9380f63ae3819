#!/usr/bin/env bash
# Memory of a live decode over an endless stream: an hour of bus time at
# full load (random frames of the bundled cluster back to back, 19200 baud,
# 1 MHz samples, 3.6 * 10^9 samples) fed faster than real time through
# `lindec decode - --follow`, its resident memory sampled every second.
# The goal: flat, the last samples no higher than the early ones.
# Usage: bench/follow_memory.sh [BUILD_DIR] [SECONDS_OF_BUS]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-3600}
here=$(cd "$(dirname "$0")" && pwd)
ldf=$here/../examples/body_cluster.ldf
lindec=$build/lindec
log=$(mktemp)

"$lindec" synth --random 5000 --seed 3 --ldf "$ldf" -o - --output-format binary --repeat \
    2>/dev/null | head -c $((seconds * 1000000)) |
  "$lindec" decode - --input-format binary --samplerate 1MHz --ldf "$ldf" --follow --quiet \
    > /dev/null 2>&1 &
pid=$!
decoder=$pid  # the last command of the pipeline
started=$(date +%s)
while kill -0 "$pid" 2>/dev/null; do
  if [ -n "$decoder" ] && [ -r "/proc/$decoder/status" ]; then
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$decoder/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$(($(date +%s) - started)) $rss" >> "$log"
  fi
  sleep 1
done
wait "$pid" || true
awk -v bus="$seconds" '{ t[NR] = $1; r[NR] = $2; if ($2 > max) max = $2 }
  END {
    n = NR; q = int(n / 4); if (q < 1) q = 1
    printf "%d s of bus decoded in %d s; RSS by quarter of the run:", bus, t[n]
    for (k = 0; k < 4; k++) {
      sum = 0; m = 0
      for (i = k * q + 1; i <= (k + 1) * q && i <= n; i++) { sum += r[i]; m++ }
      if (m > 0) printf " %.1f", sum / m / 1024
    }
    printf " MB; peak %.1f MB\n", max / 1024 }' "$log"
rm -f "$log"
