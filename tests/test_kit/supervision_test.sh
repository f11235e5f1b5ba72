#!/usr/bin/env bash
# Plug-ins that crash, exit, abort, overflow their stack, raise a signal or hang, where the kit
# runs their code: plugin-host --check, the demo and the test kit's fixture each give the one line
# that says where, and a non-zero exit; the fixture's next test runs; nothing is left behind in
# the temporary directory.
# Usage: supervision_test.sh PLUGIN_HOST SUPERVISION_PROBE TEST_PLUGINS_DIR
set -u
host=$1 probe=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"
export TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT

# build, then the line, as each of the three reports it (the fixture's test calls Run()), up to the
# innermost frame of the plug-in's; the frames below it may follow (", from ..."). ADDRESS stands
# for an address that varies from run to run, LINE for a line that a compiler may place otherwise.
nil=", a write to 0x10, near address 0: a nil pointer or a small number used as one"
hostile=$(dirname "$0")/../plugins/hostile.cpp
in_misbehave="hostile.cpp:$(source_line "$hostile" '*reinterpret_cast<volatile int*>(nowhere) = 1;') in (anonymous namespace)::misbehave()"
# no other frame: the builds are -O0
from_run=", from hostile.cpp:$(source_line "$hostile" '  misbehave();  // the call of Run') in (anonymous namespace)::Run()"
from_load=", from hostile.cpp:$(source_line "$hostile" 'void atLoad()') in (anonymous namespace)::atLoad()"
cases=(
  "exit_in_start_up|the plug-in ended the process in start-up, with exit status 0"
  "quick_exit_in_start_up|the plug-in ended the process in start-up, with exit status 0"
  "hang_in_start_up|the plug-in did not finish start-up within 1 s, at hostile.cpp:LINE in (anonymous namespace)::misbehave()"
  "crash_in_constructor|the plug-in crashed while loading: SIGSEGV (Segmentation fault)$nil, at $in_misbehave$from_load[end]"
  "hang_in_constructor|the plug-in did not finish loading within 1 s, at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_load[end]"
  "exit_in_constructor|the plug-in ended the process while loading, with exit status 0"
  "exit_in_call|the plug-in ended the process in Run, with exit status 0"
  "quick_exit_in_call|the plug-in ended the process in Run, with exit status 0"
  "abort_in_call|the plug-in crashed in Run: SIGABRT (Aborted), at hostile.cpp:$(source_line "$hostile" "  abort();") in (anonymous namespace)::misbehave()$from_run[end]"
  "crash_in_call|the plug-in crashed in Run: SIGSEGV (Segmentation fault)$nil, at $in_misbehave$from_run[end]"
  "stack_overflow_in_call|the plug-in crashed in Run: SIGSEGV (Segmentation fault), a write to ADDRESS, past the end of the stack: a stack overflow, at hostile.cpp:LINE in (anonymous namespace)::overflow(int)"
  "signal_in_call|the plug-in crashed in Run: SIGBUS (Bus error), at hostile.cpp:$(source_line "$hostile" "raise(SIGBUS);") in (anonymous namespace)::misbehave()$from_run[end]"
  "crash_in_destructor|the plug-in crashed while unloading: SIGSEGV (Segmentation fault)$nil, at $in_misbehave, from hostile.cpp:$(source_line "$hostile" "void atUnload()") in (anonymous namespace)::atUnload()[end]"
  "hang_in_call|the plug-in did not finish Run within 1 s, at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_run[end]"
  "crash_unmapped_in_call|the plug-in crashed in Run: SIGSEGV (Segmentation fault), a write to ADDRESS, where no memory is mapped, at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_run[end]"
  "crash_own_memory_in_call|the plug-in crashed in Run: SIGSEGV (Segmentation fault), a write to ADDRESS, in the plug-in's own memory, at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_run[end]"
  "segv_sent_in_call|the plug-in crashed in Run: SIGSEGV (Segmentation fault), at hostile.cpp:$(source_line "$hostile" "kill(getpid(), SIGSEGV);") in (anonymous namespace)::misbehave()$from_run[end]"
)
# The whole line, as a pattern: nothing more is claimed (no "a stack overflow" for a crash).
whole_line() {
  local text=$1 below='(, from [^,]+)*'
  # A line that ends "[end]" names every frame: nothing may follow.
  [ "${text%\[end\]}" != "$text" ] && text=${text%\[end\]} below=
  local escaped
  escaped=$(printf '%s' "$text" | sed -e 's/[][\.^$*+?(){}|]/\\&/g' -e 's/ADDRESS/0x[0-9a-f]+/g' -e 's/LINE/[0-9]+/g')
  printf '^%s%s$' "$escaped" "$below"
}
for c in "${cases[@]}"; do
  build=${c%%|*} line=${c#*|}
  pattern=$(whole_line "$line")
  plugin=$plugins/hostile_$build.so
  # The summary counts every fault line (a sanitizer build's plug-ins need its runtimes too).
  run "$host" --check "$plugin" --call 'Run()' --time-limit 1
  if [ $rc -ne 1 ] || ! grep -qE "${pattern/^/^fault: }" <<<"$out" || ! grep -qx "check: $(grep -c '^fault: ' <<<"$out") fault(s)" <<<"$out"; then
    failed "plugin-host --check on $build (exit $rc), wanted 'fault: $line' and a summary that counts it" "$out"
  fi
  out=$("$host" "$plugin" --call 'Run()' --time-limit 1 2>&1 >/dev/null); rc=$?
  if [ $rc -ne 1 ] || [ "$(wc -l <<<"$out")" -ne 1 ] || ! grep -qE "${pattern/^/^plugin-host: }" <<<"$out"; then
    failed "plugin-host on $build (exit $rc), wanted only 'plugin-host: $line' on standard error" "$out"
  fi
  run env HOSTILE_PLUGIN=$plugin RBPLUGIN_TIME_LIMIT=1 "$probe" --gtest_filter='HostilePlugin.Runs*:SoundPlugin.TheNextTestRuns'
  # The test fails with that line alone: its body does not go on without the plug-in.
  if [ $rc -ne 1 ] || ! grep -qE "$pattern" <<<"$out" || [ "$(grep -c ': Failure$' <<<"$out")" -ne 1 ] ||
     grep -q '^the test went on after Run$' <<<"$out" ||
     ! grep -q '^\[  FAILED  \] HostilePlugin.RunsWhatThePluginDoes' <<<"$out" ||
     ! grep -q '^\[       OK \] SoundPlugin.TheNextTestRuns' <<<"$out" || ! grep -q '^ 1 FAILED TEST' <<<"$out"; then
    failed "the fixture on $build (exit $rc), wanted the first test to fail with '$line' alone and the second to pass" "$out"
  fi
done

# The fixture's failure of a call is at the test's line that made it, and names the call; a
# reference the call left is named once, with the call it showed after.
call_line=$(grep -n '^  call("Run");$' "$(dirname "$0")/supervision_probe.cpp" | head -1 | cut -d: -f1)
run env HOSTILE_PLUGIN=$plugins/hostile_crash_in_call.so "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes'
[ $rc -eq 1 ] && grep -q "supervision_probe.cpp:$call_line: Failure\$" <<<"$out" && grep -qx 'in the call Run()' <<<"$out" ||
  failed "the fixture's crash in a call, at the call's line ($call_line) and naming it (exit $rc)" "$out"
# The leak is made by a helper of the library that the method calls: the method's line follows.
greet_line=$(grep -n 'CString2RBmax("a string nobody unlocks"' "$(dirname "$0")/../plugins/greeter.cpp" | cut -d: -f1)
run env HOSTILE_PLUGIN=$plugins/greeter_leak.so CALL_METHOD=Greet "$probe" --gtest_filter='HostilePlugin.GreetsAnn'
[ $rc -eq 1 ] && grep -q "supervision_probe.cpp:$(grep -n '^TEST_F(HostilePlugin, GreetsAnn)' "$(dirname "$0")/supervision_probe.cpp" | cut -d: -f1): Failure\$" <<<"$out" &&
  grep -qx 'the reference ledger is off after this test:' <<<"$out" && grep -qx 'in the call Greet("Ann")' <<<"$out" &&
  [ "$(grep -c 'a string nobody unlocks' <<<"$out")" -eq 1 ] &&
  grep -qE '^  after Greet: String#4 "a string nobody unlocks" still has 1 reference\(s\) outside the host, taken at .*, from greeter\.cpp:'"$greet_line"' in \(anonymous namespace\)::Greet\(REALobjectStruct\*, REALstringStruct\*\)' <<<"$out" ||
  failed "the fixture on a leak in a call, named once at the call's line, with the call and where the reference was taken (exit $rc)" "$out"

# A fault the ledger sees names where the plug-in was: where it took the reference it left, or
# where it gave back one more than it held.
ledger_cases=(
  "leak|after Run: String#1 \"left\" still has 1 reference(s) outside the host, taken at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_run[end]"
  "leak_relocked|after Run: String#1 \"relocked\" still has 1 reference(s) outside the host, taken at hostile.cpp:$(source_line "$hostile" "lockString(kept);") in (anonymous namespace)::misbehave()$from_run[end]"
  "over_release|after Run: released more often than handed out: String#1 \"twice\", at hostile.cpp:LINE in (anonymous namespace)::misbehave()$from_run[end]"
)
# A crash eight functions deep names the innermost frame and five below it, no more.
run "$host" --check "$plugins/hostile_deep_crash_in_call.so" --call 'Run()'
[ $rc -eq 1 ] && grep -qE "^fault: .*, at hostile.cpp:[0-9]+ in \(anonymous namespace\)::deep8\(\)(, from hostile.cpp:[0-9]+ in \(anonymous namespace\)::deep[3-7]\(\)){5}\$" <<<"$out" ||
  failed "plugin-host --check on a crash eight functions deep, wanted deep8 and the five below it" "$out"

# Two faults of one call, each where it was made.
run "$host" --check "$plugins/hostile_two_over_releases_in_call.so" --call 'Run()'
for which in first second; do
  line=$(source_line "$hostile" "unlockString($which);  // the $which fault")
  grep -qE "$(whole_line "fault: after Run: released more often than handed out: String#LINE \"$which\", at hostile.cpp:$line in (anonymous namespace)::misbehave()$from_run[end]")" <<<"$out" ||
    failed "plugin-host --check on two over-releases: the $which named at its own line ($line)" "$out"
done
leak_line=$(source_line "$hostile" 'buildString("left", 4);')
run "$host" --check "$plugins/hostile_leak_in_start_up.so"
[ $rc -eq 1 ] && grep -qE "$(whole_line "fault: after start-up: String#1 \"left\" still has 1 reference(s) outside the host, taken at hostile.cpp:$leak_line in (anonymous namespace)::misbehave(), from hostile.cpp:LINE in REALPluginMain[end]")" <<<"$out" ||
  failed "plugin-host --check on a leak in start-up, named with where" "$out"
# The fixture shows a reference left after no call of its (here: at start-up) with where too.
run env HOSTILE_PLUGIN=$plugins/hostile_leak_in_start_up.so "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes'
[ $rc -eq 1 ] && grep -qE "$(whole_line "  String#1 \"left\" still has 1 reference(s) outside the host, taken at hostile.cpp:$leak_line in (anonymous namespace)::misbehave(), from hostile.cpp:LINE in REALPluginMain[end]")" <<<"$out" ||
  failed "the fixture on a leak in start-up, named with where" "$out"
for c in "${ledger_cases[@]}"; do
  build=${c%%|*} line=${c#*|}
  pattern=$(whole_line "$line")
  run "$host" --check "$plugins/hostile_${build}_in_call.so" --call 'Run()'
  [ $rc -eq 1 ] && grep -qE "${pattern/^/^fault: }" <<<"$out" || failed "plugin-host --check on the $build, wanted 'fault: $line'" "$out"
  run env HOSTILE_PLUGIN=$plugins/hostile_${build}_in_call.so "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes'
  [ $rc -eq 1 ] && grep -qE "${pattern/^/^  }" <<<"$out" && grep -q "supervision_probe.cpp:$call_line: Failure\$" <<<"$out" ||
    failed "the fixture on the $build, wanted '  $line' at the call's line ($call_line)" "$out"
done

# What the child wrote before it died is all there, and the faults it had found are counted.
run "$host" --check "$plugins/hostile_crash_in_call_leaks_in_ping.so" --call 'Ping()' --call 'Run()'
[ $rc -eq 1 ] && grep -q '^fault: after Ping: String#1 "kept" still has 1 reference' <<<"$out" && grep -qx 'result as integer: 1' <<<"$out" &&
  grep -qx 'calling Run() (a global method):' <<<"$out" && grep -qx "check: $(grep -c '^fault: ' <<<"$out") fault(s)" <<<"$out" ||
  failed "a crash after a fault (exit $rc), wanted the fault, the lines before the crash and 'check: 2 fault(s)'" "$out"

# A failure the test reported, and a line it printed, before the plug-in ended its process are shown.
run env HOSTILE_PLUGIN=$plugins/hostile_quick_exit_in_call.so "$probe" --gtest_filter='HostilePlugin.FailsThenRuns'
[ $rc -eq 1 ] && grep -qx "a failure reported before the plug-in ran" <<<"$out" &&
  grep -qx "a line the test printed before the plug-in ran" <<<"$out" &&
  grep -qx "the plug-in ended the process in Run, with exit status 0" <<<"$out" ||
  failed "a failure reported before the plug-in exits (exit $rc)" "$out"

# A fixture whose own SetUp goes on after the kit's failed adds no failure of its own; a death test
# of a method that crashes passes, and leaves no deadline to kill the test after it.
run env HOSTILE_PLUGIN=$plugins/hostile_crash_in_call.so RBPLUGIN_TIME_LIMIT=1 "$probe" \
  --gtest_filter='HostileSetUp.*:HostilePlugin.DiesInADeathTestAndGoesOn'
[ $rc -eq 1 ] && [ "$(grep -c ': Failure$' <<<"$out")" -eq 1 ] && grep -q '^\[  FAILED  \] HostileSetUp.CallsInItsSetUp' <<<"$out" &&
  grep -q '^\[       OK \] HostilePlugin.DiesInADeathTestAndGoesOn' <<<"$out" ||
  failed "a fixture's own SetUp after a crash, and a death test (exit $rc)" "$out"

# Tests after one that ignores SIGCHLD run once each (and a time limit of years is a day's); a thread a test leaves behind that crashes
# the process between tests fails the run, which ends after its last test.
run "$probe" --gtest_filter='SoundPlugin.IgnoresItsChildren:SoundPlugin.RunsOnceAfterIt:SoundPlugin.TakesATimeLimitOfYears'
[ $rc -eq 0 ] && [ "$(grep -c '^ran once after it$' <<<"$out")" -eq 1 ] && [ "$(grep -c '^\[  PASSED  \] 3 tests' <<<"$out")" -eq 1 ] ||
  failed "the tests after one that ignores SIGCHLD (exit $rc)" "$out"
run env RBPLUGIN_TIME_LIMIT=1 "$probe" --gtest_filter='SoundPlugin.LeavesAThreadThatCrashes:SoundPlugin.RunsWhileItCrashes:SoundPlugin.TakesLongAfterIt'
[ $rc -eq 1 ] && grep -qx 'a process of the test run ended between tests with SIGSEGV (Segmentation fault)' <<<"$out" &&
  grep -qx '\[  PASSED  \] 3 tests.' <<<"$out" && ! grep -q 'did not end within' <<<"$out" ||
  failed "a thread that crashes between tests (exit $rc)" "$out"
run timeout 20 env HOSTILE_PLUGIN=$plugins/hostile_hang_in_call.so RBPLUGIN_TIME_LIMIT=1 "$probe" \
  --gtest_filter='SoundPlugin.LeavesAThreadThatCrashes:AfterTheThread.HangsInThePlugin'
[ $rc -eq 1 ] && grep -qx 'a process of the test run ended between tests with SIGSEGV (Segmentation fault)' <<<"$out" &&
  grep -qx 'the test that was running did not end within 2 s after it, with no process left to watch it: ended' <<<"$out" ||
  failed "a call that hangs after the process watching it crashed (exit $rc)" "$out"

# Plug-in code that a test calls itself runs outside the kit's steps, and the line says so.
run env HOSTILE_PLUGIN=$plugins/hostile_crash_in_call.so "$probe" --gtest_filter='HostilePlugin.CallsThePluginDirectly'
[ $rc -eq 1 ] && grep -qE "$(whole_line "the process crashed outside the kit's calls of the plug-in (after start-up): SIGSEGV (Segmentation fault)$nil, at $in_misbehave")" <<<"$out" ||
  failed "a crash in plug-in code the test called itself (exit $rc)" "$out"

# FixConsoleFlags runs in the demo's display of the records.
out=$("$host" "$plugins/hostile_crash_in_fix_console_flags.so" 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] && [ "$(wc -l <<<"$out")" -eq 1 ] &&
  grep -qE "$(whole_line "plugin-host: the plug-in crashed in FixConsoleFlags: SIGSEGV (Segmentation fault)$nil, at $in_misbehave")" <<<"$out" ||
  failed "the demo on a FixConsoleFlags that crashes (exit $rc)" "$out"

# Without debug information a frame is named by its function; stripped of all but its dynamic
# symbols, by the exported function it lies in and the offset there, else by its offset in the file.
stripped=$(mktemp -d)
# (A compiler may have put misbehave() inside FixConsoleFlags.)
for form in "-g|at (\\(anonymous namespace\\)::misbehave\\(\\)|FixConsoleFlags[^,]*)" "-s|at (0x[0-9a-f]+ in crash\.so|FixConsoleFlags[^,]*)"; do
  strip "${form%%|*}" -o "$stripped/crash.so" "$plugins/hostile_crash_in_fix_console_flags.so"
  out=$("$host" "$stripped/crash.so" 2>&1 >/dev/null); rc=$?
  [ $rc -eq 1 ] && grep -Eqx "plugin-host: the plug-in crashed in FixConsoleFlags: SIGSEGV \(Segmentation fault\)$nil, ${form#*|}, from FixConsoleFlags\(REALclassDefinition\*\)\+0x[0-9a-f]+" <<<"$out" ||
    failed "the demo on a FixConsoleFlags that crashes, stripped with strip ${form%%|*} (exit $rc)" "$out"
  # A method's crash, in the check, the fuzz run and the fixture alike.
  strip "${form%%|*}" -o "$stripped/crash.so" "$plugins/hostile_crash_in_call_through_export.so"
  through="the plug-in crashed in Run: SIGSEGV \(Segmentation fault\)$nil, ${form#*|}, from Misbehave\+0x[0-9a-f]+"
  run "$host" "$stripped/crash.so" --check --call 'Run()'
  [ $rc -eq 1 ] && grep -Eq "^fault: $through" <<<"$out" || failed "--check on a stripped (${form%%|*}) crash in Run (exit $rc)" "$out"
  run "$host" "$stripped/crash.so" --fuzz --method Run --runs 1
  [ $rc -eq 1 ] && grep -Eq "^fault: $through" <<<"$out" || failed "--fuzz on a stripped (${form%%|*}) crash in Run (exit $rc)" "$out"
  run env HOSTILE_PLUGIN=$stripped/crash.so "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes'
  [ $rc -eq 1 ] && grep -Eq "^$through" <<<"$out" || failed "the fixture on a stripped (${form%%|*}) crash in Run (exit $rc)" "$out"
  # In start-up, below the plug-in's entry point: named by that export, not by a lower one.
  strip "${form%%|*}" -o "$stripped/crash.so" "$plugins/hostile_crash_in_start_up.so"
  run "$host" "$stripped/crash.so" --check
  [ $rc -eq 1 ] && grep -Eq "^fault: the plug-in crashed in start-up: SIGSEGV \(Segmentation fault\)$nil, ${form#*|}, from REALPluginMain\+0x[0-9a-f]+" <<<"$out" ||
    failed "--check on a stripped (${form%%|*}) crash in start-up, named from REALPluginMain" "$out"
done
rm -rf "$stripped"

# A plug-in that behaves passes under supervision, and its faults still count.
run "$host" "$plugins/Greeter.so" --call 'Add(2, 3)'
[ $rc -eq 0 ] && grep -qx 'references: all returned' <<<"$out" || failed "plugin-host on Greeter (exit $rc)" "$out"
run "$host" --check "$plugins/hostile_hang_in_call.so" --call 'Ping()' --call 'Run()' --time-limit 0.2
[ $rc -eq 1 ] && grep -qE "$(whole_line 'fault: the plug-in did not finish Run within 0.2 s, at hostile.cpp:LINE in (anonymous namespace)::misbehave()')" <<<"$out" ||
  failed "a time limit of 0.2 s (exit $rc)" "$out"
run "$host" --check "$plugins/Greeter.so" --time-limit -1
[ $rc -eq 2 ] && grep -q '^plugin-host: --time-limit takes seconds' <<<"$out" || failed "--time-limit -1 (exit $rc)" "$out"

# A slow method under a time limit it keeps, while the clock's milliseconds wrap past 2^32.
# (A sanitized checker wants its runtime first among the libraries; the clock comes before it.)
run env LD_PRELOAD=$plugins/clock_near_wrap.so ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  "$host" "$plugins/hostile_slow_in_call.so" --call 'Run()' --time-limit 3
[ $rc -eq 0 ] && grep -qx 'references: all returned' <<<"$out" || failed "a slow call while the clock wraps (exit $rc)" "$out"

# Whatever the file, the check's report ends in its summary: a directory, a FIFO, a missing file.
mkfifo "$TMPDIR/fifo"
for file in "$plugins" "$TMPDIR/fifo" /nonexistent/plugin.so; do
  run timeout 10 "$host" --check "$file"
  [ $rc -eq 1 ] && grep -q "^fault: $file: " <<<"$out" && grep -qx 'check: 1 fault(s)' <<<"$out" ||
    failed "plugin-host --check $file (exit $rc), wanted its fault and 'check: 1 fault(s)'" "$out"
done
rm "$TMPDIR/fifo"

left=$(ls -A "$TMPDIR")
[ -z "$left" ] || failed "files left behind in the temporary directory" "$left"
finish "supervision: all cases passed"
