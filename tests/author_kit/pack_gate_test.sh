#!/usr/bin/env bash
# The pack's parts, each on its own and in seconds, where the template's test packs a whole
# project: the gate (run as cpack's install step runs it, with a ctest and a checker that answer
# as told), which files rb_package_plugin stages, and the README's test on a real plug-in.
# The refusal the guide shows is compared with the gate's.
# Usage: pack_gate_test.sh SOURCE_DIR WORK_DIR PLUGIN_HOST PLUGIN STRIP
# PLUGIN is a built plug-in (with its debug information) that extends a class.
set -u
source=$1 work=$2 host=$3 plugin=$4 strip=$5
. "$(dirname "$0")/../lib/expect.sh"
rm -rf "$work" && mkdir -p "$work"
log=$work/log
name=$(basename "$plugin")

# 1. The gate. A stand-in ctest reports the tests of $work/tests ("NAME STATUS" a line); a test
# named "inside_a_pack" passes only when the run is marked as a pack's. A stand-in checker does
# what $work/checker_does says.
cat >"$work/ctest" <<'EOF'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do [ "$1" = --output-junit ] && junit=$2; shift; done
{
  echo '<testsuite>'
  while read -r test status; do
    [ "$test" = inside_a_pack ] && { [ -n "${RB_PACK_GATE:-}" ] && status=run || status=fail; }
    echo "<testcase name=\"$test\" classname=\"x\" time=\"0\" status=\"$status\">"
  done <"$(dirname "$0")/tests"
  echo '</testsuite>'
} >"$junit"
! grep -vq ' run$' "$(dirname "$0")/tests"
EOF
cat >"$work/checker" <<'EOF'
#!/usr/bin/env bash
echo "checking $1"
case $(cat "$(dirname "$0")/checker_does") in
  fault) echo "fault: the plug-in crashed in Draw"; exit 1 ;;
  rewrite) echo rewritten >>"$1" ;;
esac
echo "check: clean"
EOF
chmod +x "$work/ctest" "$work/checker"
stage=$work/stage
# gate [ENV...]: stages the plug-in stripped, a README and a LICENSE, and runs the gate on them.
gate() {
  rm -rf "$stage" && mkdir -p "$stage"
  cp "$plugin" "$stage/$name" && "$strip" --strip-unneeded "$stage/$name"
  echo readme >"$stage/README.md" && echo license >"$stage/LICENSE"
  (cd "$work" && env -u RB_PACK_GATE -u SOURCE_DATE_EPOCH "$@" cmake -DCMAKE_INSTALL_PREFIX="$stage" -DRB_PACK_PLUGIN="$name" \
    -DRB_PACK_BUILT="$plugin" -DRB_PACK_BUILD_DIR="$work" -DRB_PACK_ARCHIVE="$work/packages/x.tar.gz" \
    -DRB_PACK_CTEST="$work/ctest" -DRB_PACK_STRIP="$strip" -DRB_PACK_CHECKER="$work/checker" \
    -P "$source/cmake/RBPluginPackGate.cmake")
}
# dated EPOCH: every staged file, the report too, has the time EPOCH, so two packs are the same bytes.
dated() {
  local file
  for file in README.md LICENSE check-report.txt "$name"; do
    [ "$(stat -c %Y "$stage/$file")" = "$1" ] || { echo "$file is dated $(stat -c %Y "$stage/$file"), not $1"; return 1; }
  done
}
printf '%s\n' 'Draws_check run' 'inside_a_pack run' >"$work/tests"
echo clean >"$work/checker_does"
succeeds "a plug-in whose tests pass, run as a pack's, and whose check is clean passes the gate" -- gate
succeeds "... its report naming each test passed and the checker's verdict" -- diff "$stage/check-report.txt" <(
  echo "$name sha256 $(sha256sum <"$stage/$name" | cut -d' ' -f1)"
  echo "tested: the build's $name (sha256 $(sha256sum <"$plugin" | cut -d' ' -f1)), stripped to this file"
  printf '%s\n' 'passed: Draws_check' 'passed: inside_a_pack' "checking packed/$name" 'check: clean')
succeeds "... every staged file dated 0 when no SOURCE_DATE_EPOCH is set" -- dated 0
gate SOURCE_DATE_EPOCH=1700000000 >"$log" 2>&1
succeeds "... and dated the author's SOURCE_DATE_EPOCH when one is" -- dated 1700000000
refuses "the gate refuses to run inside a pack's test run" \
  "$name is not packed: packing from inside the test run of a pack" -- gate RB_PACK_GATE=1

