#!/usr/bin/env bash
# The test kit's fixture on each test plug-in whose records have faults: the test fails, without
# a crash, once per fault, with exactly the start-up faults that plugin-host --check prints
# (addresses aside, as each process loads the plug-in elsewhere); a lookup without the fixture
# still finds and calls the sound entries. On the sound builds everything passes. Only the lines
# of the record checks are compared: a sanitizer build's plug-ins need more than the C library.
# A build whose method registers a record is checked with that call, as the probe makes it.
# Usage: fixture_faults_test.sh FIXTURE_PROBE PLUGIN_HOST TEST_PLUGINS_DIR
set -u
probe=$1 host=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"

startUpFaults() {  # the lines of the record checks, in a stable order
  grep -E '^fault: (after [A-Za-z0-9_]+: )?(start-up|class|class extension|global method|control|module)[ :]' | sed -E 's/0x[0-9a-f]+/0x?/g' | sort
}

fail() { failed "$build: $1" "$out"; }

probeOn() {  # probeOn BUILD FILTER: runs the probe, sets out and rc
  build=$1
  run env PLUGIN="$plugins/$build.so" "$probe" --gtest_filter="$2"
}

for build in greeter_count_past_table greeter_count_past_memory greeter_null_table greeter_function_in_data \
             greeter_empty_class_name greeter_null_class_name greeter_bad_declaration greeter_record_version_3 \
             greeter_count_wraps greeter_unreadable_table greeter_unmapped_name greeter_null_class_record \
             greeter_registered_twice greeter_same_class_name greeter_register_in_call \
             reports_version_8 reports_no_version; do
  filter='ProbeFixture.*'
  [[ $build == greeter_* ]] && filter='*'
  probeOn "$build" "$filter"
  calls=()
  [ "$build" = greeter_register_in_call ] && calls=(--call 'TotalGreetings()')
  want=$("$host" --check "$plugins/$build.so" "${calls[@]}" 2>&1 | startUpFaults)
  got=$(startUpFaults <<<"$out")
  if [ "$rc" -ne 1 ]; then fail "exit $rc, wanted 1 (a failed test, not a crash)"; continue; fi
  if [ -z "$want" ]; then fail "plugin-host --check reports no start-up fault"; continue; fi
  if [ "$got" != "$want" ]; then fail "the fixture's faults differ from the checker's:"$'\n'"$want"; continue; fi
  if [ "$(grep -c ': Failure$' <<<"$out")" -ne "$(wc -l <<<"$want")" ]; then fail "not one failure per fault"; continue; fi
  if [[ $build == greeter_* ]] && ! grep -q '^\[       OK \] ProbeLookup.FindsTheSoundEntriesOfFaultyRecords' <<<"$out"; then
    fail "the lookup did not find and call Half"
  fi
done

# Notes fail nothing, at start-up or after a call (greeter_two_extensions_in_call's TotalGreetings).
for build in Greeter greeter_unnamed_flag greeter_two_extensions greeter_host_forms greeter_two_extensions_in_call; do
  probeOn "$build" '*'
  [ "$rc" -eq 0 ] || fail "exit $rc on a sound build"
done

finish "fixture: every planted record fault fails the test with the checker's lines"
