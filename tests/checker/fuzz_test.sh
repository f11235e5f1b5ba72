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
# A case too long for one line is written to the working directory: this test's own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

# A fault as a check shows it again: an address on the stack differs from run to run, and so does
# the line in a function whose frames overflowed the stack, and what lies on the stack below it.
masked() { sed -E 's/0x[0-9a-f]+/ADDRESS/g; s/\.cpp:[0-9]+/.cpp:LINE/g; s/, from .*$//'; }

# the calls a reproduce line names: its --call words, or the lines of its --calls-from file
calls_of() {
  local words
  eval "words=(${1#reproduce: })"
  if [ "${words[0]}" = --calls-from ]; then cat -- "${words[1]}"; else printf '%s\n' "${words[@]}" | grep -vx -- --call; fi
}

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
  "leak_on_one_byte|fault: after ByteCount: String#[0-9]+ \"a\" still has 1 reference\(s\) outside the host, taken at (.*, from )?fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::ByteCount\(REALstringStruct\*\)|ByteCount\(\"a\"\)"
  "hang_on_negative|fault: the plug-in did not finish Halve within 0\.5 s, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::Halve\(int\)$below|Halve\(-1\)"
  "overflow_on_long|fault: the plug-in crashed in ByteCount: SIGSEGV \(Segmentation fault\), a write to 0x[0-9a-f]+, past the end of the stack: a stack overflow, at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::deep\(int\)( \[clone [^]]*\])?$below|ByteCount\(\"x+\"\)"
  "divide_by_double|fault: the plug-in crashed in PerMille: SIGFPE \(Floating point exception\), at fuzz_target\.cpp:[0-9]+ in \(anonymous namespace\)::PerMille\(double\)$below|PerMille\(0\)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r build line call <<<"$c"
  plugin=$plugins/fuzz_target_$build.so
  out=$("$host" "$plugin" --fuzz --runs 2000 "${limit[@]}" 2>/dev/null); rc=$?
  fault=$(grep '^fault: ' <<<"$out")
  shown=$(grep '^reproduce: ' <<<"$out")
  if [ $rc -ne 1 ] || [ "$(grep -c '^fault: ' <<<"$out")" -ne 1 ] || ! grep -Eqx -- "$line" <<<"$fault" ||
     [ -z "$shown" ] || ! grep -Eqx -- "$call" <<<"$(calls_of "$shown")"; then
    failed "fuzz of $build (exit $rc), wanted /$line/ and a reproduce line of the call /$call/" "$out"
    continue
  fi
  # Shrunk: far below the megabyte it may have begun with.
  [ ${#shown} -lt 4200 ] || failed "the reproduce line of $build is not shrunk (${#shown} characters)" "$shown"
  # The call fails alone: no note says it needs the calls before it.
  ! grep -q '^note: ' <<<"$out" || failed "fuzz of $build: a note, for a call that fails alone" "$out"
  # The printed line, given to --check, shows the same fault.
  eval "reproduce=(${shown#reproduce: })"
  check=$("$host" "$plugin" --check "${limit[@]}" "${reproduce[@]}" 2>/dev/null); rc=$?
  [ $rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
    failed "--check of the reproduce line of $build (exit $rc), wanted '$fault'" "$check"
done

# The calls counted are those made, the failing one the last: the leak is the third call's (its
# string edge values are nil, "" and then one byte).
out=$("$host" "$plugins/fuzz_target_leak_on_one_byte.so" --fuzz --runs 2000 2>/dev/null)
grep -qx 'fuzz: 3 calls, a fault' <<<"$out" || failed "the count of calls of a run whose third call leaks" "$out"

# A fault that only the calls before it bring out (here: Halve's third call, or FUZZ_NTH_CALL's):
# the shortest sequence of calls that shows it, the calls before it of every method run before it
# dropped, as the --call's that, given to --check in one process, show the same fault.
plugin=$plugins/fuzz_target_crash_on_third_call.so
crash_in_halve="fault: the plug-in crashed in Halve: SIGSEGV \(Segmentation fault\), a write to 0x10, $nil, at fuzz_target\.cpp:13 in \(anonymous namespace\)::[a-zA-Z]+\((int)?\)$below"
for nth in 2 3 5; do
  for methods in "--method Halve" ""; do
    out=$(FUZZ_NTH_CALL=$nth "$host" "$plugin" --fuzz $methods --runs 100 2>/dev/null); rc=$?
    fault=$(grep '^fault: ' <<<"$out")
    line=$(grep '^reproduce: ' <<<"$out")
    # the calls of Halve the plug-in counts, the last one shrunk to 0
    wanted=$(for ((i = 1; i < nth; ++i)); do sed -n "${i}p" <<<$'Halve(0)\nHalve(1)\nHalve(-1)\nHalve(-2147483648)'; done; echo 'Halve(0)')
    eval "reproduce=(${line#reproduce: })"
    check=$(FUZZ_NTH_CALL=$nth "$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); check_rc=$?
    [ $rc -eq 1 ] && grep -Eqx "$crash_in_halve" <<<"$fault" &&
      grep -qx "note: call $((nth - 1)) failed only after the calls before it; the shortest sequence found that shows it has $nth calls" <<<"$out" &&
      [ "$(calls_of "$line")" = "$wanted" ] && [ $check_rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
      failed "a fault on call $nth of Halve, fuzzing ${methods:-every method} (exit $rc; its reproduce line exits $check_rc)" "$out
--- wanted the calls:
$wanted
--- the reproduce line run:
$check"
  done
done
# The fixture's fuzz() prints that sequence as test code.
run env HOSTILE_PLUGIN=$plugin FUZZ_METHOD=Halve "$probe" --gtest_filter='HostilePlugin.FuzzesAMethod'
[ $rc -eq 1 ] && grep -Eq "then $crash_in_halve \(only after the calls before it\)\$" <<<"$out" &&
  [ "$(grep -A3 '^failing only after' <<<"$out")" = "$(printf '%s\n' 'failing only after the calls before it; the shortest sequence, as test code:' \
    '  call("Halve", {0});' '  call("Halve", {1});' '  call("Halve", {0});')" ] ||
  failed "the fixture's fuzz() on a crash on the third call (exit $rc)" "$out"

# A fault past a threshold N (FUZZ_THRESHOLD): a text longer than N bytes, an integer below -N, a
# double above N. The text shrinks to at least N + 1 bytes and less than twice that; the numbers
# to the one nearest 0 that fails. A case longer than 4096 characters goes to a file in the
# working directory, which the reproduce line names; either way, --check with it shows the fault.
plugin=$plugins/fuzz_target_crash_past_threshold.so
for c in ByteCount\ {0,1,40,3000,5000,100000} {Halve,PerMille}\ {0,5,123456789}; do
  read -r method n <<<"$c"
  out=$(FUZZ_THRESHOLD=$n "$host" "$plugin" --fuzz --method $method --runs 200 2>/dev/null); rc=$?
  fault=$(grep '^fault: ' <<<"$out")
  line=$(grep '^reproduce: ' <<<"$out")
  call=$(calls_of "$line")
  shrunk=yes
  case $method in
    ByteCount)
      # the text's bytes: an escape (\xE9, \n) or a doubled quote is one
      text=$(sed -E 's/^ByteCount\("(.*)"\)$/\1/; s/\\x[0-9A-Fa-f]{2}|\\.|""/_/g' <<<"$call")
      length=${#text}
      [ "$length" -gt $n ] && [ "$length" -lt $((2 * (n + 1))) ] || shrunk="no: $length bytes"
      if [ ${#call} -gt 4096 ]; then
        [ "$line" = "reproduce: --calls-from '$scratch/fuzz_target_crash_past_threshold.fuzz.calls'" ] || shrunk="no calls file"
      else
        grep -q '^reproduce: --call ' <<<"$line" || shrunk="no --call"
      fi ;;
    Halve) [ "$call" = "Halve($((-n - 1)))" ] || shrunk=no ;;
    PerMille) [ "$call" = "PerMille($((n + 1)))" ] || shrunk=no ;;
  esac
  eval "reproduce=(${line#reproduce: })"
  check=$(FUZZ_THRESHOLD=$n "$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); check_rc=$?
  [ $rc -eq 1 ] && [ "$shrunk" = yes ] && [ $check_rc -eq 1 ] && grep -qxF -- "$(masked <<<"$fault")" <(masked <<<"$check") ||
    failed "$method past the threshold $n (exit $rc, shrunk: $shrunk; its reproduce line exits $check_rc)" "$(cut -c1-300 <<<"$out")
--- the reproduce line run:
$check"
done
rm -f "$scratch"/*.calls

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
