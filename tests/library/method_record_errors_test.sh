#!/usr/bin/env bash
# Method records made from a function that does not fit them must not compile, each stopped by a
# line that names the cause; the right ones compile into plain data, with nothing to run at
# start-up, even unoptimised.
# Usage: method_record_errors_test.sh COMPILER SOURCE_DIR GENERATED_INCLUDE_DIR
set -uo pipefail
compiler=$1 source=$2 generated=$3
object=$(mktemp --suffix=.o)
trap 'rm -f "$object"' EXIT
compile() {
  "$compiler" -m32 -std=c++20 -O0 -fPIC -c -o "$object" -I"$source/library/include" \
    -I"$generated" "$source/tests/library/method_record_errors.cpp" "$@" 2>&1
}
. "$(dirname "$0")/../lib/expect.sh"
run compile
[ "$rc" -eq 0 ] || { failed "the right records do not compile:" "$out"; finish; }
if readelf -SW "$object" | grep -qE '\.init_array|\.ctors'; then
  failed "the right records are initialised at start-up, not laid down as data:" "$(readelf -SW "$object" | grep init)"
fi
# Each wrong record, then the line its compile must print.
wrong_records=(
  'rb::methodTable<rb::method<&Repeat, "Repeat", "text", "times", "extra">()>'
  'rb::method: the parameter names given are not one for each declared parameter'
  'rb::methodTable<rb::method<&Repeat, "Repeat", "text">()>'
  'rb::method: the parameter names given are not one for each declared parameter'
  'rb::methodTable<rb::method<&Wide, "Wide", "text", "times">()>'
  'rb::method: parameter 2 has a C++ type with no host type word'
  'rb::methodTable<rb::method<&UntypedMean, "UntypedMean", "values">()>'
  'rb::method: an array parameter is an rb::Array<Element>* (rb::Array<double>*)'
  'rb::methodTable<rb::method<&UntypedCopy, "UntypedCopy">()>'
  'rb::method: an array result is an rb::Array<Element>* (rb::Array<double>*)'
  'rb::methodTable<rb::method<&Unsigned, "Unsigned">()>'
  'rb::method: the result has a C++ type with no host type word'
  'rb::methodTable<rb::method<&CelsiusOf, "CelsiusOf", "fahrenheit">()>'
  "rb::method: a class method's first parameter must be the object handle"
  'rb::methodRecord<rb::globalMethod<&Poke, "Poke", "object">()>'
  'rb::globalMethod: parameter 1 has a C++ type with no host type word'
  'rb::methodTable<rb::method<&Repeat, "Repeat", "text", "two words">()>'
  'rb::method: the name of parameter 2 is not a word'
  'rb::methodTable<rb::method<&Repeat, "Re peat", "text", "times">()>'
  "rb::method: the method's name is not a word"
  'rb::methodTable<rb::method<&Repeat, "9Lives", "text", "times">()>'
  "rb::method: the method's name is not a word"
  'rb::methodRecord<rb::globalMethod<&CelsiusOf, "0x10", "fahrenheit">()>'
  "rb::globalMethod: the method's name is not a word"
  'rb::methodTable<rb::method<&Repeat, "", "text", "times">()>'
  "rb::method: the method's name is not a word"
  'rb::methodTable<rb::method<&Repeat, "Re-peat", "text", "times">()>'
  "rb::method: the method's name is not a word"
  'rb::methodTable<rb::method<&Repeat, "Grüße", "text", "times">()>'
  "rb::method: the method's name is not a word"
  'rb::methodTable<rb::method<&Repeat, "Repeat", "1st", "times">()>'
  'rb::method: the name of parameter 1 is not a word'
  'rb::methodRecord<rb::globalMethod<&CelsiusOf, "CelsiusOf", "">()>'
  'rb::globalMethod: the name of parameter 1 is not a word'
  'rb::methodTable<rb::method<&Thirteen, "Thirteen", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m">()>'
  'rb::method: a parameter past the 12th has a C++ type with no host type word'
  'rb::methodTable<rb::method<&Thirteen, "Thirteen", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l">()>'
  'rb::method: the parameter names given are not one for each declared parameter'
  'rb::methodTable<rb::method<&Alone, "Alone">()>'
  "rb::method: a class method's first parameter must be the object handle"
  'rb::methodTable<rb::method<42, "Answer">()>'
  'rb::method: the first template argument must be the address of a function'
  'rb::methodTable<>'
  'rb::methodTable: a table holds one method or more'
  'rb::methodRecord<rb::method<&Repeat, "Repeat", "text", "times">()>'
  'rb::methodRecord: a record registered alone is an rb::globalMethod'
  'rb::methodTable<rb::globalMethod<&CelsiusOf, "CelsiusOf", "fahrenheit">()>'
  'rb::methodTable: a class'"'"'s table holds rb::method records'
)
for ((i = 0; i < ${#wrong_records[@]}; i += 2)); do
  record=${wrong_records[i]} expected=${wrong_records[i + 1]}
  does_not_compile "$record" "$expected" -- compile "-DWRONG_RECORD=$record"
done
finish "$((${#wrong_records[@]} / 2)) wrong records rejected, each with its line; the right ones are data"
