#!/usr/bin/env bash
# The reference generator against tables it does not know as they are: every row of the tables
# makes a row of the reference, and a line of a table that the compiled rows do not account for,
# or a table they leave out, stops it with a line that names it.
# Usage: reference_generator_test.sh MAKE_REFERENCE PUBLIC_INCLUDE_DIR
set -u
generator=$1 include=$2
. "$(dirname "$0")/../lib/expect.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run "$generator" "$work/reference.md" "$include" rb_plugin.h
rows=$(cat "$include"/rbplugin/*.inc | grep -c '^RB_')
[ "$rc" -eq 0 ] && grep -qx "## Host wrappers ($rows)" "$work/reference.md" &&
  [ "$(grep -c '^| `REAL\|^| `original\|^| `Graphics' "$work/reference.md")" -ge "$rows" ] ||
  failed "the reference of the tables as they are (exit $rc), wanted $rows wrappers" "$out"

# changed CHANGE EXPECTED: the generator on a copy of the headers changed by CHANGE (a shell
# command run in the copy) fails, and says EXPECTED.
changed() {
  rm -rf "$work/include" && cp -R "$include" "$work/include"
  (cd "$work/include" && eval "$1")
  run "$generator" "$work/reference.md" "$work/include" rb_plugin.h
  [ "$rc" -eq 1 ] && grep -qF -- "$2" <<<"$out" || failed "after '$1' (exit $rc), wanted '$2'" "$out"
}
last=$(wc -l <"$include/rbplugin/lifetime.inc")
changed "echo 'a line that is no row' >>rbplugin/lifetime.inc" \
  "rbplugin/lifetime.inc:$((last + 1)): not one row: a line that is no row"
changed "sed -i '1i // a comment that moves the rows' rbplugin/lifetime.inc" \
  "rbplugin/lifetime.inc:$((last + 1)): not one row: RB_WRAPPER("
changed "sed -i '\$d' rbplugin/lifetime.inc" "rbplugin/lifetime.inc: 1 row(s) on lines that are no rows"
changed "echo '// a table of its own' >rbplugin/extra.inc" "rbplugin/extra.inc: a table that table_rows.cpp does not include"

finish "reference generator: the rows are the compiler's, and no line of a table goes unread"
