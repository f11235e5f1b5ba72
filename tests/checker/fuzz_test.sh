#!/usr/bin/env bash
# plugin-host --fuzz: on plug-ins that behave it finds nothing; on each planted fault it stops,
# shrinks the call and prints one fault line and a --call line that, given to --check, shows the
# same fault; the same seed gives the same run; the fixture's fuzz() fails a test likewise.
# Usage: fuzz_test.sh PLUGIN_HOST SUPERVISION_PROBE TEST_PLUGINS_DIR
set -u
host=$1 probe=$2 plugins=$3
# A sanitized checker leaves a division's SIGFPE to end the plug-in's process, as it does unsanitized.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_sigfpe=0
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }
limit=(--time-limit 0.5)

run "$host" "$plugins/fuzz_target.so" --fuzz --runs 3000 "${limit[@]}"
[ $rc -eq 0 ] && grep -qx 'fuzz: 15000 calls, no fault' <<<"$out" || failed "fuzz of the plug-in that behaves (exit $rc)" "$out"
run "$host" "$plugins/Greeter.so" --fuzz --method Greet --method Add --runs 3000
[ $rc -eq 0 ] && grep -qx 'fuzz: 6000 calls, no fault' <<<"$out" || failed "fuzz of Greeter's Greet and Add (exit $rc)" "$out"

