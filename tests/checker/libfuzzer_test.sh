#!/usr/bin/env bash
# The coverage-guided fuzzers of rb_add_plugin_fuzzer (clang): each, on a planted fault, saves a
# crash file within its time; plugin-host --replay of that file shows the fault as plugin-host
# words it, and the same call as the fuzzer printed when the kit saw the fault itself.
# Usage: libfuzzer_test.sh PLUGIN_HOST BUILD_DIR
set -u
host=$1 dir=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { tail -c 2000; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=symbolize=0

# The fuzzer's own line and the replay's of a crash of Halve on its lowest argument.
halve_crash_lines='==[0-9]+==ERROR: AddressSanitizer: SEGV on unknown address.*|fault: the plug-in crashed in Halve: SIGSEGV \(Segmentation fault\), a write to 0x10, near address 0: a nil pointer or a small number used as one, at fuzz_target\.cpp:13 in \(anonymous namespace\)::[a-zA-Z]+\((int)?\)(, from [^,]+)*'
# A start-up with notes alone (fuzz_halve_noted's) is no reason to refuse: its fuzzer runs as well.
# fuzzer|plug-in|method|the fuzzer's own line, a pattern|the replay's fault line, a pattern
cases=(
  "fuzz_halve|fuzz_target_crash_on_lowest|Halve|$halve_crash_lines"
  "fuzz_halve_noted|fuzz_target_crash_on_lowest_noted|Halve|$halve_crash_lines"
  "fuzz_byte_count|fuzz_target_leak_on_one_byte|ByteCount|fault: after ByteCount: String#[0-9]+ \"a\" still has 1 reference\(s\) outside the host, taken at (.*, from )?fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)|fault: after ByteCount: String#[0-9]+ \"a\" still has 1 reference\(s\) outside the host, taken at (.*, from )?fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r fuzzer plugin method own line <<<"$c"
  mkdir -p "$work/$fuzzer"
  run timeout 60 "$dir/$fuzzer" -seed=1 -max_total_time=20 -artifact_prefix="$work/$fuzzer/"
  crash=$(ls "$work/$fuzzer"/crash-* 2>/dev/null | head -1)
  if [ $rc -eq 0 ] || [ -z "$crash" ] || ! grep -Eqx -- "$own" <<<"$out"; then
    failed "$fuzzer found no crash (exit $rc), wanted /$own/" "$out"
    continue
  fi
  replay=$("$host" "$dir/$plugin.so" --replay "$crash" --method "$method" 2>&1); rc=$?
  [ $rc -eq 1 ] && grep -Eqx -- "$line" <<<"$replay" && grep -q "^reproduce: --call '$method(" <<<"$replay" ||
    failed "--replay of $fuzzer's crash file (exit $rc), wanted /$line/" "$replay"
  # Where the fuzzer printed the call itself, the replay's --call is the same call.
  said=$(sed -n 's/^failing call: //p' <<<"$out")
  line=$(grep '^reproduce: ' <<<"$replay")
  eval "replayed=(${line#reproduce: })"
  [ -z "$said" ] || [ "${replayed[*]}" = "--call $said" ] || failed "$fuzzer said '$said'; the replay did not" "$replay"
done

finish "libFuzzer tests: all passed" "libFuzzer tests: $failures failed"
