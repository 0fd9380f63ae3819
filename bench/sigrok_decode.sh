#!/usr/bin/env bash
# Decoding a long sigrok session against merely unpacking it: renders random
# traffic into a session of about 10^9 samples (1 MHz, 1000 s), then times
# `unzip -p` and `lindec decode` on it and reports lindec's peak memory per
# transition. Usage: bench/sigrok_decode.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build/release}
work=${2:-$(mktemp -d)}
session=$work/long.sr
frames=220000  # about 1000 s of traffic at 19200 baud: 10^9 samples

command -v unzip >/dev/null || { echo "needs unzip (Debian package unzip)" >&2; exit 2; }
if [ ! -f "$session" ]; then
  echo "rendering $frames random frames into $session ..."
  "$build/lindec" synth -o "$session" --random "$frames" --samplerate 1MHz --seed 7
fi
ls -l "$session"

seconds() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }

read -r unzipTime _ < <(seconds unzip -p "$session")
read -r decodeTime decodeKb < <(seconds "$build/lindec" decode "$session" --format jsonl --layers 1 --progress never)
read -r samples transitions < <("$build/bench/capture_stats" "$session")

echo "unzip -p:        ${unzipTime} s"
echo "lindec decode:   ${decodeTime} s (peak ${decodeKb} kB)"
awk -v u="$unzipTime" -v d="$decodeTime" 'BEGIN { printf "ratio:           %.2f x unzip\n", d / u }'
echo "samples:         $samples, transitions: $transitions"
awk -v kb="$decodeKb" -v n="$transitions" 'BEGIN { printf "peak memory:     %.1f bytes per transition\n", kb * 1024 / n }'
