#!/usr/bin/env bash
# The debugger's way in: plugin-host --in-process and the fixture under RBPLUGIN_IN_PROCESS=1 run
# the plug-in in the tool's own process, unsupervised, so that its crash ends that very process
# with the signal (supervised, the kit reports it and exits 1), and a test runs in the program's
# own process; what needs a child is refused.
# Usage: in_process_test.sh PLUGIN_HOST SUPERVISION_PROBE TEST_PLUGINS_DIR
set -u
host=$1 probe=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"
crash=$plugins/hostile_crash_in_call.so
# A sanitizer's own handler would turn the crash into its report and an exit: the signal ends it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0
killed_by_sigsegv=$((128 + 11))

# how|exit status|a line of the output (a pattern)|command...
cases=(
  "plugin-host supervised|1|^fault: the plug-in crashed in Run: SIGSEGV|$host $crash --check --call Run()"
  "plugin-host --in-process|$killed_by_sigsegv|^calling Run\(\)|$host $crash --check --call Run() --in-process"
  "the fixture supervised|1|the plug-in crashed in Run: SIGSEGV|env HOSTILE_PLUGIN=$crash $probe --gtest_filter=HostilePlugin.RunsWhatThePluginDoes"
  "the fixture in process|$killed_by_sigsegv|^\[ RUN      \] HostilePlugin.RunsWhatThePluginDoes$|env RBPLUGIN_IN_PROCESS=1 HOSTILE_PLUGIN=$crash $probe --gtest_filter=HostilePlugin.RunsWhatThePluginDoes"
  "a sound test supervised|0|^in a child$|$probe --gtest_filter=SoundPlugin.SaysWhichProcessRunsIt"
  "a sound test in process|0|^in the program's process$|env RBPLUGIN_IN_PROCESS=1 $probe --gtest_filter=SoundPlugin.SaysWhichProcessRunsIt"
  "... the ledger still judged|1|the reference ledger is off after this test|env RBPLUGIN_IN_PROCESS=1 HOSTILE_PLUGIN=$plugins/greeter_leak.so CALL_METHOD=Greet $probe --gtest_filter=HostilePlugin.GreetsAnn"
  "--in-process with --fuzz|2|--fuzz, --sandbox and --junit need the plug-in in a child|$host $crash --fuzz --in-process"
  "--in-process with --sandbox|2|--fuzz, --sandbox and --junit need the plug-in in a child|$host $crash --check --sandbox --in-process"
)
for c in "${cases[@]}"; do
  IFS='|' read -r how status pattern command <<<"$c"
  read -ra words <<<"$command"  # no argument here holds a space
  run "${words[@]}"
  if [ "$rc" -eq "$status" ] && has "$pattern"; then passed; else
    failed "$how: exit $rc, wanted $status and /$pattern/" "$out"
  fi
done

finish "in-process: $passes passed"
