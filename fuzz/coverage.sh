#!/usr/bin/env bash
# Line and branch coverage of what each fuzz target's corpus reaches, from
# a clang source-coverage build of the replay drivers (no sanitizers).
# Usage: fuzz/coverage.sh CORPUS_ROOT [BUILD_DIR]
# CORPUS_ROOT holds TARGET-corpus folders (fuzz/run.sh's findings folder),
# or TARGET/TARGET-corpus ones (one FUZZ_WORK folder per target).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpora=$(cd "$1" && pwd)
build=${2:-$root/build/fuzz-coverage}
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DLINDEC_BUILD_BENCH=OFF >/dev/null
targets=(ldf_load layer1 layers23 capture_readers infer_analysis report_page)
cmake --build "$build" --target "${targets[@]/#/replay_}" >/dev/null
for target in "${targets[@]}"; do
  dir=$corpora/$target-corpus
  [ -d "$dir" ] || dir=$corpora/$target/$target-corpus  # one findings folder per target
  [ -d "$dir" ] || { echo "no corpus for $target"; continue; }
  rm -f "$build/$target.profraw"
  LLVM_PROFILE_FILE="$build/$target.profraw" "$build/fuzz/replay_$target" "$dir" >/dev/null 2>&1 || true
  llvm-profdata merge -sparse "$build/$target.profraw" -o "$build/$target.profdata"
  echo "== $target ($(find "$dir" -type f | wc -l) inputs)"
  case $target in
    ldf_load) sources=("$root"/src/ldf) ;;
    layer1) sources=("$root"/src/phy) ;;
    layers23) sources=("$root"/src/frame "$root"/src/signal) ;;
    capture_readers) sources=("$root"/capture) ;;
    infer_analysis) sources=("$root"/infer "$root"/analysis) ;;
    report_page) sources=("$root"/report) ;;
  esac
  llvm-cov report "$build/fuzz/replay_$target" -instr-profile="$build/$target.profdata" \
    "${sources[@]}" | tail -n 1 | awk '{printf "  lines %s of %s (%s), branches %s of %s (%s)\n", $8-$9, $8, $10, $11-$12, $11, $13}'
done
