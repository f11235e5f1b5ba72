# What the guide shows of an output, and the output compared with it, for the tests that print
# the outputs again. Sourced after expect.sh.
#   . "$(dirname "$0")/../lib/shown_output.sh"

# shown_block PAGE LINE: the block after the marker on LINE of PAGE: fenced, or indented up to
# the first line that is neither indented nor empty (the indent taken off).
shown_block() {
  tail -n +"$(($2 + 1))" "$1" | awk 'NR == 1 && /^```[a-z]*$/ {fenced = 1; next} fenced && /^```$/ {exit} fenced {print; next}
    /^    / {print substr($0, 5); next} /^$/ {print; next} {exit}'
}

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
      # A test's in ms, and a JUnit file's.
      times) expressions+=(-e 's/\([0-9]+ ms\)$/(N ms)/' -e 's/ time="[0-9.]+"/ time="N"/g') ;;
      # The kit's headers as an installed kit has them, KIT/include, and the kit's own tests by
      # their file's name.
      "the sources' directories") expressions+=(-e "s|^$source/testkit/include/|KIT/include/|" -e "s|^$source/tests/[a-z_]*/||") ;;
      # For a project made by a test: its directory and the kit's, shown as PROJECT and KIT.
      "the project's directory") expressions+=(-e "s|$project/|PROJECT/|g") ;;
      "the kit's directory") expressions+=(-e "s|$kit/|KIT/|g") ;;
      # A command's own directory, $WORK, shown as a reader's.
      "the working directory") expressions+=(-e "s|$WORK/|/home/ann/Hello/|g") ;;
      "process ids") expressions+=(-e 's/==[0-9]+==/==N==/g') ;;
      addresses) expressions+=(-e 's/0x[0-9a-f]+/0x(address)/g') ;;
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
