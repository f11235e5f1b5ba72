#!/usr/bin/env bash
# The demo, run as a user would: what it prints, and how it refuses what it cannot do.
# Usage: demo_test.sh PLUGIN_HOST PLUGIN
set -u
host=$1 plugin=$2
failures=0

expect() {  # expect STATUS PATTERN -- ARGS...: exit status and a line matching the pattern
  local status=$1 pattern=$2; shift 3
  local out rc
  out=$("$host" "$@" 2>&1); rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAILED: plugin-host $* (exit $rc, wanted $status, output lacks /$pattern/):"; echo "$out"
    failures=$((failures + 1))
  fi
  if [ "$status" -ne 0 ] && [ "$(grep -c 'plugin-host:' <<<"$out")" -ne 1 ]; then
    echo "FAILED: plugin-host $*: wanted one error line"; echo "$out"; failures=$((failures + 1))
  fi
}

expect 0 'extension of class "Graphics"' -- "$plugin"
expect 0 'method DrawRotatedTextZQX\(Rotation as double, text as string, x as integer, y as integer\)' -- "$plugin"
expect 0 '^  REALUnlockString\(String#[0-9]+ "Arial"\)$' -- "$plugin" --set TextFont=Arial --call 'DrawRotatedTextZQX(45, "Hello", 10, 20)'
expect 0 'REALGetPropValueBool\(Graphics#[0-9]+, "Bold", 0x[0-9a-f]+\) -> 0x1' -- "$plugin" --set Bold=true --call 'DrawRotatedTextZQX(45, "Hello", 10, 20)'
expect 0 'host version given: 2010.029' -- "$plugin" --host-version 2010.029
expect 0 'registered: nothing' -- "$plugin" --without PluginRegisterClassExtension
expect 0 'interface version reported: none' -- "$plugin" --without RegisterPluginVersion
expect 0 '^caf' -- "$plugin" --log 'café'
if [ "$("$host" "$plugin" --log 'to stderr' 2>/dev/null | grep -c '^to stderr$')" -ne 0 ]; then
  echo "FAILED: DebugLog output reached standard output"; failures=$((failures + 1))
fi
expect 2 'usage:' --
expect 2 'unknown option' -- "$plugin" --frobnicate
expect 2 'takes a number' -- "$plugin" --host-version soon
expect 1 'not a 32-bit x86 plug-in' -- /bin/sh
expect 1 'No such file' -- /nonexistent/plugin.so
expect 1 'registered no method Nope' -- "$plugin" --call 'Nope(1)'
expect 1 'takes 4 argument' -- "$plugin" --call 'DrawRotatedTextZQX(1)'
expect 2 'a call looks like' -- "$plugin" --call 'DrawRotatedTextZQX'
expect 1 'cannot read' -- "$plugin" --call 'DrawRotatedTextZQX(x, "a", 1, 2)'

[ "$failures" -eq 0 ] && echo "demo: all cases passed"
exit $((failures > 0))
