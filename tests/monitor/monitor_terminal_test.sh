#!/bin/sh
# Drives `lindec monitor` in a real terminal under tmux: keys go in with
# send-keys and the screen comes back with capture-pane, polled until it
# shows what is awaited (or a generous deadline passes), never after a fixed
# sleep. Usage: monitor_terminal_test.sh LINDEC SOURCE_DIR WORK_DIR FAILING_PLUGIN
set -u
lindec=$1
root=$2
work=$3
failing_plugin=$4
rm -rf "$work"
mkdir -p "$work"
ldf="$root/examples/body_cluster.ldf"
example="$root/examples/body_cluster.vcd"
steady="$root/tests/fixtures/monitor/steady_faults.lin"
failures=0
deadline_s=30

t() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
screen() { t capture-pane -p -t mon "$@"; }

# Waits until the screen has a line matching the extended regex $1.
wait_for() {
  end=$(($(date +%s) + deadline_s))
  while [ "$(date +%s)" -lt "$end" ]; do
    screen | grep -Eq -- "$1" && return 0
    sleep 0.1
  done
  echo "--- waited in vain for /$1/; the screen:"
  screen
  return 1
}

# Waits until the screen has no line matching $1.
wait_without() {
  end=$(($(date +%s) + deadline_s))
  while [ "$(date +%s)" -lt "$end" ]; do
    screen | grep -Eq -- "$1" || return 0
    sleep 0.1
  done
  echo "--- /$1/ did not go; the screen:"
  screen
  return 1
}

# The frames the (first) bus line counts.
frames() { screen | sed -n 's/.*  frames \([0-9]*\)  .*/\1/p' | head -n 1; }

# Waits until the frame count compares to $2 as $1 says (-gt, -lt).
wait_frames() {
  end=$(($(date +%s) + deadline_s))
  while [ "$(date +%s)" -lt "$end" ]; do
    n=$(frames)
    [ -n "$n" ] && [ "$n" "$1" "$2" ] && return 0
    sleep 0.1
  done
  echo "--- the frame count did not become $1 $2; the screen:"
  screen
  return 1
}

# Runs COMMAND in a fresh 160 by 40 terminal; after it ends, the pane shows
# its exit code and whether the terminal is back in its cooked mode.
start() {
  t kill-session -t mon 2>/dev/null
  t new-session -d -s mon -x 160 -y 40 \
    "$1; echo EXIT=\$?; stty -a | tr ' ;' '\n\n' | grep -Ex -- '-?(icanon|echo)' | tr '\n' ' '; echo; sleep 600"
}

# The command ended with exit code $1 and left the terminal as it found it.
ended_with() {
  wait_for "^EXIT=$1\$" || fail "$2: did not end with exit code $1"
  # The modes come on the next line, a moment after the exit code.
  wait_for '^-?icanon -?echo *$' || fail "$2: no terminal modes shown"
  screen | grep -Eq '^icanon echo *$' || fail "$2: the terminal was not restored: $(screen | tail -n 3)"
}

# The command line is checked before the terminal is.
"$lindec" monitor --help >"$work/help" || fail "--help: nonzero exit"
grep -q "^keys: q quit, p pause" "$work/help" || fail "--help: no keys"
grep -q -- "--realtime" "$work/help" || fail "--help: no --realtime"
"$lindec" monitor "$example" --format jsonl >/dev/null 2>"$work/err"
code=$?
[ $code -eq 2 ] || fail "an output flag: exit $code, not 2"
grep -q "format" "$work/err" || fail "an output flag: $(cat "$work/err")"

# Not a terminal: stdout to a file, or stdin from elsewhere.
"$lindec" monitor "$example" --ldf "$ldf" >"$work/out" 2>"$work/err"
code=$?
[ $code -eq 2 ] || fail "stdout not a terminal: exit $code, not 2"
grep -q "standard output is not an interactive terminal" "$work/err" || fail "stdout not a terminal: $(cat "$work/err")"
start "'$lindec' monitor '$example' --ldf '$ldf' </dev/null 2>'$work/err2'"
wait_for "^EXIT=2\$" || fail "stdin not a terminal: not exit 2"
grep -q "standard input is not an interactive terminal" "$work/err2" || fail "stdin not a terminal: $(cat "$work/err2")"

# A finished capture: every identifier of the cluster, the events of the bus.
start "'$lindec' monitor '$example' --ldf '$ldf'"
if wait_for "end of capture"; then
  for row in "0x10 BCM_Command" "0x20 DoorFL_Status" "0x24 DoorFR_Status" "0x30 RainLight_Data" "0x3C MasterReq"; do
    screen | grep -q "^$row " || fail "example: no row '$row'"
  done
  screen | grep -Eq "wake-ups 1  sleeps 1  go-to-sleep 1" || fail "example: the bus line lacks its events"
else
  fail "example: the capture did not come to its end"
fi
t send-keys -t mon q
ended_with 0 "q"

