#!/usr/bin/env bash
# Text a plug-in gives reaches plugin-host's output escaped: a class name with a newline and an
# escape sequence in it is shown as \n and \x1B, in the display, the call lines and the checker's
# notes, and no line of the output is one the plug-in wrote.
# Usage: escaped_output_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
plugin=$plugins/greeter_control_characters.so
failures=0
name='Greeter\\nfault: forged\\x1B\[31m'

expect() {  # expect PATTERN -- ARGS...: exit status 0, a line matching the pattern, no forged line
  local pattern=$1; shift 2
  local out rc
  out=$("$host" "$@" 2>&1); rc=$?
  if [ "$rc" -ne 0 ] || ! grep -Eq -- "$pattern" <<<"$out" || grep -q '^fault: forged' <<<"$out" ||
     LC_ALL=C grep -q $'[\x01-\x09\x0B-\x1F\x7F]' <<<"$out"; then
    echo "FAILED: plugin-host $* (exit $rc; wanted /$pattern/, no control character and no forged line):"
    echo "$out" | cat -A
    failures=$((failures + 1))
  fi
}

expect "^  class \"$name\"\$" -- "$plugin"
expect "^calling Greet\(\"Ann\"\) on a $name object:\$" -- "$plugin" --call 'Greet("Ann")'
expect "^note: class 1 \"$name\", second-table method 1 " -- --check "$plugin"

[ "$failures" -eq 0 ] && echo "escaped output: no plug-in text breaks a line"
exit $((failures > 0))
