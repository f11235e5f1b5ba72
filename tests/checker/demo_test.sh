#!/usr/bin/env bash
# The demo, run as a user would: what it prints, and how it refuses what it cannot do.
# Usage: demo_test.sh PLUGIN_HOST PLUGIN TEST_PLUGINS_DIR
set -u
host=$1 plugin=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"

expect() {  # expect STATUS PATTERN -- ARGS...: exit status and a line matching the pattern
  local status=$1 pattern=$2; shift 3
  run "$host" "$@"
  [ "$rc" -eq "$status" ] && has "$pattern" || failed "plugin-host $* (exit $rc, wanted $status, output lacks /$pattern/):" "$out"
  if [ "$status" -ne 0 ] && [ "$(grep -c 'plugin-host:' <<<"$out")" -ne 1 ]; then
    failed "plugin-host $*: wanted one error line" "$out"
  fi
}

expect 0 'extension of class "Graphics"' -- "$plugin"
# Flag bits by the interface's names, and the bits it does not name in hex, each shown once.
expect 0 'class flags 0x4 \(kConsoleFlagA\)$' -- "$plugin"
expect 0 'Greetings\(\) as integer  flags 0x100 \(0x100\)$' -- "$plugins/greeter_unnamed_flag.so"
expect 0 'method DrawRotatedTextZQX\(Rotation as double, text as string, x as integer, y as integer\)' -- "$plugin"
expect 0 '^  REALUnlockString\(String#[0-9]+ "Arial"\)$' -- "$plugin" --set TextFont=Arial --call 'DrawRotatedTextZQX(45, "Hello", 10, 20)'
expect 0 'REALGetPropValueBool\(Graphics#[0-9]+, "Bold", 0x[0-9a-f]+\) -> 0x1' -- "$plugin" --set Bold=true --call 'DrawRotatedTextZQX(45, "Hello", 10, 20)'
expect 0 'host version given: 2010.029' -- "$plugin" --host-version 2010.029
expect 0 'registered: nothing' -- "$plugin" --without PluginRegisterClassExtension
expect 0 'interface version reported: none' -- "$plugin" --without RegisterPluginVersion
expect 0 '^\| caf' -- "$plugin" --log 'café'
if [ "$("$host" "$plugin" --log 'to stderr' 2>/dev/null | grep -c '^| to stderr$')" -ne 0 ]; then
  failed "DebugLog output reached standard output"
fi
# Into a pipe, a method's debug-log line (standard error) comes between its call and its result.
order=$("$host" "$plugins/Greeter.so" --call 'Greet("Ann")' --call 'Say("hi")' 2>&1 | cat)
if ! grep -Pzq 'calling Say\("hi"\) on a Greeter object:\n\| hi\nhost calls it made:' <<<"$order"; then
  failed "the debug-log line of Say is out of its place:" "$order"
fi
expect 2 'usage:' --
expect 2 'unknown option' -- "$plugin" --frobnicate
expect 2 'takes a finite number.*got soon' -- "$plugin" --host-version soon
expect 1 'not a 32-bit x86 plug-in' -- /bin/sh
expect 1 'No such file' -- /nonexistent/plugin.so
expect 1 'registered no method Nope' -- "$plugin" --call 'Nope(1)'
expect 1 'takes 4 argument' -- "$plugin" --call 'DrawRotatedTextZQX(1)'
expect 2 'a call looks like' -- "$plugin" --call 'DrawRotatedTextZQX'
expect 1 'argument 1 of DrawRotatedTextZQX \(Rotation as double\): "x" is not a double' -- "$plugin" --call 'DrawRotatedTextZQX(x, "a", 1, 2)'

# What the tool cannot honour: one line, and a non-zero exit.
draw=(--call 'DrawRotatedTextZQX(45, "Hello", 10, 20)')
expect 2 'the host has no entry NoSuchEntry to take away' -- "$plugin" --without NoSuchEntry
expect 1 'TextColour=1: the calls never read TextColour of the Graphics object' -- "$plugin" --set TextColour=1 "${draw[@]}"
expect 1 'Bold=true: no call ran on an object, so nothing read Bold' -- "$plugin" --set Bold=true
expect 2 'Bold=1: Bold is a Boolean property; give true or false' -- "$plugin" --set Bold=1 "${draw[@]}"
expect 1 'Bold=1: Bold was read as a Boolean \(REALGetPropValueBool\); give true or false' -- "$plugins/Greeter.so" --set Bold=1 --call 'Bold()'
expect 2 'TextSize=big: TextSize is an integer property' -- "$plugin" --set TextSize=big "${draw[@]}"
expect 2 'TextSize=4294967296: 4294967296 does not fit an integer' -- "$plugin" --set TextSize=4294967296 "${draw[@]}"
expect 1 'argument 3 of DrawRotatedTextZQX \(x as integer\): 4294967296 does not fit an integer' -- "$plugin" --call 'DrawRotatedTextZQX(45, "Hello", 4294967296, 20)'
expect 1 'argument 1 of DrawRotatedTextZQX \(Rotation as double\): 1e999 does not fit a double' -- "$plugin" --call 'DrawRotatedTextZQX(1e999, "Hello", 1, 2)'
expect 1 'argument 1 of Twice \(v as int64\): 9223372036854775808 does not fit an int64' -- "$plugins/Greeter.so" --call 'Twice(9223372036854775808)'
expect 2 'takes a finite number.*got nan' -- "$plugin" --host-version nan
expect 2 'takes a finite number.*got inf' -- "$plugin" --host-version inf
expect 2 'takes a finite number.*got 1e999' -- "$plugin" --host-version 1e999
expect 2 'got an empty one' -- "$plugin" --call ''
# The time limit's edges: 0 (none) and a day are taken, anything past them is not.
for limit in 0 86400; do
  expect 0 '^result as integer: 0$' -- "$plugins/Greeter.so" --call 'Greetings()' --time-limit "$limit"
