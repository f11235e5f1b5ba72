#!/usr/bin/env bash
# plugin-host --replay FILE --method NAME: a saved fuzz input, decoded as the fuzzers decode it,
# is printed as a --call and made under --check; a command line it cannot honour is refused.
# Usage: replay_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }
input=$(mktemp)
trap 'rm -f "$input"' EXIT

# plug-in|method|input (printf)|exit|a line of the output, a pattern|the call
cases=(
  'fuzz_target_crash_on_lowest|Halve|\x03|1|fault: the plug-in crashed in Halve: SIGSEGV \(Segmentation fault\), a write to 0x10, near address 0: a nil pointer or a small number used as one, at fuzz_target\.cpp:13 in \(anonymous namespace\)::[a-zA-Z]+\((int)?\)(, from [^,]+)*|Halve(-2147483648)'
  'fuzz_target_leak_on_one_byte|ByteCount|\xff\x01a|1|fault: after ByteCount: String#[0-9]+ "a" still has 1 reference\(s\) outside the host, taken at (.*, from )?fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)|ByteCount("a")'
  'fuzz_target|Describe|\xff\x02hi\xff\xfe\xff\xff\xff\xff\0\0\0\0\0\0\x04\x40\0\xff\0\0\0\x01\x02\xff\x01\0\xc0\xff|0|check: clean|Describe("hi", -2, 2.5, true, &h01000000, -1, -nan)'
  'fuzz_target|Halve||0|result as integer: 0|Halve(0)'
)
# A method of an extension of Graphics is made, and written, on a new object of its class.
printf '' >"$input"
run "$host" "$plugins/Sketch.so" --replay "$input" --method Underline
[ $rc -eq 0 ] && has "^reproduce: --call 'Graphics\.Underline\(nil, 0, 0\)'\$" &&
  has '^calling Graphics\.Underline\(nil, 0, 0\) on a new Graphics object:$' ||
  failed "--replay of an extension's method names its class (exit $rc)" "$out"

for c in "${cases[@]}"; do
  IFS='|' read -r plugin method bytes status line call <<<"$c"
  printf "$bytes" >"$input"
  run "$host" "$plugins/$plugin.so" --replay "$input" --method "$method"
  [ $rc -eq "$status" ] && grep -Eqx -- "$line" <<<"$out" && grep -qxF -- "reproduce: --call '$call'" <<<"$out" &&
    grep -qxF -- "calling $call (a global method):" <<<"$out" ||
    failed "--replay of $plugin $method (exit $rc), wanted /$line/ and $call" "$out"
done

# refused: options|what the one line says
refusals=(
  "--replay $input|needs the method the file was made for"
  "--replay $input --method Halve --method Check|needs the method the file was made for"
  "--replay $input --method Halve --call Halve(1)|goes without --fuzz, --call and --calls-from"
  "--replay /nonexistent/input --method Halve|--replay /nonexistent/input: "
  "--replay $input --method Nowhere|--method Nowhere: the plug-in registered no method Nowhere"
)
for r in "${refusals[@]}"; do
  IFS='|' read -r options message <<<"$r"
  run "$host" "$plugins/fuzz_target.so" $options
  [ $rc -eq 2 ] && grep -qF -- "$message" <<<"$out" || failed "plugin-host $options (exit $rc), wanted '$message'" "$out"
done

finish "replay tests: all passed" "replay tests: $failures failed"
