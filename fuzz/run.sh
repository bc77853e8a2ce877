#!/usr/bin/env bash
# Builds every fuzz target and runs each for SECONDS (default 60), at most
# JOBS (default 4) at a time. New inputs go to fuzz/build/corpus/<target>,
# crashes to fuzz/build/findings/<target>; the seeds in fuzz/corpus stay as
# they are. Extra libFuzzer flags can be given in FUZZ_FLAGS.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build"
seconds="${1:-60}"
shift || true
jobs="${JOBS:-4}"

CXX="${CXX:-clang++}" cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/*/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

run_one() {
  local t="$1"
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  local dict=()
  [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
  "$build/$t" "$build/corpus/$t" "$here/corpus/$t" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$build/findings/$t/" -print_final_stats=1 ${FUZZ_FLAGS:-} \
    >"$build/logs/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    sleep 1
  done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for k in "${!pids[@]}"; do
  if wait "${pids[$k]}"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  stats=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$build/logs/${names[$k]}.log" | tail -1 || true)
  echo "${names[$k]}: $result  $stats"
done
exit $status