done
for limit in 86400.001 -0.001 1e999 nan 1s ''; do
  expect 2 "--time-limit takes seconds from 0 \(no limit\) to 86400, such as 2.5; got $limit\$" -- "$plugin" --time-limit "$limit"
done
expect 2 'unknown option -x' -- "$plugin" -x
expect 1 'is a directory, not a plug-in' -- "$plugins"
expect 1 'the plug-in crashed in start-up: SIGSEGV' -- "$plugins/greeter_crash_in_start_up.so"
expect 1 'the plug-in crashed in Half: SIGSEGV' -- "$plugins/greeter_crash_in_call.so" --call 'Half(1)'
expect 1 'after Greet: String#[0-9]+ "a string nobody unlocks" still has 1 reference\(s\) outside the host' -- "$plugins/greeter_leak.so" --call 'Greet("Ann")'
expect 1 'class 1 "": empty class name' -- "$plugins/greeter_empty_class_name.so"

# Calls run in order on one object; results show as their declared type, owned by the host.
expect 0 '^result as integer: 2$' -- "$plugins/Greeter.so" --call 'Greet("Ann")' --call 'Greet("Bob")' --call 'Greetings()'
# --calls-from: a call on each line (blank ones skipped), in order with the --call options around it.
calls=$(mktemp -d)
trap 'rm -rf "$calls"' EXIT
printf 'Greet("Ann")\r\n\nGreet("Bob")\n' >"$calls/two.calls"
printf 'Greet("Ann")\nGreet(\n' >"$calls/bad.calls"
expect 0 '^result as integer: 3$' -- "$plugins/Greeter.so" --call 'Greet("Cy")' --calls-from "$calls/two.calls" --call 'Greetings()'
expect 0 '^result as integer: 2$' -- "$plugins/Greeter.so" --calls-from "$calls/two.calls" --call 'Greetings()'
expect 2 "^plugin-host: --calls-from $calls/bad.calls:2: " -- "$plugins/Greeter.so" --calls-from "$calls/bad.calls"
expect 2 "^plugin-host: --calls-from $calls/none.calls: " -- "$plugins/Greeter.so" --calls-from "$calls/none.calls"
expect 2 'goes without --check, --call, --calls-from and --log' -- "$plugins/Greeter.so" --fuzz --calls-from "$calls/two.calls"
expect 0 '^result as string: "Hello, Ann" \(the host.s now\)$' -- "$plugins/Greeter.so" --call 'Greet("Ann")'
expect 0 '^result as Greeter: Greeter#1 \(the host.s now\)$' -- "$plugins/Greeter.so" --call 'Myself()'
expect 0 '^result as color: &h00EDCBA9$' -- "$plugins/Greeter.so" --call 'Invert(&h123456)'
# The second call runs on the object the first made, not on a new one.
expect 0 '^result as Greeter: Greeter#1 ' -- "$plugins/Greeter.so" --call 'Add(1, 2)' --call 'Myself()'
expect 0 '^result as boolean: false$' -- "$plugins/Greeter.so" --call 'Same(new)'
expect 0 '^result as boolean: false$' -- "$plugins/Greeter.so" --call 'Same(nil)'
expect 0 '^calling TotalGreetings\(\) \(a global method\):$' -- "$plugins/Greeter.so" --call 'TotalGreetings()'
# The article goes by the class name's first letter, of either case.
expect 0 '^calling Greet\("Ann"\) on a Greeter object:$' -- "$plugins/Greeter.so" --call 'Greet("Ann")'
expect 0 '^calling Sum\(\[1, 2\]\) on an Arrays object:$' -- "$plugins/Arrays.so" --call 'Sum([1, 2])'
expect 0 '^calling Greet\("Ann"\) on an iGreeter object:$' -- "$plugins/greeter_lowercase_name.so" --call 'Greet("Ann")'
expect 0 'neither Boolean nor integer, so TextFont becomes a string' -- "$plugin" --set TextFont=Arial "${draw[@]}"

finish "demo: all cases passed"
