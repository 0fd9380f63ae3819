# Sourced by the comparison scripts.
# best COMMAND...: "SECONDS PEAK_KB" of a command, its stdout discarded; the
# best of three runs.
best() {
  local best_s="" best_kb=""
  for _ in 1 2 3; do
    read -r s kb < <(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
      best_s=$s best_kb=$kb
    fi
  done
  echo "$best_s $best_kb"
}

# best_with_cpu COMMAND...: "SECONDS PEAK_KB CPU_SECONDS" of the fastest of
# three runs, its CPU time (user + system) telling the work done when the
# machine is shared and the wall time says more about the other load.
best_with_cpu() {
  local best_s="" best_kb="" best_cpu=""
  for _ in 1 2 3; do
    read -r s kb user sys < <(/usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
      best_s=$s best_kb=$kb best_cpu=$(awk -v u="$user" -v y="$sys" 'BEGIN { print u + y }')
    fi
  done
  echo "$best_s $best_kb $best_cpu"
}
