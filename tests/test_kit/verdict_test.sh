#!/usr/bin/env bash
# Plug-ins that turn on the processes that run them (they kill, stop or signal them, trace
# themselves, reap their children), fork, leave a daemon, print, end the process at exit, limit
# or spoil its files: the verdict is still the supervisor's, true and whole. plugin-host --check
# and --fuzz, and the test kit's fixture, give the line that says what happened and the exit
# status that goes with it, the report ends in its summary, and no process of the plug-in is left.
# Usage: verdict_test.sh PLUGIN_HOST SUPERVISION_PROBE TEST_PLUGINS_DIR
set -u
host=$1 probe=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"
ping_line=$(source_line "$(dirname "$0")/../plugins/hostile.cpp" 'buildString("kept", 4);')
crash_line=$(source_line "$(dirname "$0")/../plugins/hostile.cpp" '*reinterpret_cast<volatile int*>(nowhere) = 1;')
show_output() { sed 's/^/    /' | cut -c1-400; }
export TMPDIR=$(mktemp -d)

# Every command runs with this in its environment, which the processes it starts inherit: those
# it leaves are found by it, this run's and none of another's (the kit loads a plug-in from a copy
# in memory, so its file names none). A daemon keeps the environment it was started with.
marker=VERDICT_TEST_RUN=$TMPDIR
plugin() { echo "$plugins/hostile_$1.so"; }
processes_of_the_run() { grep -lsazxF -- "$marker" /proc/[0-9]*/environ | cut -d/ -f3 | sort -u; }
kill_what_is_left() {
  local pids
  pids=$(processes_of_the_run)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
}
trap 'kill_what_is_left; rm -rf "$TMPDIR"' EXIT

# supervised COMMAND...: runs it under a deadline that nothing stops (a plug-in may stop the
# checker), standard output in $out, standard error in $err, exit status in $rc. The output goes
# to files: a process the command leaves holds no pipe of this script open.
supervised() {
  rc=0
  timeout -s KILL 30 env "$marker" "$@" >"$TMPDIR/out" 2>"$TMPDIR/err" || rc=$?
  out=$(<"$TMPDIR/out") err=$(<"$TMPDIR/err")
}
both() { printf '%s\n--- standard error:\n%s' "$out" "$err"; }

# left_behind WHAT: once the command has ended, no process of the plug-in is left (one that is
# being killed may take a moment to go); any that are, are killed.
left_behind() {
  local pids
  for _ in $(seq 20); do
    pids=$(processes_of_the_run)
    [ -z "$pids" ] && return
    sleep 0.1
  done
  failed "$1: processes of the plug-in left behind" "$(ps -o pid=,stat=,comm=,args= -p "$(echo $pids | tr ' ' ,)")"
  kill_what_is_left
}

# summary_last PATTERN: the last line of standard output is the summary, which PATTERN matches.
summary_last() { [ -n "$out" ] && tail -n 1 <<<"$out" | grep -Eqx -- "$1"; }
counted_summary() {
  local faults
  faults=$(grep -c '^fault: ' <<<"$out")
  if [ "$faults" -eq 0 ]; then echo 'check: clean'; else echo "check: $faults fault\(s\)"; fi
}

sigsys='the plug-in crashed in Run: SIGSYS (Bad system call), a system call the kit forbids'
forked="the plug-in forked in Run, and the copy returned into the kit's call"

# What the plug-in itself writes, to either stream, is shown marked as its own on standard error.
mark='| '

