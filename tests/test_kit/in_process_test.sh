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
  "plugin-host --in-process, a crash in start-up|$killed_by_sigsegv|^checking .*hostile_crash_in_start_up.so$|$host $plugins/hostile_crash_in_start_up.so --check --in-process"
  "plugin-host --in-process, a crash in a constructor|$killed_by_sigsegv|^checking .*hostile_crash_in_constructor.so$|$host $plugins/hostile_crash_in_constructor.so --check --in-process"
  "the fixture with RBPLUGIN_IN_PROCESS=0|1|the plug-in crashed in Run: SIGSEGV|env RBPLUGIN_IN_PROCESS=0 HOSTILE_PLUGIN=$crash $probe --gtest_filter=HostilePlugin.RunsWhatThePluginDoes"
  "the fixture with RBPLUGIN_IN_PROCESS empty|1|the plug-in crashed in Run: SIGSEGV|env RBPLUGIN_IN_PROCESS= HOSTILE_PLUGIN=$crash $probe --gtest_filter=HostilePlugin.RunsWhatThePluginDoes"
  "a sound test with RBPLUGIN_IN_PROCESS=yes|0|^in a child$|env RBPLUGIN_IN_PROCESS=yes $probe --gtest_filter=SoundPlugin.SaysWhichProcessRunsIt"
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

# A plug-in that neither crashes nor hangs is checked in process as it is supervised, line for line
# (its addresses aside): the file's checks come first, and the plug-in runs only when they pass.
mask_addresses() { sed -E 's/0x[0-9a-f]{6,8}/0x.../g'; }
for plugin in "$plugins"/greeter_*.so "$plugins"/{Greeter,not_a_plugin,needs_a_missing_symbol,entry_point_cxx_name,reports_version_8}.so; do
  case $plugin in *crash*) continue ;; esac
  run "$host" "$plugin" --check --call 'Greet("Ann")'
  # (one a build's runtime makes crash as it loads, as clang's AddressSanitizer does a file with
  # text relocations, is no plug-in that neither crashes nor hangs)
  grep -q '^fault: the plug-in crashed' <<<"$out" && continue
  supervised=$(mask_addresses <<<"$out")
  run "$host" "$plugin" --check --call 'Greet("Ann")' --in-process
  if [ "$(mask_addresses <<<"$out")" == "$supervised" ]; then passed; else
    failed "plugin-host --check --in-process ${plugin##*/}: not as supervised" "$(diff <(echo "$supervised") <(mask_addresses <<<"$out"))"
  fi
done

finish "in-process: $passes passed"
