#!/usr/bin/env bash
# `lindec stats` against `lindec decode --format jsonl` on the same long
# session: renders random traffic of the bundled cluster into a session of
# about 10^9 samples (1 MHz, 1000 s), then times both with the cluster's LDF
# and reports the ratio (the target is at most 1.2).
# Usage: bench/stats_vs_decode.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build/release}
work=${2:-$(mktemp -d)}
ldf=$(dirname "$0")/../examples/body_cluster.ldf
session=$work/cluster_long.sr
frames=220000  # about 1000 s of traffic at 19200 baud: 10^9 samples

if [ ! -f "$session" ]; then
  echo "rendering $frames random frames into $session ..."
  "$build/lindec" synth -o "$session" --ldf "$ldf" --random "$frames" --samplerate 1MHz --seed 7
fi
ls -l "$session"

seconds() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }

read -r decodeTime decodeKb < <(seconds "$build/lindec" decode "$session" --ldf "$ldf" --format jsonl --progress never)
read -r statsTime statsKb < <(seconds "$build/lindec" stats "$session" --ldf "$ldf" --format json --progress never)

echo "lindec decode --format jsonl: ${decodeTime} s (peak ${decodeKb} kB)"
echo "lindec stats --format json:   ${statsTime} s (peak ${statsKb} kB)"
awk -v s="$statsTime" -v d="$decodeTime" 'BEGIN { printf "ratio:                        %.2f x decode\n", s / d }'
