#!/usr/bin/env bash
# Instructions per call, counted by callgrind (deterministic, unlike wall time), each row with its
# target. "extra" is what a call costs over the same work without the library: the same trivial
# host entry called through a plain function pointer, or the same element access made in place.
# Usage: bench/callgrind_costs.sh BUILD_DIR
set -euo pipefail
build=$1
bench=$build/bench_call_cost

count() {  # count PROGRAM CASE N: instructions collected inside measured_CASE
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect="measured_$2" \
    --callgrind-out-file=/dev/null "$1" "$2" "$3" 2>&1 | awk '/Collected :/ {print $4}'
}
perCall() {  # perCall CASE N [PROGRAM]: the cost of one iteration, fixed costs cancelled out
  local small large program=${3:-$bench}
  small=$(count "$program" "$1" "$2"); large=$(count "$program" "$1" "$(( $2 * 2 ))")
  awk -v a="$small" -v b="$large" -v n="$2" 'BEGIN { printf "%.1f", (b - a) / n }'
}
extra() {  # extra CASE BASELINE: the difference of their costs per call
  awk -v w="$(perCall "$1" 1000)" -v d="$(perCall "$2" 1000)" 'BEGIN { printf "%+.1f", w - d }'
}
row() {  # row LABEL FIGURE TARGET: the target is "<= number"; ok when the figure meets it
  local verdict
  verdict=$(awk -v f="${2%%x}" -v t="${3%%x}" 'BEGIN { print (f + 0 <= t + 0) ? "ok" : "ABOVE TARGET" }')
  printf '%-56s %12s %10s   %s\n' "$1" "$2" "<= $3" "$verdict"
}
range() {  # range FIGURES...: "lowest to highest" of signed figures
  printf '%s\n' "$@" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END { print (lo == hi) ? lo : lo " to " hi }'
}
highest() { printf '%s\n' "$@" | sort -g | tail -1; }

printf '%-56s %12s %10s\n' "path (instructions per call, extra)" "measured" "target"
row "resolved pass-through wrapper (REALLockObject)" "$(extra wrapper_void direct_void)" "+3"
row "narrowing getter, low byte (REALGetPropValue)" "$(extra wrapper_getter direct_getter)" "+9"
row "Boolean setter (REALSetPropValue)" "$(extra wrapper_setter direct_setter)" "+10"

declare -a fallback=()
details=""
for overload in int64 uint64 int32 uint32 boolean single double string object; do
  e=$(extra "get_$overload" "raw_get_$overload"); fallback+=("$e"); details+=$(printf '    get %-8s %s' "$overload" "$e")$'\n'
done
for overload in int64 uint64 int32 uint32 double string object; do
  e=$(extra "set_$overload" "raw_set_$overload"); fallback+=("$e"); details+=$(printf '    set %-8s %s' "$overload" "$e")$'\n'
done
f=$(range "${fallback[@]}")
verdict=$(awk -v f="$(highest "${fallback[@]}")" 'BEGIN { print (f + 0 <= 15) ? "ok" : "ABOVE TARGET" }')
printf '%-56s %12s %10s   %s\n' "array read or write through the fallback, every overload" "$f" "<= +15" "$verdict"
printf '%s' "$details"
get=$(extra provider_get_double raw_get_double); set=$(extra provider_set_double raw_set_double)
verdict=$(awk -v f="$(highest "$get" "$set")" 'BEGIN { print (f + 0 <= 31) ? "ok" : "ABOVE TARGET" }')
printf '%-56s %12s %10s   %s\n' "array read / write through a host provider (double)" "$get / $set" "<= +31" "$verdict"

s=$(perCall plugin 20 "$build/bench_startup"); e=$(perCall empty 20 "$build/bench_startup")
row "start-up: dlopen + REALPluginMain (+ dlclose) / empty .so" \
  "$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.2fx", s / e }')" "1.35x"
row "FixConsoleFlags(REALclassDefinition*), per table entry" "$(perCall console_flags 1000)" "8"
