#!/usr/bin/env bash
# The shell tests' helper (tests/lib/expect.sh) on cases that fail: each failed case is named with
# the output that shows why, is counted, and makes the test's exit status 1; cases that pass are
# counted and print nothing.
# The test judges without the helper, which a fault in it would otherwise hide.
# Usage: expect_helper_test.sh
set -u
helper=$(dirname "$0")/expect.sh
status=0
wrong() { echo "FAILED: $1"; echo "$2"; status=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A test of a few cases, each passing or failing as its name says, run as a test of its own.
cat >"$work/cases.sh" <<'CASES'
set -euo pipefail
. "$1"
log=$2/log
succeeds "passes: true" -- true
succeeds "fails: false" -- sh -c 'echo said by false; exit 1'
prints "passes: echo hi" "^hi$" -- echo hi
prints "fails: echo hi for ho" "^ho$" -- echo hi
prints "fails: a match, but the command fails" "^hi$" -- sh -c 'echo hi; exit 1'
refuses "passes: a refusal" "^no$" -- sh -c 'echo no; exit 2'
refuses "fails: a refusal that succeeds" "^no$" -- echo no
run sh -c 'echo out; echo err >&2; exit 3'
[ "$rc" -eq 3 ] && has '^out$' && has '^err$' || failed "run keeps neither the status nor both outputs"
failed "fails: by name" "its output"
echo "counted: $passes passed, $failures failed"
finish "all passed" "some failed"
CASES
out=$(bash "$work/cases.sh" "$helper" "$work" 2>&1); rc=$?
wanted="FAILED: fails: false
    said by false
FAILED: fails: echo hi for ho (wanted /^ho$/)
    hi
FAILED: fails: a match, but the command fails (wanted /^hi$/)
    hi
FAILED: fails: a refusal that succeeds (wanted a failure with /^no$/)
    no
FAILED: fails: by name
its output
counted: 3 passed, 5 failed
some failed"
[ "$rc" -eq 1 ] && [ "$out" = "$wanted" ] || wrong "a test with failed cases (exit $rc), wanted exit 1 and:
$wanted
got:" "$out"

# A test whose cases all pass says its line and exits 0.
printf '. "%s"\nsucceeds "true" -- true\nfinish "all passed" "some failed"\n' "$helper" >"$work/passing.sh"
out=$(log=$work/log bash "$work/passing.sh" 2>&1); rc=$?
[ "$rc" -eq 0 ] && [ "$out" = "all passed" ] || wrong "a test whose cases pass (exit $rc), wanted exit 0 and 'all passed'" "$out"

[ $status -eq 0 ] && echo "expect helper: failed cases named, counted and failing the test"
exit $status
