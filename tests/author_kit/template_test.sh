#!/usr/bin/env bash
# A new plug-in project made with the installed kit's rbplugin-new, as an author makes one: the
# command's refusals (a directory in use, a name that cannot go into the sources), then a project
# that configures, builds, tests, checks and packs with its own ci script and no edit, an archive
# holding exactly the stripped plug-in, the README, the LICENSE and the report of its tests and
# the checker, the same archive from a second pack, and packing refused, with no archive left,
# once any one test of the build fails: a fault only one test finds, one only the fuzz run finds,
# a README that is not the plug-in's; and refused when the file tested is not the file it was; a
# stack buffer's overrun failed by the sanitized build of the tests alone.
# Usage: template_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$build/template-test
rm -rf "$work" && mkdir -p "$work"
log=$work/log

. "$(dirname "$0")/../lib/expect.sh"
. "$(dirname "$0")/../lib/shown_output.sh"
# refused PATTERN COMMAND...: the command fails, says PATTERN, and leaves no project behind.
refused() {
  local pattern=$1; shift
  ! "$@" && grep -Eq -- "$pattern" "$log" && [ ! -e "$work/projects/made/CMakeLists.txt" ]
}

kit=$work/kit
cmake --install "$build" --prefix "$kit" >/dev/null
new=$kit/bin/rbplugin-new

# 1. What rbplugin-new refuses. Each name would break a source, the CMake file or the presets.
mkdir -p "$work/projects/made"
for name in 1Tally tally _Tally Tal-ly 'Tal ly' 'Tally;x' 'Tal$(id)' 'Tally"' 'Tälly' "$(printf 'Tally\nX')"; do
  succeeds "rbplugin-new refuses the name '$name'" -- refused "is not a plug-in name" "$new" "$work/projects/made" "$name"
done
succeeds "... and a directory's name that is not one, when NAME is not given" -- \
  refused "'my-plugin' is not a plug-in name" "$new" "$work/projects/my-plugin"
mkdir "$work/projects/made/.git"
succeeds "rbplugin-new refuses a directory that is not empty, if only of hidden files" -- \
  refused "is not empty" "$new" "$work/projects/made" Tally
rmdir "$work/projects/made/.git" && touch "$work/projects/file"
succeeds "rbplugin-new refuses a file in the directory's place" -- refused "not a directory" "$new" "$work/projects/file" Tally
odd="$work/odd&kit" && cp -R "$kit" "$odd"
succeeds "rbplugin-new refuses a kit whose path the presets cannot hold" -- \
  refused "the kit's path cannot go into the presets" "$odd/bin/rbplugin-new" "$work/projects/made" Tally
succeeds "rbplugin-new takes its name from the directory" -- "$new" "$work/projects/Counter"
succeeds "... which names the plug-in" -- grep -q 'rb_add_plugin(Counter src/plugin.cpp)' "$work/projects/Counter/CMakeLists.txt"

# 2. A project in an empty directory, built, tested, checked and packed by its ci script.
project=$work/projects/made
succeeds "rbplugin-new makes a project in an empty directory" -- "$new" "$project" Tally
succeeds "... whose presets name this kit" -- grep -q "\"RBPLUGIN_KIT\": \"$kit\"" "$project/CMakePresets.json"
succeeds "its ci script configures, builds, tests, checks and packs it" -- \
  sh -c "CMAKE_BUILD_PARALLEL_LEVEL=4 '$project/ci' >'$work/ci.log' 2>&1 || { cat '$work/ci.log'; exit 1; }"
succeeds "... running the tests and the check" -- grep -q "100% tests passed, 0 tests failed out of 4" "$work/ci.log"
succeeds "... and the tests again, built with the sanitizers" -- \
  grep -q "100% tests passed, 0 tests failed out of 1" "$work/ci.log"
succeeds "... the tests being several" -- sh -c "'$project/build/Tally_tests' | grep -Eq '\[  PASSED  \] [3-9] tests'"
# The check is the checker's report on the methods called, each of them, not on loading alone.
check_calls_every_method() {
  ctest --test-dir "$project/build" -R '^Tally_check$' -V >"$work/check.log" 2>&1 &&
    grep -q '^[0-9]*: calling Greet(' "$work/check.log" && grep -q '^[0-9]*: calling TallyClamp(' "$work/check.log"
}
succeeds "... the check calling each method of the plug-in" -- check_calls_every_method

archive=$project/build/packages/Tally-0.1.0.tar.gz
[ -f "$archive" ] || { echo "template: $passes passed, $failures failed (no archive to look into)"; exit 1; }
succeeds "the archive holds the plug-in, README, LICENSE and the report, and nothing else" -- \
  diff <(tar -tzf "$archive" | sort) <(printf 'Tally-0.1.0/%s\n' LICENSE README.md Tally.so check-report.txt)
unpacked=$work/unpacked
mkdir -p "$unpacked" && tar -xzf "$archive" -C "$unpacked"
shipped=$unpacked/Tally-0.1.0
sections() { readelf -SW "$1" | grep -Eo '\.(debug_[a-z_]+|symtab)' | sort -u; }
succeeds "the built plug-in has debug information" -- sh -c "readelf -SW '$project/build/Tally.so' | grep -q '\.debug_info'"
succeeds "... the packed one has neither debug information nor a symbol table" -- \
  test -z "$(sections "$shipped/Tally.so")"
