#!/usr/bin/env bash
# Instructions per call, counted by callgrind (deterministic, unlike wall time).
# Usage: bench/callgrind_costs.sh BUILD_DIR
set -euo pipefail
build=$1
bench=$build/bench_call_cost

count() {  # count PROGRAM CASE N: instructions collected inside measured_CASE for N iterations
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="measured_$2" \
    --callgrind-out-file=/dev/null "$1" "$2" "$3" 2>&1 | awk '/Collected :/ {print $4}'
}
perCall() {  # perCall CASE N [PROGRAM]: the cost of one iteration, fixed costs cancelled out
  local small large program=${3:-$bench}
  small=$(count "$program" "$1" "$2"); large=$(count "$program" "$1" "$(( $2 * 2 ))")
  awk -v a="$small" -v b="$large" -v n="$2" 'BEGIN { printf "%.1f", (b - a) / n }'
}

printf '%-44s %10s %10s %10s\n' "resolved wrapper, per call" "wrapper" "direct" "extra"
row() {
  local w d
  w=$(perCall "$2" 1000); d=$(perCall "$3" 1000)
  printf '%-44s %10s %10s %10s\n' "$1" "$w" "$d" "$(awk -v w="$w" -v d="$d" 'BEGIN { printf "%+.1f", w - d }')"
}
row "void lifetime wrapper (REALLockObject)" wrapper_void direct_void
row "property getter, low byte (REALGetPropValue)" wrapper_getter direct_getter
row "Boolean setter (REALSetPropValue)" wrapper_setter direct_setter
row "array read, fallback (REALGetArrayValue)" fallback_read raw_read
row "array read, host provider (REALGetArrayValue)" provider_read raw_read

s=$(perCall plugin 20 "$build/bench_startup"); e=$(perCall empty 20 "$build/bench_startup")
printf '\n%-44s %10s %10s %10s\n' "start-up, per load" "plug-in" "empty .so" "ratio"
printf '%-44s %10s %10s %10s\n' "dlopen + REALPluginMain (+ dlclose)" "$s" "$e" "$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.2f", s / e }')"
