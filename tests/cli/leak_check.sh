#!/usr/bin/env bash
# Runs the lindec command of a sanitizer build through its commands, the
# error paths included, under LeakSanitizer, and fails on any leak of the
# host tools. Usage: leak_check.sh LINDEC SOURCE_DIR WORK_DIR
#
# Telling the two kinds of memory apart: the plug-in never frees, by design,
# but every byte it holds comes from the host's allocate slot, and our host
# serves that slot from Arena blocks (host/arena.cpp, Arena::newBlock) and
# releases them only as a whole. The suppressions file names exactly that
# frame, so memory the plug-in keeps is never reported while a host keeps
# it alive, and anything else that is still allocated at exit - a
# container, string, FILE or library object of the host tools, or memory
# the plug-in took from anywhere but the host - is a leak that fails the
# check. (A companion test checks that the plug-in imports no allocator.)
set -uo pipefail
lindec=$1
src=$2
work=$3
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$src/tests/cli/plugin_memory.supp:print_suppressions=0:exitcode=23
ldf=$src/examples/body_cluster.ldf
vcd=$src/examples/body_cluster.vcd
failures=0

expect() {  # expect CODE COMMAND...: the command must end with CODE and leak nothing
  local want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL (exit $got, expected $want): $*"
    grep -A12 "LeakSanitizer" "$work/err" | head -40
    failures=$((failures + 1))
  fi
}

expect 0 "$lindec" decode "$vcd" --ldf "$ldf" --color always
expect 0 "$lindec" decode "$vcd" --ldf "$ldf" --format jsonl
expect 0 "$lindec" decode "$vcd" --layers 1 --format jsonl
expect 0 "$lindec" ldf "$ldf"
expect 0 "$lindec" ldf "$ldf" --format json
expect 0 "$lindec" ldf "$src/tests/fixtures/ldf/invalid/c4deszes__syntax_error.ldf"
expect 3 "$lindec" ldf "$work/missing.ldf"
expect 0 "$lindec" synth "$src/examples/body_cluster.lin" -o "$work/cluster.sr"
expect 0 "$lindec" synth --random 50 --seed 7 -o "$work/random.csv"
expect 0 "$lindec" synth "$src/examples/body_cluster.lin" -o "$work/ldf.vcd" --ldf "$ldf" --random 20
expect 0 "$lindec" decode "$work/cluster.sr" --ldf "$ldf"
expect 0 "$lindec" decode "$work/random.csv" --format jsonl
expect 0 "$lindec" stats "$work/cluster.sr" --ldf "$ldf" --glitch-filter auto --window 2
expect 0 "$lindec" decode "$work/cluster.sr" --bus "lin:$ldf" --glitch-filter 4us
expect 0 "$lindec" report "$work/cluster.sr" --ldf auto --glitch-filter auto -o "$work/noisy.html"
expect 0 "$lindec" report "$vcd" --ldf "$ldf" -o "$work/report.html" --title "<b>x</b>"
expect 0 "$lindec" report "$work/random.csv" -o "$work/report.html"
for session in "$src"/tests/fixtures/sessions/*.sr; do
  [ -f "$session" ] && expect 0 "$lindec" decode "$session" --ldf "$src/tests/fixtures/ldf/trailer.ldf"
done
# Refusals and failures on the way out must release what was built.
expect 2 "$lindec" decode "$work/missing.vcd"
expect 2 "$lindec" decode "$vcd" --ldf "$work/missing.ldf"
expect 2 "$lindec" decode "$vcd" --layers 4
expect 2 "$lindec" decode "$src/examples/body_cluster.lin"
expect 2 "$lindec" synth - -o "$work/bad.vcd" <<<"frame 0x40 01"
expect 2 "$lindec" synth --random 5 -o "$work/bad.vcd" --ldf "$work/missing.ldf"
printf 'Nodes {}\n' >"$work/no_header.ldf"
expect 3 "$lindec" synth --random 5 -o "$work/bad.vcd" --ldf "$work/no_header.ldf"
expect 2 "$lindec" report "$vcd" --ldf "$ldf"
expect 2 "$lindec" report "$vcd" -o "$work/no/such/dir/report.html"
expect 2 "$lindec" nonsense

if [ "$failures" -ne 0 ]; then
  echo "$failures command(s) leaked or ended wrongly"
  exit 1
fi
echo "no leaks"