# Refusals: the case, what the tests and the checker do, the line wanted. The checker's fault
# comes last: the gate's files of that pack are looked into after.
refusals=(
  "a test that did not run|notrun|clean|the test Draws_check failed on it"
  "a plug-in that rewrites its own file while checked|run|rewrite|it changed its own file while it was checked"
  "a checker's fault in the packed file|run|fault|the checker found a fault in the packed file \(its report: $work/pack-check/check.log\)"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r what status does wanted <<<"$refusal"
  printf '%s\n' "Draws_check $status" 'inside_a_pack run' >"$work/tests"
  echo "$does" >"$work/checker_does"
  refuses "$what is refused" "$name is not packed: $wanted" -- gate
  succeeds "... and leaves no report to pack" -- test ! -e "$stage/check-report.txt"
done
succeeds "the checker's report of the fault is kept for the author" -- \
  grep -qx 'fault: the plug-in crashed in Draw' "$work/pack-check/check.log"

# The refusal as the guide shows it, after its marker, the kit's and the build's directories named so.
guide=$source/docs/guide/07-testing.md
shown=$(sed -n "/^<!-- shown by the pack gate's test/,/^\$/p" "$guide" | sed -n 's/^    //p')
printf '%s\n' 'Hello_fuzz fail' >"$work/tests"
echo clean >"$work/checker_does"
name=Hello.so gate >"$work/refusal" 2>&1
succeeds "the guide shows the refusal the gate prints" -- diff <(echo "$shown") <(
  grep -A1 '^CMake Error' "$work/refusal" | sed -e "s|$source/cmake/|KIT/lib/cmake/RBPlugin/|" -e "s|$work/|.../build/|")

# 2. What rb_package_plugin stages: the README, with FILES or without. A project of its own on
# stand-ins for the kit's targets, its gate a script that stages nothing more.
project=$work/project
mkdir -p "$project"
echo 'message(STATUS "gate")' >"$project/no-gate.cmake"
echo readme >"$project/README.md" && echo license >"$project/LICENSE"
staging=(
  "README README.md|README.md"
  "README README.md FILES LICENSE|LICENSE README.md"
  "FILES LICENSE|LICENSE"
)
for case in "${staging[@]}"; do
  IFS='|' read -r arguments wanted <<<"$case"
  cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(Packed VERSION 1.0 LANGUAGES NONE)
add_library(Packed SHARED IMPORTED)
set_target_properties(Packed PROPERTIES IMPORTED_LOCATION "$plugin")
add_executable(RBPlugin::plugin-host IMPORTED)
set_target_properties(RBPlugin::plugin-host PROPERTIES IMPORTED_LOCATION "$host")
function(rb_install_plugin)
endfunction()
include("$source/cmake/RBPluginPackage.cmake")
set(RB_PLUGIN_PACK_GATE "$project/no-gate.cmake")
rb_package_plugin(Packed $arguments)
EOF
  rm -rf "$project/build" "$project/staged"
  staged() {
    cmake -S "$project" -B "$project/build" && cmake --install "$project/build" --prefix "$project/staged" &&
      [ "$(ls "$project/staged" | xargs)" = "$wanted" ]
  }
  succeeds "rb_package_plugin(NAME $arguments) stages $wanted" -- staged
done

# 3. The README's test, on the real plug-in's registrations: $name extends "Graphics".
readme=$work/README.md
declaration=$("$host" "$plugin" | sed -n 's/^    method \(.*\)  flags .*/\1/p' | head -1)
readme_test() { cmake -DRB_README_CHECKER="$host" -DRB_README_PLUGIN="$plugin" -DRB_README="$readme" \
  -P "$source/cmake/RBPluginReadme.cmake"; }
printf 'Extends `Graphics` with `%s`.\n' "$declaration" >"$readme"
prints "a README that names the class extended and the method passes" "names every one of the 1 methods" -- readme_test
# Each README: what it writes, the line wanted of the test's failure.
readmes=(
  'Draws `%s`.|does not name the class `Graphics`'
  'Extends RotatedGraphics: `%s`.|does not name the class `Graphics`'
  'Extends `Graphics` with `%s` and `Stale() as string`.|writes `Stale\(\) as string`, which'
)
for case in "${readmes[@]}"; do
  IFS='|' read -r text wanted <<<"$case"
  printf "$text\n" "$declaration" >"$readme"
  refuses "the README test fails on \"$text\"" "$wanted" -- readme_test
done

echo "pack gate: $passes passed, $failures failed"
finish
