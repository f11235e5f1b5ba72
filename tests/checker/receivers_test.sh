#!/usr/bin/env bash
# plugin-host on calls of two classes (tests/plugins/sketch.cpp): the plug-in's own Sketch, whose
# calls share one object, and its extension of Graphics, each of whose calls names its class and
# runs on a new Graphics object. One check covers both; a fuzz run of both finds nothing, and one
# of the build that crashes in the Graphics method prints a reproduce line that names Graphics and
# that --check shows the same fault with.
# Usage: receivers_test.sh PLUGIN_HOST LIBRARY TEST_PLUGINS_DIR
set -u
host=$1 library=$2 plugins=$3
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }
graphics() { grep -oE 'Graphics#[0-9]+' <<<"$1" | sort -u | wc -l; }

run "$host" "$plugins/Sketch.so" --check --call 'Frame(new, 5)' --call 'Graphics.Underline("Hi", 3, 4)' \
  --call 'Frame(nil, 1)' --call 'Graphics.Underline("", -1, 0)'
[ $rc -eq 0 ] && has '^check: clean$' &&
  has '^calling Frame\(new, 5\) on a Sketch object:$' &&
  has '^calling Graphics\.Underline\("Hi", 3, 4\) on a new Graphics object:$' &&
  has '^  RuntimeGraphicsDrawString\(Graphics#[0-9]+, String#[0-9]+ "Hi", 0x3, 0x4, 0x0\)$' &&
  [ "$(grep -c '^result as integer: ' <<<"$out")" -eq 2 ] ||
  failed "one check of the class's method and the extension's (exit $rc)" "$out"
# The Frame's argument and each Underline's object: three Graphics objects.
[ "$(graphics "$out")" -eq 3 ] || failed "each Graphics call on an object of its own" "$(grep Graphics <<<"$out")"

# A call that does not name its class runs on the one object of the calls; of another class it is
# refused, and nothing of it is made.
run "$host" "$plugins/Sketch.so" --check --call 'Frame(nil, 1)' --call 'Underline("x", 1, 2)' --call 'Frame(nil, 2)'
[ $rc -eq 1 ] && has '^check: 1 fault\(s\)$' &&
  has '^fault: Underline is a method of class Graphics \(Graphics\.Underline\(\.\.\.\) calls it on a new object of it\), but the calls run on one Sketch object$' &&
  ! has 'calling Underline' && ! has 'RuntimeGraphicsDrawString' && has '^calling Frame\(nil, 2\) on a Sketch object:$' ||
  failed "a Graphics method called on the Sketch object (exit $rc)" "$out"

# --set gives its properties to the object a named class's call runs on, and counts what it read.
draw='Graphics.DrawRotatedTextZQX(45, "Hello", 10, 20)'
run "$host" "$library" --check --set Bold=true --set TextSize=30 --call "$draw" --call "$draw"
[ $rc -eq 0 ] && has '^check: clean$' && [ "$(grep -cE 'REALGetPropValueBool\(Graphics#[0-9]+, "Bold", 0x[0-9a-f]+\) -> 0x1' <<<"$out")" -eq 2 ] &&
  [ "$(graphics "$out")" -eq 2 ] || failed "--set on the new objects of a named class (exit $rc)" "$out"
run "$host" "$plugins/Sketch.so" --check --set Bold=true --call 'Frame(nil, 1)' --call 'Graphics.Underline("a", 1, 2)'
[ $rc -eq 1 ] && has '^fault: --set Bold=true: the calls never read Bold of the Sketch and Graphics objects$' ||
  failed "a --set property no call on either class read (exit $rc)" "$out"

# A --set value that fits no object's property is refused once, however many objects the calls
# run on: each named call's new one and the shared one.
run "$host" "$plugins/Sketch.so" --check --set Bold=abc --call 'Graphics.Underline("a", 1, 2)' \
  --call 'Graphics.Underline("b", 1, 2)' --call 'Frame(nil, 1)'
[ "$(grep -c '^fault: --set Bold=abc' <<<"$out")" -eq 1 ] && has '^check: 1 fault\(s\)$' ||
  failed "a misfit --set refused once for all the objects (exit $rc)" "$out"
run "$host" "$library" --check --set Bold=abc --call "$draw" --call "${draw#Graphics.}"
[ "$(grep -c '^fault: --set Bold=abc' <<<"$out")" -eq 1 ] && has '^check: 1 fault\(s\)$' ||
  failed "a misfit --set refused once for a named call's object and the shared one of the same class (exit $rc)" "$out"

run "$host" "$plugins/Sketch.so" --fuzz --runs 2000 --time-limit 2
[ $rc -eq 0 ] && grep -qx 'fuzz: 6000 calls, no fault' <<<"$out" || failed "fuzz of both classes' methods and the global one (exit $rc)" "$out"

plugin=$plugins/sketch_underline_above_top.so
out=$("$host" "$plugin" --fuzz --runs 2000 --time-limit 2 2>/dev/null); rc=$?
fault=$(grep '^fault: ' <<<"$out")
line=$(grep '^reproduce: ' <<<"$out")
if [ $rc -ne 1 ] ||
   ! grep -Eqx 'fault: the plug-in crashed in Underline: SIGSEGV \(Segmentation fault\), .* at sketch\.cpp:[0-9]+ in \(anonymous namespace\)::Underline\(REALgraphicsStruct\*, REALstringStruct\*, int, int\)' <<<"$fault" ||
   [ "$line" != "reproduce: --call 'Graphics.Underline(\"\", 0, -1)'" ]; then
  failed "fuzz of the crash behind the Graphics method (exit $rc)" "$out"
else
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); rc=$?
  [ $rc -eq 1 ] && grep -qxF -- "$fault" <<<"$check" && grep -qx 'calling Graphics.Underline("", 0, -1) on a new Graphics object:' <<<"$check" ||
    failed "--check of the reproduce line of the Graphics method (exit $rc), wanted '$fault'" "$check"
fi

finish "receivers: all cases passed" "receivers: $failures failed"
