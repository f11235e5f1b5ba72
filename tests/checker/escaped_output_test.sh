#!/usr/bin/env bash
# Text a plug-in gives reaches plugin-host's output escaped: a class name with a newline and an
# escape sequence in it is shown as \n and \x1B, in the display, the call lines and the checker's
# notes, and no line of the output is one the plug-in wrote.
# Usage: escaped_output_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
plugin=$plugins/greeter_control_characters.so
. "$(dirname "$0")/../lib/expect.sh"
name='Greeter\\nfault: forged\\x1B\[31m'

expect() {  # expect PATTERN -- ARGS...: exit status 0, a line matching the pattern, no forged line
  local pattern=$1; shift 2
  run "$host" "$@"
  if [ "$rc" -ne 0 ] || ! has "$pattern" || grep -q '^fault: forged' <<<"$out" ||
     LC_ALL=C grep -q $'[\x01-\x09\x0B-\x1F\x7F]' <<<"$out"; then
    failed "plugin-host $* (exit $rc; wanted /$pattern/, no control character and no forged line):" "$(cat -A <<<"$out")"
  fi
}

expect "^  class \"$name\"\$" -- "$plugin"
expect "^calling Greet\(\"Ann\"\) on a $name object:\$" -- "$plugin" --call 'Greet("Ann")'
expect "^note: class 1 \"$name\", second-table method 1 " -- --check "$plugin"

finish "escaped output: no plug-in text breaks a line"
