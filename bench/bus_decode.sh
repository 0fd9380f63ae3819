#!/usr/bin/env bash
# Four LIN buses of one sigrok session (19200, 19200, 10417 and 9600 baud,
# random frames of the bundled cluster's LDF, 1 MHz, about 10^9 samples)
# decoded at all three layers to the frame view at once, against one of
# those buses alone (and two, LIN1 and LIN2): the goal is at most 1.5 times
# the one bus's time. Each line gives the best of three runs' wall time, its
# CPU time and peak memory; the load average printed first says how much the
# wall times owe to other work on the machine.
# Usage: bench/bus_decode.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=${1:-build/release}
work=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
ldf=$here/../examples/body_cluster.ldf
lindec=$build/lindec
session=$work/buses.sr
frames=120000  # the 9600 baud bus lasts about 1000 s at that

if [ ! -f "$session" ]; then
  for bus in a:19200 b:19200 c:10417 d:9600; do
    printf 'baud %s\n' "${bus#*:}" > "$work/${bus%%:*}.lin"
  done
  echo "rendering four buses of $frames random frames each into $session ..."
  "$lindec" synth -o "$session" --random "$frames" --samplerate 1MHz --seed 7 --ldf "$ldf" \
    --bus-script "LIN1=$work/a.lin" --bus-script "LIN2=$work/b.lin" \
    --bus-script "LIN3=$work/c.lin" --bus-script "LIN4=$work/d.lin" 2>/dev/null
fi
echo "session: $(stat -c %s "$session") bytes; $(nproc) hardware threads, load $(cut -d' ' -f1 /proc/loadavg)"

# shellcheck source=bench/best_of_three.sh
source "$here/best_of_three.sh"
decode=("$lindec" decode "$session" --progress never --color never)
read -r one kb1 cpu1 < <(best_with_cpu "${decode[@]}" --channel LIN1 --ldf "$ldf")
read -r two kb2 cpu2 < <(best_with_cpu "${decode[@]}" --bus "LIN1:$ldf" --bus "LIN2:$ldf")
read -r four kb4 cpu4 < <(best_with_cpu "${decode[@]}" --bus "LIN1:$ldf" --bus "LIN2:$ldf" \
  --bus "LIN3:$ldf" --bus "LIN4:$ldf")
echo "load after the runs: $(cut -d' ' -f1 /proc/loadavg)"
line() {
  awk -v n="$1" -v s="$2" -v k="$3" -v c="$4" -v a="$one" 'BEGIN {
    printf "%-16s %6.2f s  cpu %6.2f s  %6.1f MB  (%.2f x the one bus)\n", n, s, c, k / 1024, s / a }'
}
line "one bus (LIN1):" "$one" "$kb1" "$cpu1"
line "two buses:" "$two" "$kb2" "$cpu2"
line "four buses:" "$four" "$kb4" "$cpu4"
