#!/usr/bin/env bash
# plugin-host on a method on an array of each element type (tests/plugins/arrays.cpp): one check
# calls them all with array literals and shows each result, an array as it reads back; a fuzz run
# of them finds nothing; one that reads an index past the end is found, shrunk, and its reproduce
# line shows the same fault under --check.
# Usage: arrays_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }

# call|the result line it shows
cases=(
  'Total([1, -9223372036854775808, 9223372036854775807])|result as int64: 0'
  'Sum([1, 2, 3])|result as integer: 6'
  'Sum([])|result as integer: 0'
  'Sum(nil)|result as integer: 0'
  'CountTrue([true, false, true])|result as integer: 2'
  'Largest([1.5, -2, 3.25])|result as single: 3.25'
  'Mean([1.5, 2])|result as double: 1.75'
  'TotalLength(["ab", nil, "c\x00d", "say ""hi"""])|result as integer: 13'
  'NilCount([nil, nil])|result as integer: 2'
  'Halves([3, -1, 0.25])|result as double(): [1.5, -0.5, 0.125] (the host'"'"'s now)'
  'Halves([])|result as double(): [] (the host'"'"'s now)'
  'Halves(nil)|result as double(): nil'
)
calls=()
for c in "${cases[@]}"; do calls+=(--call "${c%%|*}"); done
run "$host" "$plugins/Arrays.so" --check "${calls[@]}"
[ $rc -eq 0 ] && has '^check: clean$' || failed "one check of every array method (exit $rc)" "$out"
for c in "${cases[@]}"; do
  grep -qxF -- "${c#*|}" <<<"$out" || failed "${c%%|*} shows '${c#*|}'" "$(grep '^result' <<<"$out")"
done
# What a result shows reads back as the same array.
run "$host" "$plugins/Arrays.so" --check --call 'Halves([1.5, -0.5, 0.125])'
grep -qxF 'result as double(): [0.75, -0.25, 0.0625] (the host'"'"'s now)' <<<"$out" ||
  failed "a shown array, passed back, halves again" "$out"

# An argument that is no array, or an array of the wrong elements, is a fault of the check's.
run "$host" "$plugins/Arrays.so" --check --call 'Sum(1)' --call 'Sum(["a"])' --call 'Sum([1, 2)'
[ $rc -eq 1 ] && has '^check: 3 fault\(s\)$' &&
  has 'argument 1 of Sum \(values\(\) as integer\): 1 is not an array' &&
  has 'argument 1 of Sum \(values\(\) as integer\): element 1 of \["a"\]: .* is not an integer' ||
  failed "calls with arguments that are no arrays of integers (exit $rc)" "$out"

# A result that is no array of the declared elements is refused, not read as them.
run "$host" "$plugins/arrays_result_of_integers.so" --check --call 'Halves([3])'
[ $rc -eq 1 ] && has '^fault: .*Array#[0-9]+ is no host array of doubles' && ! has '^result as double\(\)' ||
  failed "a method that returns integers where it declares doubles (exit $rc)" "$out"

run "$host" "$plugins/Arrays.so" --fuzz --runs 2000 --time-limit 2
[ $rc -eq 0 ] && grep -qx 'fuzz: 16000 calls, no fault' <<<"$out" || failed "fuzz of every array method (exit $rc)" "$out"

plugin=$plugins/arrays_index_past_end.so
out=$("$host" "$plugin" --fuzz --runs 2000 --time-limit 2 2>/dev/null); rc=$?
fault=$(grep '^fault: ' <<<"$out")
line=$(grep '^reproduce: ' <<<"$out")
if [ $rc -ne 1 ] ||
   ! grep -Eqx 'fault: after Mean: get procedure was given index 0, outside Array#[0-9]+ \(0 elements\), at .*, from arrays\.cpp:[0-9]+ in \(anonymous namespace\)::Mean\(REALobjectStruct\*, rb::Array<double>\*\)' <<<"$fault" ||
   [ "$line" != "reproduce: --call 'Mean([])'" ]; then
  failed "fuzz of a read past the end (exit $rc)" "$out"
else
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); rc=$?
  masked() { sed -E 's/#[0-9]+/#N/g'; }
  [ $rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
    failed "--check of the reproduce line of the read past the end (exit $rc), wanted '$fault'" "$check"
fi

finish "arrays: all cases passed" "arrays: $failures failed"
