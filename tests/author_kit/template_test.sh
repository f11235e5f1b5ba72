#!/usr/bin/env bash
# A new plug-in project made with the installed kit's rbplugin-new, as an author makes one: the
# command's refusals (a directory in use, a name that cannot go into the sources), then a project
# that configures, builds, tests, checks and packs with its own ci script and no edit, an archive
# holding exactly the stripped plug-in, the README, the LICENSE and a clean report of the checker,
# the checked bytes packed whatever the plug-in writes while it is checked, a stack buffer's
# overrun failed by the sanitized build of the tests alone, and packing refused once the checker
# finds a fault.
# Usage: template_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$build/template-test
rm -rf "$work" && mkdir -p "$work"
log=$work/log

. "$(dirname "$0")/../lib/expect.sh"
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
succeeds "... running the tests and the check" -- grep -q "100% tests passed, 0 tests failed out of 3" "$work/ci.log"
succeeds "... and the tests again, built with the sanitizers" -- \
  grep -q "100% tests passed, 0 tests failed out of 1" "$work/ci.log"
succeeds "... the tests being several" -- sh -c "'$project/build/Tally_tests' | grep -Eq '\[  PASSED  \] [3-9] tests'"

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
succeeds "the report is the check of the packed file, with a call of each method, clean" -- \
  sh -c "head -1 '$shipped/check-report.txt' | grep -qx 'checking packed/Tally.so' &&
    grep -q '^calling Greet(\"World\")' '$shipped/check-report.txt' &&
    grep -q '^calling TallyClamp(5, 0, 3)' '$shipped/check-report.txt' &&
    tail -1 '$shipped/check-report.txt' | grep -qx 'check: clean'"

# 3. A plug-in that, while it is checked, writes a file in its working directory and puts another
# file in place of one named like itself: neither is packed, the file the checker read is.
source=$project/src/plugin.cpp
cp "$source" "$work/plugin.cpp"
{ cat <<'EOF'
#include <stdio.h>
static void plant() {
  if (FILE* planted = fopen("planted.txt", "w")) fclose(planted);
  if (FILE* replacement = fopen("Tally.so.new", "w")) {
    fputs("not the checked plug-in\n", replacement);
    fclose(replacement);
    rename("Tally.so.new", "Tally.so");
  }
}
EOF
  sed 's/^void PluginEntry() {$/&\n  plant();/' "$work/plugin.cpp"; } >"$source"
checks=$project/build/pack-check
succeeds "the planting plug-in builds and packs, its check clean" -- \
  sh -c "cmake --build '$project/build' --target Tally && cd '$project/build' && cpack --config CPackConfig.cmake"
succeeds "... having planted its files where it was checked" -- \
  sh -c "[ -f '$checks/planted.txt' ] && grep -qx 'not the checked plug-in' '$checks/Tally.so'"
succeeds "... which the archive holds none of" -- \
  diff <(tar -tzf "$archive" | sort) <(printf 'Tally-0.1.0/%s\n' LICENSE README.md Tally.so check-report.txt)
rm -rf "$unpacked" && mkdir -p "$unpacked" && tar -xzf "$archive" -C "$unpacked"
succeeds "... its plug-in the very bytes checked, which load" -- sh -c "cmp '$shipped/Tally.so' '$checks/packed/Tally.so' &&
  '$kit/bin/plugin-host' '$shipped/Tally.so' --call 'Greet(\"Ann\")' | grep -q 'on a Tally object'"
prints "... and its report that check's, clean" '^check: clean$' -- tail -1 "$shipped/check-report.txt"
cp "$work/plugin.cpp" "$source"

# 4. Greet writes one byte past a 16-byte stack buffer when a name fills it: by an index, which
# UBSan sees, or through a pointer a helper is given, which AddressSanitizer sees. The sanitized
# build's test fails, at the test's line, naming the line of the write, as the sanitizer's report
# does; that build is never installed. The build that is packed passes the test and packs, needing
# the C library alone.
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
done
succeeds "the sanitized plug-in needs the sanitizer's runtime" -- sh -c "readelf -d '$sanitized/Tally.so' | grep -q 'NEEDED.*libasan'"
refuses "that build is not installed" "Tally.so is built with the sanitizers \(RB_PLUGIN_SANITIZE\), for tests only" -- \
  cmake --install "$sanitized" --prefix "$work/sanitized-install"
succeeds "... leaving no plug-in installed" -- test ! -e "$work/sanitized-install/Tally.so"
succeeds "the packed build passes the same test" -- sh -c "cmake --build '$project/build' && ctest --test-dir '$project/build' -R Tally_tests"
succeeds "... and packs a plug-in that needs the C library alone" -- sh -c "cd '$project/build' && cpack --config CPackConfig.cmake &&
  rm -rf '$unpacked' && mkdir -p '$unpacked' && tar -xzf '$archive' -C '$unpacked' &&
  [ \"\$(readelf -d '$shipped/Tally.so' | grep NEEDED)\" = ' 0x00000001 (NEEDED)                     Shared library: [libc.so.6]' ]"
cp "$work/plugin.cpp" "$source"
cp "$work/plugin_test.cpp" "$tests"

# 5. A plug-in the checker finds a fault in is not packed: Greet keeps its UTF-8 copy.
sed -i 's/    REALUnlockString(utf8);//' "$project/src/plugin.cpp"
succeeds "the changed plug-in builds" -- cmake --build "$project/build" --target Tally
succeeds "packing stops, with the checker's findings, and the earlier archive is gone" -- sh -c \
  "ls '$project/build/packages'/*.tar.gz >/dev/null &&
    ! (cd '$project/build' && cpack --config CPackConfig.cmake) >'$log.pack' 2>&1 &&
    grep -q 'the checker found a fault in Tally.so' '$log.pack' && grep -q '^ *fault: after Greet: String#2 \"World\" still has 1 reference' '$log.pack' &&
    ! ls '$project/build/packages'/*.tar.gz"

echo "template: $passes passed, $failures failed"
finish