succeeds "... and still loads, with the class named after the project" -- \
  sh -c "'$kit/bin/plugin-host' '$shipped/Tally.so' --call 'Greet(\"Ann\")' | grep -q 'on a Tally object'"
succeeds "the packed README and LICENSE are the project's" -- \
  sh -c "cmp '$shipped/README.md' '$project/README.md' && cmp '$shipped/LICENSE' '$project/LICENSE'"
succeeds "... the LICENSE naming the project" -- grep -q "the authors of Tally$" "$shipped/LICENSE"
report=$shipped/check-report.txt
report_names_every_test() {
  head -1 "$report" | grep -qx "Tally.so sha256 $(sha256sum <"$shipped/Tally.so" | cut -d' ' -f1)" &&
    diff <(grep '^passed: ' "$report") <(printf 'passed: %s\n' Tally_check Tally_fuzz Tally_readme Tally_tests) &&
    grep -qx 'checking packed/Tally.so' "$report" && tail -1 "$report" | grep -qx 'check: clean'
}
succeeds "the report names the packed file's digest, every test of the build passed, and a clean check" -- \
  report_names_every_test
pack() { (cd "$project/build" && cpack --config CPackConfig.cmake); }
packs_the_same() { cp "$archive" "$work/first.tar.gz" && pack && cmp "$archive" "$work/first.tar.gz"; }
succeeds "the same file packs again to the same archive, byte for byte" -- packs_the_same

# 3. A plug-in a test of the build fails is not packed, whichever test it is: each fault below
# is one that only that test finds. The pack rebuilds the plug-in, runs the build's tests on it
# and stops with one line naming the test; the earlier archive is gone.
# Each fault: the test that alone finds it, the file changed, and the change.
faults=(
  # A wrong greeting: the check's call and the fuzz run see no fault in it.
  "Tally_tests|src/plugin.cpp|s/\"Hello, \"/\"Hallo, \"/"
  # A divide by zero at the largest value, which no test and no call of the check passes.
  "Tally_fuzz|src/plugin.cpp|s/^  if (low > high) {$/  if (value == 2147483647) { volatile long zero = 0; return value \/ zero; }\n&/"
  # A README that writes a method the plug-in does not have.
  "Tally_readme|README.md|s/Greet(name as string) as string/Greet(name as string, times as integer) as string/"
)
for fault in "${faults[@]}"; do
  IFS='|' read -r test file change <<<"$fault"
  cp "$project/$file" "$work/original"
  sed -i "$change" "$project/$file"
  refuses "a plug-in only $test fails is not packed, the line naming $test alone" \
    "Tally.so is not packed: the test $test failed on it" -- pack
  succeeds "... and no archive is left" -- test ! -e "$archive"
  cp "$work/original" "$project/$file"
done

# 4. A plug-in that puts another file in place of one named like itself where it runs: in the
# tests, that is the built file. The pack sees it changed, whatever its tests made of it.
source=$project/src/plugin.cpp
cp "$source" "$work/original"
{ cat <<'EOF'
#include <stdio.h>
static void plant() {
  if (FILE* replacement = fopen("Tally.so.new", "w")) {
    fputs("not the tested plug-in\n", replacement);
    fclose(replacement);
    rename("Tally.so.new", "Tally.so");
  }
}
EOF
  sed 's/^void PluginEntry() {$/&\n  plant();/' "$work/original"; } >"$source"
refuses "a plug-in that replaces its own file while it is tested is not packed" \
  "Tally.so is not packed: .*/Tally.so changed while its tests ran" -- pack
succeeds "... and no archive is left" -- test ! -e "$archive"
cp "$work/original" "$source"

