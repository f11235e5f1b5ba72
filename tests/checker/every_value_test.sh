#!/usr/bin/env bash
# plugin-host on one plug-in with a method for every kind of value (tests/plugins/every_value.cpp):
# one check calls them all, each with a value of its kind, and a fuzz run of each method of the
# build with their planted faults finds the fault behind it (an element read one past an array's
# end, a copy of a Windows-1252 text never given back, a crash behind a marked block, one behind a
# Graphics call) and prints a reproduce line that --check shows the same fault with.
# Usage: every_value_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-300; }

# call|its result line, as the check prints it
calls=(
  'Total([1099511627776, -1])|result as int64: 1099511627775'
  'Sum([2, -5])|result as integer: -3'
  'CountTrue([true, false, true])|result as integer: 2'
  'Largest([1.5, -2])|result as single: 1.5'
  'Mean([1.5, 2])|result as double: 1.75'
  'TotalLength(["ab", nil, "c"])|result as integer: 3'
  'NilCount([nil, nil])|result as integer: 2'
  'Halves([1, 3])|result as double(): [0.5, 1.5] (the host'"'"'s now)'
  'Encodings.Characters(windows1252"café")|result as integer: 4'
  'Encodings.Characters(utf16"café")|result as integer: 4'
  'Encodings.InUTF16("Ω")|result as string: utf16"Ω"'
  'Blocks.Checksum(MemoryBlock("\x00ab"))|result as integer: 195'
  'Blocks.Reversed(MemoryBlock("ab\xFF"))|result as MemoryBlock: MemoryBlock("\xFFba"), 3 bytes (the host'"'"'s now)'
  'Sketch.Frame(new, 5)|result as integer: 4'
  'Graphics.Underline("Hi", 3, 4)|  RuntimeGraphicsDrawString(Graphics#'
)
arguments=()
for c in "${calls[@]}"; do arguments+=(--call "${c%%|*}"); done
run "$host" "$plugins/EveryValue.so" --check "${arguments[@]}"
[ $rc -eq 0 ] && has '^check: clean$' || failed "one check of every kind of value (exit $rc)" "$out"
for c in "${calls[@]}"; do
  # The lines of each call: from its "calling" line to the next call's.
  lines=$(CALL="${c%%|*}" awk 'index($0, "calling ") == 1 { mine = index($0, "calling " ENVIRON["CALL"] " on ") == 1; next } mine' <<<"$out")
  WANTED="${c#*|}" awk 'index($0, ENVIRON["WANTED"]) == 1 { found = 1 } END { exit !found }' <<<"$lines" ||
    failed "the result of ${c%%|*}: wanted '${c#*|}'" "$lines"
done

# What is no value of its parameter is refused, each with its own reason, and what is one with
# spaces inside its parentheses is taken.
# call|the line it gives
refusals=(
  'Sketch.Frame(MemoryBlock("ab"), 1)|fault: argument 1 of Frame (g as Graphics): cannot pass a MemoryBlock'"'"'s bytes as Graphics'
  'Sketch.Frame(5, 1)|fault: argument 1 of Frame (g as Graphics): 5 is not an object (only nil can be written)'
  'Blocks.Checksum(MemoryBlock(nil))|fault: argument 1 of Checksum (block as MemoryBlock): MemoryBlock(nil) is not a MemoryBlock (write its bytes as a string: MemoryBlock("\x00ab"), or new, or nil)'
  'Blocks.Checksum(MemoryBlock( "ab" ))|result as integer: 195'
)
for c in "${refusals[@]}"; do
  run "$host" "$plugins/EveryValue.so" --check --call "${c%%|*}"
  grep -qxF -- "${c#*|}" <<<"$out" && ! has 'Frame\(' || failed "${c%%|*}: wanted '${c#*|}' (exit $rc)" "$out"
done

# method|the fault line, as a pattern|the reproduce line
faults=(
  "Mean|fault: after Mean: get procedure was given index 0, outside Array#[0-9]+ \(0 elements\), at .* from arrays\.cpp:[0-9]+ in .*Mean.*|reproduce: --call 'Mean([])'"
  "Characters|fault: after Characters: String#[0-9]+ \"é\" still has 1 reference\(s\) outside the host, taken at .*encodings\.cpp:[0-9]+ in .*Characters.*|reproduce: --call 'Characters(windows1252\"é\")'"
  "Checksum|fault: the plug-in crashed in Checksum: SIGSEGV \(Segmentation fault\), .* at blocks\.cpp:[0-9]+ in .*Checksum.*|reproduce: --call 'Checksum(MemoryBlock(\"\\xFFa\"))'"
  "Underline|fault: the plug-in crashed in Underline: SIGSEGV \(Segmentation fault\), .* at sketch\.cpp:[0-9]+ in .*Underline.*|reproduce: --call 'Graphics.Underline(\"\", 0, -1)'"
)
plugin=$plugins/every_value_faults.so
for f in "${faults[@]}"; do
  IFS='|' read -r method pattern wanted <<<"$f"
  out=$("$host" "$plugin" --fuzz --method "$method" --runs 3000 --time-limit 2 2>/dev/null); rc=$?
  fault=$(grep '^fault: ' <<<"$out") line=$(grep '^reproduce: ' <<<"$out")
  if [ $rc -ne 1 ] || ! grep -Eqx -- "$pattern" <<<"$fault" || [ "$line" != "$wanted" ]; then
    failed "fuzz of $method finds its planted fault (exit $rc), wanted '$pattern' and $wanted" "$out"
    continue
  fi
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); rc=$?
  [ $rc -eq 1 ] && grep -qxF -- "$fault" <<<"$check" ||
    failed "--check of the reproduce line of $method (exit $rc), wanted '$fault'" "$check"
done

finish "every value: all cases passed" "every value: $failures failed"
