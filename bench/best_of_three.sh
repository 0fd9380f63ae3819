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