# shown_in_guide PAGE WHAT [LOG]: the block after the guide's marker for WHAT, on PAGE, is what
# its "$ " line prints, run in the project (KIT the kit), or, given a LOG, that LOG's output; what
# varies made the same.
guide=$(dirname "$0")/../../docs/guide
shown_in_guide() {
  local page=$guide/$1 line shown command printed
  local varies="the project's directory, the kit's directory, process ids, addresses, times"
  line=$(grep -n "^<!-- shown by the template's test: $2; varies: $varies -->\$" "$page" | cut -d: -f1)
  [ -n "$line" ] || { echo "no marker for $2 in $page"; return 1; }
  shown=$(shown_block "$page" "$line")
  command=$(sed -n '1s/^\$ //p' <<<"$shown" | sed "s|KIT/|$kit/|g")
  shown=$(sed '1{/^\$ /d}' <<<"$shown" | normalised "$varies")
  if [ $# -eq 3 ]; then printed=$(normalised "$varies" <"$3"); else
    printed=$(cd "$project" && bash -c "$command" 2>&1 | normalised "$varies")
  fi
  excerpt "$shown" <<<"$printed" || { diff <(echo "$shown") <(echo "$printed"); return 1; }
}

# 5. Greet writes one byte past a 16-byte stack buffer when a name fills it: by an index, which
# UBSan sees, or through a pointer a helper is given, which AddressSanitizer sees. The sanitized
# build's test fails, at the test's line, naming the line of the write, as the sanitizer's report
# does; that build is never installed. The build that is packed passes the test and packs, needing
# the C library alone.
cp "$source" "$work/plugin.cpp"
tests=$project/tests/plugin_test.cpp
cp "$tests" "$work/plugin_test.cpp"
sanitized=$project/build-sanitized
printf '%s\n' '#include <rbplugin/testkit/plugin_test.h>' 'class TallyTest : public sim::PluginFixture {};' \
  'TEST_F(TallyTest, GreetsAFullRoom) { call("Greet", {"Alexandra"}); }' >"$tests"
# sanitizer|how the last byte is written (a sed expression on the line that writes it)|the line that writes it
plants=(
  "UndefinedBehaviorSanitizer: out-of-bounds-index|s/^  text\[length++\] = '!';/&/|^  text\[length++\] = '!';"
  "AddressSanitizer: stack-buffer-overflow|s/^  text\[length++\] = '!';/  put(text + length++, '!');/|^__attribute__((noinline)) void put"
)
for plant in "${plants[@]}"; do
  IFS='|' read -r finding writing line <<<"$plant"
  sed -e 's/char text\[128\];/char text[16];/' -e 's/room = sizeof text - length - 1;/room = sizeof text - length;/' -e "$writing" \
    -e 's/^namespace {$/&\n__attribute__((noinline)) void put(char* at, char c) { *at = c; }/' "$work/plugin.cpp" >"$source"
  write=$(grep -n "$line" "$source" | cut -d: -f1)
  succeeds "$finding: the overrun is planted" -- sh -c "[ -n '$write' ] && grep -q 'char text\[16\]' '$source'"
  succeeds "... and the sanitized build builds it" -- cmake --build "$sanitized"
  ! ctest --test-dir "$sanitized" --output-on-failure >"$log.sanitized" 2>&1
  succeeds "... whose test fails at its line, naming the write's file:line" -- sh -c "grep -q 'plugin_test.cpp:3: Failure' '$log.sanitized' &&
    grep -Eq \"^the plug-in ended the process in Greet, with exit status 1; the sanitizer's report: $finding [^ ]*src/plugin.cpp:$write[: ]\" '$log.sanitized' &&
    grep -qx 'in the call Greet(\"Alexandra\")' '$log.sanitized'"
  succeeds "... as the sanitizer's report does" -- grep -Eq "^ +#0 0x[0-9a-f]+ in .*src/plugin.cpp:$write\$" "$log.sanitized"
  succeeds "... and as the guide shows it" -- shown_in_guide 07-testing.md "$finding" "$log.sanitized"
done
succeeds "the sanitized plug-in needs the sanitizer's runtime" -- sh -c "readelf -d '$sanitized/Tally.so' | grep -q 'NEEDED.*libasan'"
refuses "that build is not installed" "Tally.so is built with the sanitizers \(RB_PLUGIN_SANITIZE\), for tests only" -- \
  cmake --install "$sanitized" --prefix "$work/sanitized-install"
succeeds "... leaving no plug-in installed" -- test ! -e "$work/sanitized-install/Tally.so"
succeeds "the packed build passes the same test" -- sh -c "cmake --build '$project/build' && ctest --test-dir '$project/build' -R Tally_tests"
succeeds "... and packs a plug-in that needs the C library alone" -- sh -c "cd '$project/build' && cpack --config CPackConfig.cmake >/dev/null &&
  rm -rf '$unpacked' && mkdir -p '$unpacked' && tar -xzf '$archive' -C '$unpacked' &&
  [ \"\$(readelf -d '$shipped/Tally.so' | grep NEEDED)\" = ' 0x00000001 (NEEDED)                     Shared library: [libc.so.6]' ]"
cp "$work/plugin.cpp" "$source"
cp "$work/plugin_test.cpp" "$tests"

# 6. Clamp writes through a nil pointer when its bounds are the wrong way round: the pages on
# debugging show the test's line of it, and where gdb stops, in the tests run in process and in
# plugin-host --in-process.
sed -i 's|^    RaiseOutOfBoundsException("TallyClamp: low must not be above high");$|    *static_cast<volatile long*>(nullptr) = low;|' "$source"
succeeds "a crash in Clamp is planted, and built" -- sh -c "grep -q 'nullptr) = low;' '$source' && cmake --build '$project/build'"
succeeds "the guide shows the supervised test's failure as it prints it" -- shown_in_guide 07-testing.md "the crash, supervised"
if command -v gdb >/dev/null; then
  succeeds "... and gdb stopping at it in the tests run in process" -- shown_in_guide 07-testing.md "gdb, in the tests"
  succeeds "... and in plugin-host --in-process" -- shown_in_guide 08-checking.md "gdb, in plugin-host"
else
  echo "no gdb: the guide's gdb sessions are not compared"
fi
cp "$work/plugin.cpp" "$source"
cmake --build "$project/build" >/dev/null

echo "template: $passes passed, $failures failed"
finish
