#!/usr/bin/env bash
# plugin-host on text in other encodings (tests/plugins/encodings.cpp): one check passes strings
# in each encoding and shows each result with its label, in a form that, passed back, reads as the
# same string; a fuzz run finds nothing; a fault only a Windows-1252 text reaches is found, shrunk
# to one character, and its reproduce line shows the same fault under --check.
# Usage: encodings_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }

# call|the result line it shows
cases=(
  'Characters(utf16"Ω≈")|result as integer: 2'
  'Characters(utf32"a😀")|result as integer: 2'
  'Characters(windows1252"café")|result as integer: 4'
  'Characters(windows1252 bytes"\x81")|result as integer: -1'
  'Characters(macroman"é")|result as integer: 1'
  'Characters(ascii"abc")|result as integer: 3'
  'Characters(utf16 bytes"\x00\xD8")|result as integer: 1'
  'InUTF16("Ω≈")|result as string: utf16"Ω≈"'
  'InUTF16(windows1252"€")|result as string: utf16"€"'
  'InUTF16(utf16 bytes"\x00\xD8")|result as string: utf16 bytes"\x00\xD8"'
  'InUTF16(nil)|result as string: nil'
)
calls=()
for c in "${cases[@]}"; do calls+=(--call "${c%%|*}"); done
run "$host" "$plugins/Encodings.so" --check "${calls[@]}"
[ $rc -eq 0 ] && has '^check: clean$' || failed "one check of every encoding (exit $rc)" "$out"
for c in "${cases[@]}"; do
  grep -qxF -- "${c#*|}" <<<"$out" || failed "${c%%|*} shows '${c#*|}'" "$(grep '^result' <<<"$out")"
done
# What a result shows reads back as the same string: its characters counted as UTF-16.
run "$host" "$plugins/Encodings.so" --check --call 'Characters(utf16"€")'
grep -qxF 'result as integer: 1' <<<"$out" || failed "a shown UTF-16 result, passed back" "$out"

# Text an encoding cannot write is a fault of the check's, which says how to write its bytes.
run "$host" "$plugins/Encodings.so" --check --call 'Characters(ascii"é")' --call 'Characters(klingon"x")'
[ $rc -eq 1 ] && has '^check: 2 fault\(s\)$' &&
  has 'argument 1 of Characters \(text as string\): ascii"é" is not UTF-8 text that ascii can write \(its bytes as they are: ascii bytes"\.\.\."\)' &&
  has 'argument 1 of Characters \(text as string\): klingon"x" is not a string' ||
  failed "calls with text that is no string in a named encoding (exit $rc)" "$out"

run "$host" "$plugins/Encodings.so" --fuzz --runs 2000 --time-limit 2
[ $rc -eq 0 ] && grep -qx 'fuzz: 4000 calls, no fault' <<<"$out" || failed "fuzz of every encoding method (exit $rc)" "$out"

plugin=$plugins/encodings_windows_1252_leak.so
out=$("$host" "$plugin" --fuzz --runs 2000 --time-limit 2 2>/dev/null); rc=$?
fault=$(grep '^fault: ' <<<"$out")
line=$(grep '^reproduce: ' <<<"$out")
if [ $rc -ne 1 ] ||
   ! grep -Eqx 'fault: after Characters: String#[0-9]+ "é" still has 1 reference\(s\) outside the host, taken at .*, from encodings\.cpp:[0-9]+ in \(anonymous namespace\)::Characters\(REALobjectStruct\*, REALstringStruct\*\)' <<<"$fault" ||
   [ "$line" != "reproduce: --call 'Characters(windows1252\"é\")'" ]; then
  failed "fuzz of a fault only Windows-1252 text reaches (exit $rc)" "$out"
else
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); rc=$?
  masked() { sed -E 's/#[0-9]+/#N/g'; }
  [ $rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
    failed "--check of the reproduce line of the Windows-1252 fault (exit $rc), wanted '$fault'" "$check"
fi

finish "encodings: all cases passed" "encodings: $failures failed"
