#!/usr/bin/env bash
# Array calls with a value type the interface does not have must not compile: each is rejected
# as a call of a deleted overload, while the file's right calls compile.
# Usage: array_value_types_test.sh COMPILER SOURCE_DIR
set -uo pipefail
compiler=$1 source=$2
compile() {
  "$compiler" -m32 -std=c++20 -fsyntax-only -I"$source/library/include" \
    "$source/tests/library/array_value_types.cpp" "$@" 2>&1
}
. "$(dirname "$0")/../lib/expect.sh"
run compile
[ "$rc" -eq 0 ] || { failed "the right calls do not compile:" "$out"; finish; }
wrong_calls=(
  'REALSetArrayValue(array, 0, single)'   # would be promoted to the double setter
  'REALSetArrayValue(array, 0, 1.5f)'
  'REALSetArrayValue(array, 0, boolean)'  # no Boolean setter
  'REALSetArrayValue(array, 0, flag)'
  'REALInsertArrayValue(array, 0, boolean)'  # no Boolean insert
  'REALInsertArrayValue(array, 0, flag)'
  'REALGetArrayValue(array, 0, &flag)'    # the Boolean is unsigned char
)
for call in "${wrong_calls[@]}"; do
  does_not_compile "$call" 'deleted' -- compile "-DWRONG_CALL=$call"  # as a call of a deleted overload
done
finish "${#wrong_calls[@]} wrong calls rejected, the right ones compile"
