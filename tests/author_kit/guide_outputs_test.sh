#!/usr/bin/env bash
# Every output the guide shows after a marker is the output the kit prints. The marker, an HTML
# comment before an indented or a fenced block, runs the block's "$ " lines in the directory of
# the build's test plug-ins, with the PROGRAMs (plugin-host, the test kit's probe) on the path:
#   <!-- shown: the output of each "$ " line[; varies: WHAT[, WHAT]] -->
# or runs COMMAND once, the block being its output:
#   <!-- shown: the output of `COMMAND`[; varies: WHAT[, WHAT]] -->
# A marker may name a program the kit does not need ("; needs: valgrind" before "; varies"): on a
# machine without it that block is not compared, and the last line counts it.
# A command may write files in $WORK, a directory of its own. A line "..." of the block stands
# for any lines left out. What varies from run to run is named at the marker, and made the same on
# both sides (the names: tests/lib/shown_output.sh). A marker without its block, or a command
# that prints other lines, fails. A marker "<!-- shown by the ... test: ..." is of an output that
# needs a project of its own: the test it names (the pack gate's, the author kit's, the
# template's) compares that block.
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
. "$(dirname "$0")/../lib/shown_output.sh"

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
  # Each marker: its line, what it says, and the block after it.
  while IFS= read -r marker; do
    line=${marker%%:*} text=${marker#*:}
    block=$(shown_block "$page" "$line")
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
