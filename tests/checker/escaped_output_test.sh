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

# Whatever bytes a --call's text holds, and whatever becomes of the call (made on a class's object
# or as a global method, or refused: unterminated, no call, an argument or a MemoryBlock that is
# none), the tool shows the text on one line: no control byte of it reaches the output raw, neither
# alone nor after a backslash that would begin an escape, and no line begins with what followed it.
for piece in $'\t' $'\n' $'\e[31m' $'\\\t' $'\\\n' $'\\\e' $'\\x\n' $'\\x4\t'; do
  for call in "TotalGreetings(${piece})" "Greet(\"${piece}forged\")" "Greet(\"${piece}forged)" "Greet${piece}forged" \
              "Difference(1, ${piece}forged)" "Difference(1, \"${piece}forged\")" \
              "Blocks.so Checksum(x${piece}forged)" "Blocks.so Checksum(MemoryBlock(\"${piece}forged))"; do
    target=$plugins/Greeter.so
    [ "${call#Blocks.so }" = "$call" ] || target=$plugins/Blocks.so call=${call#Blocks.so }
    run "$host" "$target" --call "$call"
    if LC_ALL=C grep -q $'[\x01-\x09\x0B-\x1F\x7F]' <<<"$out" || grep -q '^forged' <<<"$out" ||
       ! grep -q '^calling \|^plugin-host: ' <<<"$out"; then
      failed "plugin-host --call $(printf %q "$call") (exit $rc; wanted the call or its refusal, on one line):" "$(cat -A <<<"$out" | tail -3)"
    else
      passed
    fi
  done
done

finish "escaped output: no plug-in text breaks a line"