# build|the fault line|the shrunk call, patterns; the fault line names the innermost frame of the
# plug-in's (its line, and whether an inlined function is named, as the compiler placed them), and
# the frames below it may follow
nil='near address 0: a nil pointer or a small number used as one'
below='(, from [^,]+)*'
cases=(
  "crash_on_nil|fault: the plug-in crashed in ByteCount: SIGSEGV \(Segmentation fault\), a read of 0xc, $nil, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)$below|ByteCount\(nil\)"
  "crash_on_lowest|fault: the plug-in crashed in Halve: SIGSEGV \(Segmentation fault\), a write to 0x10, $nil, at fuzz_target\.cpp:13 in \(anonymous namespace\)::[a-zA-Z]+\((int)?\)$below|Halve\(-2147483648\)"
  "leak_on_one_byte|fault: after ByteCount: String#[0-9]+ \"a\" still has 1 reference\(s\) outside the host, taken at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)|ByteCount\(\"a\"\)"
  "hang_on_negative|fault: the plug-in did not finish Halve within 0\.5 s, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::Halve\(int\)$below|Halve\(-1\)"
  "overflow_on_long|fault: the plug-in crashed in ByteCount: SIGSEGV \(Segmentation fault\), a write to 0x[0-9a-f]+, past the end of the stack: a stack overflow, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::deep\(int\)( \[clone [^]]*\])?$below|ByteCount\(\"x+\"\)"
  "divide_by_double|fault: the plug-in crashed in PerMille: SIGFPE \(Floating point exception\), at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::PerMille\(double\)$below|PerMille\(0\)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r build line call <<<"$c"
  plugin=$plugins/fuzz_target_$build.so
  out=$("$host" "$plugin" --fuzz --runs 2000 "${limit[@]}" 2>/dev/null); rc=$?
  fault=$(grep '^fault: ' <<<"$out")
  if [ $rc -ne 1 ] || [ "$(grep -c '^fault: ' <<<"$out")" -ne 1 ] || ! grep -Eqx -- "$line" <<<"$fault" ||
     ! grep -Eqx -- "reproduce: --call '$call'" <<<"$out"; then
    failed "fuzz of $build (exit $rc), wanted /$line/ and reproduce: --call '$call'" "$out"
    continue
  fi
  # Shrunk: far below the megabyte it may have begun with.
  line=$(grep '^reproduce: ' <<<"$out")
  [ ${#line} -lt 65536 ] || failed "the reproduce line of $build is not shrunk (${#line} characters)" "$line"
  # The printed line, given to --check, shows the same fault.
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${limit[@]}" "${reproduce[@]}" 2>/dev/null); rc=$?
  # (An address on the stack differs from run to run, and so does the line in a function whose
  # frames overflowed the stack, and what lies on the stack below it.)
  masked() { sed -E 's/0x[0-9a-f]+/ADDRESS/g; s/\.cpp:[0-9]+/.cpp:LINE/g; s/, from .*$//'; }
  [ $rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
    failed "--check of the reproduce line of $build (exit $rc), wanted '$fault'" "$check"
done

# The calls counted are those made, the failing one the last: the leak is the third call's (its
# string edge values are nil, "" and then one byte).
out=$("$host" "$plugins/fuzz_target_leak_on_one_byte.so" --fuzz --runs 2000 2>/dev/null)
grep -qx 'fuzz: 3 calls, a fault' <<<"$out" || failed "the count of calls of a run whose third call leaks" "$out"

# A fault that only the calls before it bring out: the line made alone finds nothing under --check,
# so the tool says so, and the line it gives instead, run as it is, shows the fault.
plugin=$plugins/fuzz_target_crash_on_third_call.so
out=$("$host" "$plugin" --fuzz --method Halve --runs 100 2>/dev/null); rc=$?
fault=$(grep '^fault: ' <<<"$out")
line=$(grep '^reproduce: ' <<<"$out")
eval "reproduce=(${line#reproduce: })"
again=$("$host" "$plugin" "${reproduce[@]}" 2>/dev/null); again_rc=$?
[ $rc -eq 1 ] && grep -Eqx "fault: the plug-in crashed in Halve: SIGSEGV \(Segmentation fault\), a write to 0x10, $nil, at fuzz_target\.cpp:13 in \(anonymous namespace\)::[a-zA-Z]+\((int)?\)$below" <<<"$fault" &&
  grep -qx "note: --check --call 'Halve(.*)' alone finds no fault; the run that does:" <<<"$out" &&
  grep -qx 'note: call 2 failed only after the calls before it; alone it does not' <<<"$out" &&
  grep -qx 'fuzz: 3 calls, a fault' <<<"$out" &&
  [ "${reproduce[*]}" = '--fuzz --seed 1 --runs 100 --method Halve' ] && [ $again_rc -eq 1 ] &&
  grep -qxF -- "$fault" <<<"$again" ||
  failed "a fault on the third call (exit $rc; its reproduce line exits $again_rc)" "$out
--- the reproduce line run:
$again"

# A --set value with a quote in it comes back, through the shell, as the word it was.
out=$("$host" "$plugins/fuzz_target_crash_on_nil.so" --fuzz --runs 50 --set "Note=it's" 2>/dev/null)
line=$(grep '^reproduce: ' <<<"$out")
eval "reproduce=(${line#reproduce: })"
[ "${reproduce[*]}" = "--set Note=it's --call ByteCount(nil)" ] || failed "the reproduce line of a --set with a quote" "$line"

# The same seed gives the same run; the run's first line names the seed.
first=$("$host" "$plugins/fuzz_target_leak_on_one_byte.so" --fuzz --seed 99 --runs 500 2>&1)
second=$("$host" "$plugins/fuzz_target_leak_on_one_byte.so" --fuzz --seed 99 --runs 500 2>&1)
[ "$first" = "$second" ] && grep -q 'seed 99$' <<<"$first" || failed "two runs with seed 99 differ" "$first
---
$second"

# The fixture's fuzz(): a test fails with the finding and its failing call; on one that behaves it passes.
run env HOSTILE_PLUGIN=$plugins/fuzz_target_crash_on_nil.so FUZZ_METHOD=ByteCount "$probe" --gtest_filter='HostilePlugin.FuzzesAMethod'
[ $rc -eq 1 ] && grep -Eq "then fault: the plug-in crashed in ByteCount: SIGSEGV \(Segmentation fault\), a read of 0xc, $nil, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)$below\$" <<<"$out" &&
  grep -qx "failing call: ByteCount(nil)" <<<"$out" && grep -q '^\[  FAILED  \] HostilePlugin.FuzzesAMethod' <<<"$out" ||
  failed "the fixture's fuzz() on a crash on nil (exit $rc)" "$out"
run env HOSTILE_PLUGIN=$plugins/fuzz_target.so FUZZ_METHOD=Describe "$probe" --gtest_filter='HostilePlugin.FuzzesAMethod'
[ $rc -eq 0 ] || failed "the fixture's fuzz() on a method that behaves (exit $rc)" "$out"

finish "fuzz tests: all passed" "fuzz tests: $failures failed"
