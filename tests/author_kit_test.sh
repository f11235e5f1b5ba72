#!/usr/bin/env bash
# The author kit used as an author uses it, from the installed kit alone: install it, build the
# example plug-in with find_package, run the example's own tests (one process, many tests), check
# the plug-in with plugin-host --check; then build it again with make and pkg-config from the
# unpacked .tar.gz that cpack makes, and see the version file and the platform check answer.
# Usage: author_kit_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
work=$build/author-kit
rm -rf "$work" && mkdir -p "$work"
log=$work/log

failures=0 passes=0
fail() {
  echo "FAILED: $1"
  for f in "$log" "${configured:-}"; do [ -s "$f" ] && sed 's/^/    /' "$f"; done
  failures=$((failures + 1))
}
pass() { passes=$((passes + 1)); }
# expect WHAT PATTERN -- COMMAND...: the command succeeds and its output matches PATTERN.
expect() {
  local what=$1 pattern=$2; shift 3
  if "$@" >"$log" 2>&1 && grep -Eq -- "$pattern" "$log"; then pass; else fail "$what (wanted /$pattern/)"; fi
}
# succeeds WHAT -- COMMAND...: the command succeeds.
succeeds() {
  local what=$1; shift 2
  if "$@" >"$log" 2>&1; then pass; else fail "$what"; fi
}
# refuse WHAT PATTERN -- COMMAND...: the command fails and its output matches PATTERN.
refuse() {
  local what=$1 pattern=$2; shift 3
  if ! "$@" >"$log" 2>&1 && grep -Eq -- "$pattern" "$log"; then pass; else fail "$what (wanted a failure with /$pattern/)"; fi
}

# 1. The kit, installed; the example built against it, tested and checked.
kit=$work/kit
cmake --install "$build" --prefix "$kit" >/dev/null
toolchain=$kit/lib/cmake/RBPlugin/i386.cmake
example=$work/thermometer
expect "the example configures against the installed kit" "Build files have been written" -- \
  cmake -S "$source/examples/thermometer" -B "$example" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
expect "the example and its tests build" "Built target thermometer_tests" -- cmake --build "$example" -j 4
expect "the example's tests and its check pass" "100% tests passed, 0 tests failed out of 2" -- \
  ctest --test-dir "$example" --output-on-failure
expect "... the check as plugin-host --check with a call of each method" \
  'plugin-host.*Thermometer\.so" "--check" "--call" "Label\("Oslo"\)" "--call" "Fahrenheit\(100\)"' -- \
  ctest --test-dir "$example" -R thermometer_check -V
expect "... and that process ran many tests" "\[  PASSED  \] ([2-9]|[1-9][0-9]+) tests" -- "$example/thermometer_tests"
plugin=$example/Thermometer.so
succeeds "plugin-host --check passes the example" -- "$kit/bin/plugin-host" "$plugin" --check
expect "plugin-host --fuzz finds nothing in the example" "^fuzz: 12000 calls, no fault$" -- \
  "$kit/bin/plugin-host" "$plugin" --fuzz --runs 2000
expect "an exception reaches the host" "OutOfBoundsException" -- "$kit/bin/plugin-host" "$plugin" --call 'Repeat("a", -1)'

