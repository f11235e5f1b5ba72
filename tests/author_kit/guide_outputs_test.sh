#!/usr/bin/env bash
# Every output the guide shows after a marker is the output the kit prints. The marker, an HTML
# comment before an indented or a fenced block, runs the block's "$ " lines in the directory of the build's
# test plug-ins, with the PROGRAMs (plugin-host, the test kit's probe) on the path:
#   <!-- shown: the output of each "$ " line[; varies: WHAT[, WHAT]] -->
# or runs COMMAND once, the block being its output:
#   <!-- shown: the output of `COMMAND`[; varies: WHAT[, WHAT]] -->
# A marker may name a program the kit does not need ("; needs: valgrind" before "; varies"): on a
# machine without it that block is not compared, and the last line counts it.
# A command may write files in $WORK, a directory of its own. A line "..." of the block stands for any lines left out. What varies from run to run is named at
# the marker, and made the same on both sides: "stack addresses", "the stack overflow's line",
# "valgrind's process ids and addresses",
# "times" (of a test, in ms, and in a JUnit file) and "the sources' directories" (the kit's headers shown as installed,
# KIT/include, and the kit's own tests by their file's name). A marker without its block, or a
# command that prints other lines, fails.
# Usage: guide_outputs_test.sh SOURCE_DIR PLUGINS_DIR PROGRAM...
set -u
source=$1 plugins=$2
shift 2
path=$PATH
export WORK
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for program; do path=$(dirname "$program"):$path; done
. "$(dirname "$0")/../lib/expect.sh"

# normalised VARIES: standard input with what varies (a comma-separated list) made the same.
normalised() {
  local expressions=() what
  IFS=, read -ra varies <<<"$1"
  for what in "${varies[@]}"; do
    what=$(sed 's/^ *//; s/ *$//' <<<"$what")
    case $what in
      "stack addresses") expressions+=(-e 's/0xf[0-9a-f]{7}/0x(stack)/g') ;;
      # Any line of a function that recurses without end may be the one that meets the stack's end.
      "the stack overflow's line") expressions+=(-e 's/(a stack overflow, at [^ :]*):[0-9]+/\1:(line)/') ;;
      "valgrind's process ids and addresses") expressions+=(-e 's/^==[0-9]+==/==N==/' -e 's/ 0x[0-9A-F]+: / 0x(code): /') ;;
      times) expressions+=(-e 's/\([0-9]+ ms\)$/(N ms)/' -e 's/ time="[0-9.]+"/ time="N"/g') ;;
      "the sources' directories") expressions+=(-e "s|^$source/testkit/include/|KIT/include/|" -e "s|^$source/tests/[a-z_]*/||") ;;
      "") ;;
      *) echo "unknown: $what"; return 1 ;;
    esac
  done
  sed -E "${expressions[@]}" -e ''
}
# excerpt SHOWN: the output on standard input matches SHOWN, each "..." of it any lines.
excerpt() {
  python3 -c '
import re, sys
shown = sys.argv[1].split("\n")
pattern = "".join("(?:.*\n)*?" if line == "..." else re.escape(line) + "\n" for line in shown)
sys.exit(0 if re.fullmatch(pattern, sys.stdin.read()) else 1)' "$1"
}
# compare PAGE:LINE VARIES COMMAND SHOWN: the command's output, normalised, is the block's.
compare() {
  local where=$1 varies=$2 command=$3 shown=$4 printed wanted
  printed=$(cd "$plugins" && PATH="$path" bash -c "$command" 2>&1 | normalised "$varies")
  wanted=$(normalised "$varies" <<<"$shown")
  if excerpt "$wanted" <<<"$printed"; then passed; else
    failed "$where: the guide shows other output than \`$command\` prints" \
      "$(diff <(echo "$wanted") <(echo "$printed") | sed 's/^/    /')"
  fi
}

compared=0 uncompared=0
for page in "$source"/docs/guide/*.md; do
  name=$(basename "$page")
  # Each marker: its line, what it says, and the block after it: fenced, or up to a line that is
  # not indented.
  while IFS= read -r marker; do
    line=${marker%%:*} text=${marker#*:}
    block=$(tail -n +"$((line + 1))" "$page" | awk 'NR == 1 && /^```[a-z]*$/ {fenced = 1; next} fenced && /^```$/ {exit} fenced {print; next}
      NR == 1 && /^$/ {next} /^    / {print substr($0, 5); next} {exit}')
    varies= needs=
    [[ $text =~ \;\ varies:\ ([^;]*)\ --\>$ ]] && varies=${BASH_REMATCH[1]}
    [[ $text =~ \;\ needs:\ ([^ ;]*) ]] && needs=${BASH_REMATCH[1]}
    if [ -n "$needs" ] && ! command -v "$needs" >/dev/null; then
      echo "$name:$line: not compared, this machine has no $needs"
      uncompared=$((uncompared + 1))
    elif [ -z "$block" ]; then
      failed "$name:$line: a marker of shown output with no block after it"
    elif [[ $text =~ the\ output\ of\ \`([^\`]*)\` ]]; then
      compare "$name:$line" "$varies" "${BASH_REMATCH[1]}" "$block"
      compared=$((compared + 1))
    elif [[ $text == *'the output of each "$ " line'* ]]; then
      # The block's commands, each with the lines shown after it.
      command= shown=
      while IFS= read -r shown_line; do
        if [[ $shown_line == '$ '* ]]; then
          [ -z "$command" ] || compare "$name:$line" "$varies" "$command" "${shown%$'\n'}"
          command=${shown_line#'$ '} shown=
          compared=$((compared + 1))
        else
          shown+=$shown_line$'\n'
        fi
      done <<<"$block"
      [ -z "$command" ] || compare "$name:$line" "$varies" "$command" "${shown%$'\n'}"
    else
      failed "$name:$line: a marker of shown output that names no command: $text"
    fi
  done < <(grep -n '^<!-- shown: ' "$page")
done
[ "$compared" -ge 6 ] || failed "the guide's shown outputs: only $compared found"
echo "guide outputs: $compared compared, $failures failed, $uncompared not compared"
finish