# --check: build|calls, split at ';'|exit status, or - for any|lines the report holds, each whole:
# the checker's, or the plug-in's own ("own: ", on standard error); a line of the checker's that
# begins so ("begins: "), for a line that names the frames below the plug-in's innermost. The summary, last, counts the
# fault lines.
checks=(
  "kill_parent_in_call|Ping();Run()|1|fault: $sigsys"
  "stop_parent_in_call|Ping();Run()|1|fault: $sigsys"
  "signal_everyone_in_call|Ping();Run()|1|fault: $sigsys"
  "kill_group_in_call|Ping();Run()|1|fault: the plug-in crashed in Run: SIGTERM (Terminated)"
  "crash_in_call_trace_me|Ping();Run()|1|begins: fault: the plug-in crashed in Run: SIGSEGV (Segmentation fault), a write to 0x10, near address 0: a nil pointer or a small number used as one, at hostile.cpp:$crash_line in (anonymous namespace)::misbehave()"
  "reap_children_in_start_up|Ping();Run()|0"
  # The copy is ended where it comes back: nothing of the kit's runs in it, to print twice.
  "fork_returns_in_call|Ping();Run()|1|fault: $forked|quiet"
  "daemon_in_start_up|Ping();Run()|-"
  "print_in_call|Ping();Run()|0|own: hello from the plug-in|own: a line on standard error|own: a record separator "$'\x1e'" in a line"
  # A stray write over the kit's page of hints earns no time: the hang is the plug-in's, in Run.
  "scribble_and_hang_in_call|Ping();Run()|1|begins: fault: the plug-in did not finish Run within 2 s, at hostile.cpp:"
  "quick_exit_in_destructor_kept_loaded_leaks_in_ping|Ping()|1|fault: after Ping: String#1 \"kept\" still has 1 reference(s) outside the host, taken at hostile.cpp:$ping_line in (anonymous namespace)::Ping()|fault: the plug-in ended the process at exit, with exit status 0"
  # The plug-in's own summary, written at exit, is not the checker's.
  "print_clean_in_destructor_kept_loaded|Ping()|0|own: check: clean"
  # A plug-in that may write no file still has its whole report written to one.
  "limit_output_in_start_up|Ping()|0|result as integer: 1"
)
for c in "${checks[@]}"; do
  IFS='|' read -ra fields <<<"$c"
  build=${fields[0]} wanted_rc=${fields[2]}
  IFS=';' read -ra calls <<<"${fields[1]}"
  arguments=()
  for call in "${calls[@]}"; do arguments+=(--call "$call"); done
  supervised "$host" --check "$(plugin "$build")" "${arguments[@]}" --time-limit 2
  missing=()
  for line in "${fields[@]:3}"; do
    case $line in
      "own: "*) grep -qxF -- "$mark${line#own: }" <<<"$err" || missing+=("'$mark${line#own: }' on standard error") ;;
      quiet) [ -z "$err" ] || missing+=("nothing on standard error") ;;
      "begins: "*) awk -v p="${line#begins: }" 'index($0, p) == 1 { found = 1 } END { exit !found }' <<<"$out" ||
                     missing+=("a line beginning '${line#begins: }'") ;;
      *) grep -qxF -- "$line" <<<"$out" || missing+=("'$line'") ;;
    esac
  done
  if { [ "$wanted_rc" != - ] && [ "$rc" -ne "$wanted_rc" ]; } || [ ${#missing[@]} -gt 0 ] || ! summary_last "$(counted_summary)"; then
    failed "plugin-host --check on $build (exit $rc, wanted $wanted_rc): wanted ${missing[*]:-its lines} and the summary that counts the faults, last" "$(both)"
  else
    passed
  fi
  left_behind "plugin-host --check on $build"
done

# The JUnit file is the checker's: the plug-in that replaces it, and writes into every descriptor
# it inherits, spoils neither the file nor the check.
report=$TMPDIR/report.xml
supervised env HOSTILE_SPOIL="$report" "$host" --check "$(plugin spoil_file_in_start_up)" --call 'Ping()' --junit "$report"
parsed=0
suite=$(python3 - "$report" 2>&1 <<'EOF'
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
print(" ".join("tests=%s failures=%s" % (s.get("tests"), s.get("failures")) for s in suites))
ok = len(suites) == 1 and int(suites[0].get("tests", "0")) >= 2 and suites[0].get("failures") == "0"
sys.exit(0 if ok else 1)
EOF
) || parsed=$?
# (and nothing of its making is left beside it)
leftover=$(find "$TMPDIR" -maxdepth 1 -name 'report.xml?*')
[ "$rc" -eq 0 ] && [ "$parsed" -eq 0 ] && [ -z "$leftover" ] && summary_last 'check: clean' && passed ||
  failed "the JUnit file of a plug-in that spoils its files (exit $rc), wanted one <testsuite> of 2 tests or more, none failed" \
    "$suite
--- the file:
$(head -c 2000 "$report" 2>&1)
--- the report:
$(both)"
left_behind "the check of a plug-in that spoils its files"

# --fuzz: build|runs|exit status|the fault line, or none|the summary, last (the fuzz run's own
# line comes before it).
fuzzes=(
  "kill_parent_in_call|20|1|fault: $sigsys|check: 1 fault\\(s\\)"
  "stop_parent_in_call|20|1|fault: $sigsys|check: 1 fault\\(s\\)"
  "fork_returns_in_call|20|1|fault: $forked|check: 1 fault\\(s\\)"
  "reap_children_in_start_up|50|0||check: clean"
)
for c in "${fuzzes[@]}"; do
  IFS='|' read -r build runs wanted_rc line summary <<<"$c"
  supervised "$host" "$(plugin "$build")" --fuzz --runs "$runs" --time-limit 2
  faults=$(grep '^fault: ' <<<"$out")
  if [ "$rc" -ne "$wanted_rc" ] || [ "$faults" != "$line" ] || ! summary_last "$summary"; then
    failed "plugin-host --fuzz on $build (exit $rc, wanted $wanted_rc): wanted ${line:-no fault line} and '$summary' last" "$(both)"
  else
    passed
  fi
  left_behind "plugin-host --fuzz on $build"
done

# The fixture: the test that meets the plug-in fails with the line, and the next test runs.
for build in kill_parent_in_call stop_parent_in_call; do
  supervised env HOSTILE_PLUGIN="$(plugin "$build")" RBPLUGIN_TIME_LIMIT=2 "$probe" \
    --gtest_filter='HostilePlugin.Runs*:SoundPlugin.TheNextTestRuns'
  [ "$rc" -eq 1 ] && grep -qxF "$sigsys" <<<"$out" && grep -q '^\[  FAILED  \] HostilePlugin.RunsWhatThePluginDoes' <<<"$out" &&
    grep -q '^\[       OK \] SoundPlugin.TheNextTestRuns' <<<"$out" && grep -q '^ 1 FAILED TEST' <<<"$out" &&
    passed || failed "the fixture on $build (exit $rc), wanted '$sigsys' and the next test to pass" "$(both)"
  left_behind "the fixture on $build"
done
# The tool ended by a signal (an interrupt, a test driver's time-out) takes the plug-in's
# processes with it: the checker's, and the fixture's run, while its first test runs and after.
for command in "$host $(plugin hang_in_call) --call Run() --time-limit 0" \
  "$host $(plugin daemon_in_start_up_hang_in_run) --call Run() --time-limit 0" \
  "$probe --gtest_filter=HostilePlugin.RunsWhatThePluginDoes" \
  "$probe --gtest_filter=HostilePlugin.FailsWhileThePluginStaysLoaded:HostileWithALongLimit.RunsWhatThePluginDoes"; do
  read -ra words <<<"$command"
  env "$marker" HOSTILE_PLUGIN="$(plugin hang_in_call)" RBPLUGIN_TIME_LIMIT=0 "${words[@]}" >/dev/null 2>&1 &
  started=$!
  sleep 1
  kill -TERM $started
  rc=0
  wait $started || rc=$?
  [ "$rc" -eq 143 ] && passed || failed "${words[*]##*/} ended by SIGTERM (exit $rc), wanted it to end by that signal"
  left_behind "${words[*]##*/} ended by SIGTERM"
done

# --sandbox: a plug-in that starts a process or writes a file is ended there, with the fault; one
# that does neither passes; the fuzz run, which starts a process for each run, is refused.
spoiled=$TMPDIR/written-by-the-plug-in
supervised env HOSTILE_SPOIL="$spoiled" "$host" --check --sandbox "$(plugin spoil_file_in_start_up)"
[ "$rc" -eq 1 ] && grep -qxF 'fault: the plug-in crashed in start-up: SIGSYS (Bad system call), a system call the kit forbids' <<<"$out" &&
  [ ! -e "$spoiled" ] && summary_last 'check: 1 fault\(s\)' && passed ||
  failed "--sandbox on a plug-in that writes a file (exit $rc), wanted the SIGSYS fault and no file" "$(both)"
supervised "$host" --check --sandbox "$(plugin fork_returns_in_call)" --call 'Ping()' --call 'Run()'
[ "$rc" -eq 1 ] && grep -qxF "fault: $sigsys" <<<"$out" && passed ||
  failed "--sandbox on a plug-in that forks (exit $rc), wanted 'fault: $sigsys'" "$(both)"
supervised "$host" --check --sandbox "$(plugin print_in_call)" --call 'Ping()' --call 'Run()'
[ "$rc" -eq 0 ] && summary_last 'check: clean' && grep -qxF "$mark"'hello from the plug-in' <<<"$err" && passed ||
  failed "--sandbox on a plug-in that only prints (exit $rc), wanted clean" "$(both)"
supervised "$host" --sandbox --fuzz "$plugins/Greeter.so"
[ "$rc" -eq 2 ] && grep -q '^plugin-host: --sandbox ' <<<"$err" && passed || failed "--sandbox with --fuzz (exit $rc), wanted it refused" "$(both)"
left_behind "the sandboxed checks"

# A plug-in the loader refuses is one fault, the load's, and the check ends there as the kit ends it.
supervised "$host" --check "$plugins/needs_a_missing_symbol.so"
# The loader's message names the author's file, not the copy the kit loaded.
missing=$plugins/needs_a_missing_symbol.so
[ "$rc" -eq 1 ] && [ "$(grep -c '^fault: ' <<<"$out")" -eq 1 ] &&
  grep -qxF "fault: cannot load $missing: $missing: undefined symbol: missing_function" <<<"$out" &&
  summary_last 'check: 1 fault\(s\)' && passed || failed "a plug-in the loader refuses (exit $rc), wanted its one fault" "$(both)"

# What the checker's child refuses (a method the plug-in has not) is the tool's refusal: status 2,
# its line, and no summary of a check that did not run.
supervised "$host" "$(plugin reap_children_in_start_up)" --fuzz --method Nowhere
[ "$rc" -eq 2 ] && grep -q '^plugin-host: --method Nowhere: ' <<<"$err" && ! grep -q '^check: ' <<<"$out" && passed ||
  failed "a --method the plug-in has not (exit $rc), wanted status 2, the refusal and no summary" "$(both)"
left_behind "a refused --method"

# A copy the plug-in forked that came back into the kit fails the run, and runs nothing of it.
supervised env HOSTILE_PLUGIN="$(plugin fork_returns_in_call)" "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes:SoundPlugin.TheNextTestRuns'
[ "$rc" -eq 1 ] && grep -qxF "$forked" <<<"$err" && [ "$(grep -c '^\[       OK \] SoundPlugin.TheNextTestRuns' <<<"$out")" -eq 1 ] &&
  passed || failed "the fixture on fork_returns_in_call (exit $rc), wanted '$forked' and the next test run once" "$(both)"
left_behind "the fixture on fork_returns_in_call"

# What a test's plug-in leaves running ends with the run, which ends.
supervised env HOSTILE_PLUGIN="$(plugin daemon_in_start_up)" "$probe" --gtest_filter='HostilePlugin.RunsWhatThePluginDoes:SoundPlugin.TheNextTestRuns'
[ "$rc" -eq 0 ] && grep -q '^\[  PASSED  \] 2 tests' <<<"$out" && passed ||
  failed "the fixture on daemon_in_start_up (exit $rc), wanted the run to pass and end" "$(both)"
left_behind "the fixture on daemon_in_start_up"
# A test that asks for its children to be reaped unseen hides none from the kit: the tests after
# it run once, and a crash in one of them is seen as the crash it is.
supervised "$probe" --gtest_filter='SoundPlugin.WaitsForNoChild:SoundPlugin.RunsOnceAfterIt'
[ "$rc" -eq 0 ] && [ "$(grep -c '^ran once after it$' <<<"$out")" -eq 1 ] && passed ||
  failed "the tests after one that waits for no child (exit $rc)" "$(both)"
supervised env HOSTILE_PLUGIN="$(plugin crash_in_call)" "$probe" --gtest_filter='SoundPlugin.WaitsForNoChild:AfterNoWait.*'
[ "$rc" -eq 1 ] && grep -q "^the plug-in crashed in Run: SIGSEGV (Segmentation fault), a write to 0x10, near address 0: a nil pointer or a small number used as one, at hostile.cpp:$crash_line in " <<<"$out" && passed ||
  failed "a crash after a test that waits for no child (exit $rc)" "$(both)"
# A run whose process ends once its test is done, before the run's end, fails.
supervised env HOSTILE_PLUGIN="$plugins/Greeter.so" "$probe" --gtest_filter='HostileEndingAfterItsTest.*'
[ "$rc" -eq 1 ] && grep -qx "the test run's last process ended, with exit status 0, before the run's end" <<<"$err" && passed ||
  failed "a run whose last process ends before the run's end (exit $rc)" "$(both)"

# A time limit set in the test's own process shortens the run's and never lengthens it.
supervised env HOSTILE_PLUGIN="$(plugin hang_in_call)" RBPLUGIN_TIME_LIMIT=1 "$probe" \
  --gtest_filter='HostileWithALongLimit.RunsWhatThePluginDoes'
[ "$rc" -eq 1 ] && grep -q '^the plug-in did not finish Run within 1 s, at hostile.cpp:' <<<"$out" && passed ||
  failed "the fixture with a longer limit set in prepareHost (exit $rc), wanted the run's 1 s" "$(both)"
left_behind "the fixture with a longer limit"
# A run with a failed test fails, though the plug-in, kept loaded, ends the process with status 0.
supervised env HOSTILE_PLUGIN="$(plugin quick_exit_in_destructor_kept_loaded_leaks_in_ping)" "$probe" \
  --gtest_filter='HostilePlugin.FailsWhileThePluginStaysLoaded'
[ "$rc" -ne 0 ] && grep -q '^ 1 FAILED TEST' <<<"$out" && passed ||
  failed "a failed test whose plug-in ends the process with status 0 at exit (exit $rc)" "$(both)"
left_behind "the fixture on a plug-in that ends the process at exit"

finish "verdict: all $passes cases passed" "verdict: $failures of $((passes + failures)) cases failed"
