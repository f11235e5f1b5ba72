#!/usr/bin/env bash
# What fuzzing costs: calls per second of plugin-host --fuzz on a method taking one string and
# returning an integer (the ledger checked after every call), beside the wall time of one
# supervised call (a --check with one call). Best of RUNS runs each.
# Usage: bench/fuzz.sh PLUGIN_HOST FUZZ_TARGET_PLUGIN [RUNS] [CALLS]
set -euo pipefail
host=$1 plugin=$2 runs=${3:-5} calls=${4:-1000000}

best_us() {  # best_us COMMAND...: the shortest wall time of RUNS runs, in microseconds
  local best=0 start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    local us=$(((end - start) / 1000))
    ((best == 0 || us < best)) && best=$us
  done
  echo "$best"
}

fuzz=$(best_us "$host" "$plugin" --fuzz --method ByteCount --runs "$calls")
one=$(best_us "$host" "$plugin" --check --call 'ByteCount("abc")')
printf '%-62s %12s\n' "what (best of $runs runs)" "figure"
printf '%-62s %12s\n' "--fuzz of ByteCount(text as string) as integer: calls/s" "$((calls * 1000000 / fuzz))"
printf '%-62s %12s\n' "  (its $calls calls, one process start included: ms)" "$((fuzz / 1000))"
printf '%-62s %12s\n' "one supervised call: --check --call 'ByteCount(\"abc\")' (ms)" "$(awk -v u="$one" 'BEGIN { printf "%.2f", u / 1000 }')"
