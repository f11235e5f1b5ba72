#!/usr/bin/env bash
# What supervision costs an author: the wall time of a --check of the example with a call of each
# method, of one fixture test run alone, and of the example's whole test binary (every test in
# one process). Median of RUNS runs each, in milliseconds.
# Usage: bench/supervision.sh PLUGIN_HOST EXAMPLE_PLUGIN EXAMPLE_TESTS [RUNS]
set -euo pipefail
host=$1 plugin=$2 tests=$3 runs=${4:-41}

median_ms() {  # median_ms COMMAND...: runs it RUNS times, prints the median wall time
  local times=() start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

first=$("$tests" --gtest_list_tests | awk '/^[^ ]/ {group=$1} /^  / {print group $1; exit}')
count=$("$tests" --gtest_list_tests | grep -c '^  ')
printf '%-58s %10s\n' "what (median of $runs runs)" "ms"
printf '%-58s %10s\n' "plugin-host --check of the example, a call of each method" \
  "$(median_ms "$host" --check "$plugin" --call 'Label("Oslo")' --call 'Fahrenheit(100)' --call 'Repeat("ab", 2)' --call 'Scale()')"
printf '%-58s %10s\n' "one fixture test ($first)" "$(median_ms "$tests" --gtest_filter="$first")"
printf '%-58s %10s\n' "the example's $count tests in one process" "$(median_ms "$tests")"