# 2. The packages; the unpacked .tar.gz serves an author who builds with make and pkg-config.
expect "cpack makes a .tar.gz and a .deb" "\.deb generated" -- cpack --config "$build/CPackConfig.cmake" -B "$work/packages"
tarball=$(ls "$work"/packages/*.tar.gz) deb=$(ls "$work"/packages/*.deb)
for file in bin/plugin-host include/rbplugin/rb_plugin.h include/rbplugin/rb_plugin_version.h \
  include/rbplugin/simhost/plugin_test.h lib/librbbinding.a lib/libsimhost.a lib/pkgconfig/rbplugin.pc \
  lib/cmake/RBPlugin/RBPluginConfig.cmake lib/cmake/RBPlugin/RBPluginConfigVersion.cmake \
  lib/cmake/RBPlugin/RBPluginTest.cmake lib/cmake/RBPlugin/i386.cmake share/doc/rbplugin/reference.md \
  share/doc/rbplugin/guide/01-first-plugin.md; do
  expect "the .tar.gz holds $file" "/$file\$" -- tar -tzf "$tarball"
  expect "the .deb holds /usr/$file" "\./usr/$file\$" -- dpkg-deb -c "$deb"
done
expect "the .deb says what it needs" "Depends: .*g\+\+-multilib.*googletest" -- dpkg-deb -I "$deb"
mkdir -p "$work/unpacked" && tar -xzf "$tarball" -C "$work/unpacked"
unpacked=$(ls -d "$work"/unpacked/*)
mkdir -p "$work/make"
expect "the example builds with make from the unpacked kit" "Thermometer.so" -- \
  env PKG_CONFIG_PATH="$unpacked/lib/pkgconfig" make -C "$work/make" -f "$source/examples/thermometer/Makefile"
succeeds "plugin-host --check passes the make-built plug-in" -- "$unpacked/bin/plugin-host" "$work/make/Thermometer.so" --check
exports() { nm -D --defined-only "$1" | awk '{print $3}'; }
succeeds "make and CMake give the same exports" -- diff <(exports "$plugin") <(exports "$work/make/Thermometer.so")
version=$(sed -n 's/^#define RB_PLUGIN_KIT_VERSION "\(.*\)"$/\1/p' "$kit/include/rbplugin/rb_plugin_version.h")
expect "pkg-config and the header tell the same version" "^$version\$" -- \
  env PKG_CONFIG_PATH="$unpacked/lib/pkgconfig" pkg-config --modversion rbplugin

# 3. What an author's configure step hears: the version asked for, and the wrong platform.
asker=$work/asker
mkdir -p "$asker"
ask() {  # ask VERSION: a project asking for that version of the kit
  printf 'cmake_minimum_required(VERSION 3.24)\nproject(Asker LANGUAGES C CXX)\nfind_package(RBPlugin %s REQUIRED)\n' "$1" \
    >"$asker/CMakeLists.txt"
}
ask "$version" && expect "find_package(RBPlugin $version) is found" "Build files have been written" -- \
  cmake -S "$asker" -B "$work/asker-ok" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
major=${version%%.*}
ask "$major.0" && expect "find_package(RBPlugin $major.0) takes the same major version" "Build files have been written" -- \
  cmake -S "$asker" -B "$work/asker-major" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
ask "$((major + 1)).0" && refuse "find_package(RBPlugin $((major + 1)).0) refuses another major version" \
  "version: $version" -- cmake -S "$asker" -B "$work/asker-next" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
# Without the toolchain file a 64-bit compiler is chosen: one error, naming the file, no compile.
ask "$version"
configured=$work/configure.log
# one_error TOOLCHAIN COMMAND...: fails with exactly one CMake error, which names the toolchain
# file, and compiles nothing.
one_error() {
  local toolchain=$1; shift
  ! "$@" >"$configured" 2>&1 && [ "$(grep -c '^CMake Error' "$configured")" -eq 1 ] &&
    tr -d '\n ' <"$configured" | grep -q "CMAKE_TOOLCHAIN_FILE=$toolchain" && ! grep -q 'Building' "$configured"
}
succeeds "an author's 64-bit configure stops with one error naming the toolchain file" -- \
  one_error "$toolchain" cmake -S "$asker" -B "$work/asker-64" -DCMAKE_PREFIX_PATH="$kit"
printf '# the compiler as it comes: 64-bit\n' >"$work/native.cmake"
succeeds "this project's 64-bit configure stops with one error naming the toolchain file" -- \
  one_error "$source/cmake/i386.cmake" cmake -S "$source" -B "$work/project-64" -DCMAKE_TOOLCHAIN_FILE="$work/native.cmake"

# 4. A project that named only C still builds a plug-in; one that needs the C++ runtime does not link.
author=$work/author
mkdir -p "$author"
printf '#include <rb_plugin.h>\nvoid PluginEntry() {}\n' >"$author/clean.cpp"
printf '#include <rb_plugin.h>\nint* gCount;\nvoid PluginEntry() { gCount = new int(0); }\n' >"$author/runtime.cpp"
cat >"$author/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.24)
project(Author LANGUAGES C)
find_package(RBPlugin REQUIRED)
rb_add_plugin(Clean clean.cpp)
rb_add_plugin(Runtime runtime.cpp)
rb_add_plugin(Stack clean.cpp)
target_link_options(Stack PRIVATE -Wl,-z,execstack)
rb_add_plugin_check(clean_check Clean)
rb_add_plugin_check(stack_check Stack)
EOF
expect "a project that named only C configures" "Build files have been written" -- \
  cmake -S "$author" -B "$work/author-build" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
succeeds "... builds its plug-in, which passes the check" -- \
  sh -c "cmake --build '$work/author-build' --target Clean && '$kit/bin/plugin-host' '$work/author-build/Clean.so' --check"
refuse "a plug-in that needs the C++ runtime does not link" "undefined reference to .operator new" -- \
  cmake --build "$work/author-build" --target Runtime
cmake --build "$work/author-build" --target Stack >/dev/null 2>&1
succeeds "rb_add_plugin_check passes a clean plug-in" -- ctest --test-dir "$work/author-build" -R clean_check
refuse "... and fails one the checker finds a fault in" "fault: .*executable stack" -- \
  ctest --test-dir "$work/author-build" -R stack_check --output-on-failure

echo "author-kit: $passes passed, $failures failed"
exit $((failures > 0))
