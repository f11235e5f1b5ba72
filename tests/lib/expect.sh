# What every shell test does, sourced by each: count its cases, name each failed one with the
# output that shows why, and end with exit status 0 only when no case failed.
#   . "$(dirname "$0")/../lib/expect.sh"
failures=0 passes=0

# show_output: how a failed case shows its output (standard input); a test may cut it shorter.
show_output() { cat; }

# failed WHAT [OUTPUT]: one case failed; its line names it, then the output, if any, follows.
failed() {
  echo "FAILED: $1"
  [ -z "${2:-}" ] || show_output <<<"$2"
  failures=$((failures + 1))
}
passed() { passes=$((passes + 1)); }

# run COMMAND...: runs it, with its standard output and error in $out and its exit status in $rc.
run() {
  rc=0
  out=$("$@" 2>&1) || rc=$?
}

# source_line FILE TEXT: the number of the line of FILE that holds TEXT (the first), so that a
# test names a line of a test plug-in's source without restating its number.
source_line() { grep -nF -- "$2" "$1" | head -1 | cut -d: -f1; }

# has PATTERN: a line of $out matches the extended regular expression.
has() { grep -Eq -- "$1" <<<"$out"; }

# does_not_compile CASE TEXT -- COMPILE_COMMAND...: the compile fails, and its output holds TEXT.
does_not_compile() {
  local what=$1 text=$2; shift 3
  run "$@"
  if [ "$rc" -eq 0 ]; then
    failed "compiles, but must not: $what"
  elif ! grep -qF -- "$text" <<<"$out"; then
    failed "rejected, but without \"$text\": $what" "$(grep -E 'error' <<<"$out" | head -5)"
  fi
}

# The cases of a test whose commands say much: each command's output goes to $log (set by the
# test), shown only when the case fails.
#   succeeds WHAT -- COMMAND...           the command succeeds
#   prints WHAT PATTERN -- COMMAND...     ... and a line of its output matches PATTERN
#   refuses WHAT PATTERN -- COMMAND...    the command fails, and a line of its output matches PATTERN
failed_log() { failed "$1" "$(sed 's/^/    /' "$log")"; }
succeeds() {
  local what=$1; shift 2
  if "$@" >"$log" 2>&1; then passed; else failed_log "$what"; fi
}
prints() {
  local what=$1 pattern=$2; shift 3
  if "$@" >"$log" 2>&1 && grep -Eq -- "$pattern" "$log"; then passed; else failed_log "$what (wanted /$pattern/)"; fi
}
refuses() {
  local what=$1 pattern=$2; shift 3
  if ! "$@" >"$log" 2>&1 && grep -Eq -- "$pattern" "$log"; then passed; else
    failed_log "$what (wanted a failure with /$pattern/)"
  fi
}

# finish [LINE_IF_ALL_PASSED [LINE_IF_ANY_FAILED]]: the test's last line, and its exit status.
finish() {
  if [ "$failures" -eq 0 ]; then
    [ -z "${1:-}" ] || echo "$1"
  else
    [ -z "${2:-}" ] || echo "$2"
  fi
  exit $((failures > 0))
}