# A live line from a slow pipe, with a checksum fault in every round.
start "'$lindec' synth '$steady' -o - --output-format binary --realtime --repeat --samplerate 200kHz | '$lindec' monitor - --input-format binary --samplerate 200kHz --ldf '$ldf'"
if wait_for "^0x20 DoorFL_Status .*checksum [0-9]+"; then
  first=$(frames)
  wait_frames -gt "$first" || fail "live: the counts do not grow"
  screen -e | grep "checksum [0-9]" | grep -q "$(printf '\033')\[[0-9;]*31m" || fail "live: the error is not red"

  t send-keys -t mon e
  wait_for "\[errors only\]" || fail "e: no errors-only mark"
  wait_without "^0x10 " || fail "e: a row without errors stays"
  screen | grep -q "^0x20 " || fail "e: the row with errors went"
  t send-keys -t mon e
  wait_for "^0x10 " || fail "e again: the other rows do not come back"

  t send-keys -t mon s
  wait_for "^ +[0-9]+\.[0-9]{6}  0x(10|20|21|30) " || fail "s: no frame list"
  screen | grep -q "^id  " && fail "s: the table's heads stay"
  t send-keys -t mon s
  wait_for "^id +name" || fail "s again: the table does not come back"

  t send-keys -t mon p
  if wait_for "PAUSED"; then
    # The paused screen once tmux has drawn all of it: two looks alike.
    held=$(screen)
    looks=0
    while sleep 0.2 && [ "$(screen)" != "$held" ] && [ $looks -lt 50 ]; do
      held=$(screen)
      looks=$((looks + 1))
    done
    sleep 1 # the only fixed wait: to see that nothing moves
    [ "$(screen)" = "$held" ] || fail "p: the screen moved while paused"
    paused=$(frames)
    t send-keys -t mon p
    wait_without "PAUSED" || fail "p again: still paused"
    wait_frames -gt "$paused" || fail "p again: the counts do not go on"
  else
    fail "p: not paused"
  fi

  before=$(frames)
  t send-keys -t mon c
  wait_frames -lt "$before" || fail "c: the counts were not cleared"

  # The view follows the terminal's size.
  wait_for "InteriorLight" || fail "resize: the signals are not shown at 160 columns"
  t resize-window -t mon -x 90 -y 30
  wait_without "InteriorLight" || fail "resize: the view did not narrow to 90 columns"
  t resize-window -t mon -x 220 -y 40
  wait_for "InteriorLight" || fail "resize: the view did not widen again"

  t send-keys -t mon C-c
  ended_with 130 "Ctrl-C"
else
  fail "live: no frames came"
fi

# At the pace of the bus: the sleep in the example takes its four seconds.
start "'$lindec' monitor '$example' --ldf '$ldf' --realtime"
wait_for "replaying at bus pace" || fail "realtime: not replaying"
wait_for "end of capture" || fail "realtime: the replay did not end"
screen | grep -Eq "wake-ups 1  sleeps 1" || fail "realtime: the events were not counted"
t send-keys -t mon q
ended_with 0 "realtime q"

# Two buses of one capture, one section each.
"$lindec" synth --bus-script "body=$steady" --bus-script "doors=$root/examples/body_cluster.lin" \
  -o "$work/two.vcd" 2>/dev/null || fail "two buses: synth failed"
start "'$lindec' monitor '$work/two.vcd' --bus 'body:$ldf' --bus 'doors:$ldf'"
if wait_for "end of capture"; then
  screen | grep -Eq "^bus (top\.)?body " || fail "two buses: no section for body"
  screen | grep -Eq "^bus (top\.)?doors " || fail "two buses: no section for doors"
  screen | grep -EA12 "^bus (top\.)?doors " | grep -q "^0x3C MasterReq" || fail "two buses: doors lacks its rows"
else
  fail "two buses: the capture did not come to its end"
fi
t send-keys -t mon q
ended_with 0 "two buses q"

# An LDF whose load complains: the view says so, and the messages follow it.
printf 'not an LDF;\n' >"$work/complaining.ldf"
start "'$lindec' monitor '$example' --ldf '$work/complaining.ldf'"
wait_for "the LDF's load complained 1 time\(s\): said on exit" || fail "LDF: no complaint shown"
t send-keys -t mon q
ended_with 0 "LDF q"
screen | grep -q "ERROR: expected 'GLOBAL'" || fail "LDF: its messages were not said"

# A usage error found once the capture is open comes before the view.
start "'$lindec' monitor '$example' --end-time 1"
wait_for "^EXIT=2\$" || fail "--end-time on a VCD: not exit 2"
screen | grep -q "end-time sets the end of a CSV export" || fail "--end-time on a VCD: no message"

# Errors end the view, restore the terminal and are said after it.
start "printf abc | '$lindec' monitor - --input-format binary --samplerate 1MHz --unitsize 2"
ended_with 2 "a broken stream"
screen | grep -q "^lindec monitor: standard input: 3 bytes are not whole samples" ||
  fail "a broken stream: no message"
start "'$lindec' monitor '$example' --plugin '$failing_plugin'"
ended_with 3 "a failing layer"
screen | grep -q "^lindec monitor: layer 1 answered" || fail "a failing layer: no message"

t kill-server 2>/dev/null
if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the monitor answered every key"
