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

. "$(dirname "$0")/../lib/expect.sh"

# 1. The kit, installed; the example built against it, tested and checked.
kit=$work/kit
cmake --install "$build" --prefix "$kit" >/dev/null
toolchain=$kit/lib/cmake/RBPlugin/i386.cmake
example=$work/thermometer
prints "the example configures against the installed kit" "Build files have been written" -- \
  cmake -S "$source/examples/thermometer" -B "$example" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
prints "the example and its tests build" "Built target thermometer_tests" -- cmake --build "$example" -j 4
prints "the example's tests and its check pass" "100% tests passed, 0 tests failed out of 2" -- \
  ctest --test-dir "$example" --output-on-failure
prints "... the check as plugin-host --check with a call of each method" \
  'plugin-host.*Thermometer\.so" "--check" "--call" "Label\("Oslo"\)" "--call" "Fahrenheit\(100\)"' -- \
  ctest --test-dir "$example" -R thermometer_check -V
prints "... and that process ran many tests" "\[  PASSED  \] ([2-9]|[1-9][0-9]+) tests" -- "$example/thermometer_tests"
plugin=$example/Thermometer.so
succeeds "plugin-host --check passes the example" -- "$kit/bin/plugin-host" "$plugin" --check
prints "plugin-host --fuzz finds nothing in the example" "^fuzz: 12000 calls, no fault$" -- \
  "$kit/bin/plugin-host" "$plugin" --fuzz --runs 2000
# What the loader reads of a file: its needed libraries and run paths, one a line.
loader_needs() { readelf -d "$1" | sed -n 's/.*(\(NEEDED\|RPATH\|RUNPATH\)).*\[\(.*\)\]/\1 \2/p'; }
succeeds "... which needs the C library alone, and carries no run path" -- \
  test "$(loader_needs "$plugin")" = "NEEDED libc.so.6"
prints "a string result is shown as the host's string" '"Thermometer at Oslo"' -- \
  "$kit/bin/plugin-host" "$plugin" --call 'Label("Oslo")'
prints "an exception reaches the host" "OutOfBoundsException" -- "$kit/bin/plugin-host" "$plugin" --call 'Repeat("a", -1)'

# 2. The packages; the unpacked .tar.gz serves an author who builds with make and pkg-config.
prints "cpack makes a .tar.gz and a .deb" "\.deb generated" -- cpack --config "$build/CPackConfig.cmake" -B "$work/packages"
tarball=$(ls "$work"/packages/*.tar.gz) deb=$(ls "$work"/packages/*.deb)
for file in bin/plugin-host include/rb_plugin.h include/rbplugin/version.h \
  include/rbplugin/testkit/plugin_test.h lib/librbbinding.a lib/librbtestkit.a lib/pkgconfig/rbplugin.pc \
  lib/cmake/RBPlugin/RBPluginConfig.cmake lib/cmake/RBPlugin/RBPluginConfigVersion.cmake \
  lib/cmake/RBPlugin/RBPluginTest.cmake lib/cmake/RBPlugin/RBPluginSanitize.cmake lib/cmake/RBPlugin/i386.cmake share/doc/rbplugin/reference.md \
  share/doc/rbplugin/guide/01-first-plugin.md share/rbplugin/install-deps \
  lib/cmake/RBPlugin/no-cxx-runtime/libgcc_s.so; do
  prints "the .tar.gz holds $file" "/$file\$" -- tar -tzf "$tarball"
  prints "the .deb holds /usr/$file" "\./usr/$file\$" -- dpkg-deb -c "$deb"
done
prints "the .deb says what it needs" "Depends: .*g\+\+-multilib.*make, cmake \(>= 3\.25\).*googletest" -- dpkg-deb -I "$deb"
mkdir -p "$work/unpacked" && tar -xzf "$tarball" -C "$work/unpacked"
unpacked=$(ls -d "$work"/unpacked/*)
# The headers an author includes are the public ones as they lie under library/include and
# testkit/include, with the generated version: no private header, and no path of an older layout.
public_headers() {
  { (cd "$source/library/include" && find . -type f ! -name '*.in'); (cd "$source/testkit/include" && find . -type f)
    echo ./rbplugin/version.h; } | sed 's|^\./||' | sort
}
succeeds "the kit installs the public headers, as they lie in the sources, and no other" -- \
  diff <(public_headers) <(cd "$unpacked/include" && find . -type f | sed 's|^\./||' | sort)
# The test kit's face is what an author's tests include, and nothing of its rooms: these eight,
# each whole on its own (the fixture brings GoogleTest, from the sources the kit builds it from:
# Debian's googletest package installs no headers of its own).
testkit_headers=(finding.h fuzz.h host.h method.h plugin_test.h session.h supervision.h value.h)
succeeds "the test kit installs exactly its eight public headers" -- \
  diff <(printf '%s\n' "${testkit_headers[@]}") <(ls "$unpacked/include/rbplugin/testkit")
for header in "${testkit_headers[@]}"; do
  succeeds "<rbplugin/testkit/$header> compiles alone from the installed kit" -- \
    bash -c 'echo "#include <rbplugin/testkit/$1>" | g++ -m32 -std=c++20 -fsyntax-only -I "$2" -I /usr/src/googletest/googletest/include -x c++ -' _ "$header" "$unpacked/include"
done
mkdir -p "$work/make"
prints "the example builds with make from the unpacked kit" "Thermometer.so" -- \
  env PKG_CONFIG_PATH="$unpacked/lib/pkgconfig" make -C "$work/make" -f "$source/examples/thermometer/Makefile"
succeeds "plugin-host --check passes the make-built plug-in" -- "$unpacked/bin/plugin-host" "$work/make/Thermometer.so" --check
exports() { nm -D --defined-only "$1" | awk '{print $3}'; }
succeeds "make and CMake give the same exports" -- diff <(exports "$plugin") <(exports "$work/make/Thermometer.so")
version=$(sed -n 's/^#define RB_PLUGIN_KIT_VERSION "\(.*\)"$/\1/p' "$kit/include/rbplugin/version.h")
prints "pkg-config and the header tell the same version" "^$version\$" -- \
  env PKG_CONFIG_PATH="$unpacked/lib/pkgconfig" pkg-config --modversion rbplugin

# The guide's first plug-in, as its page writes it: the page's hello.cpp and CMakeLists.txt, built
# and checked with the page's own commands (KIT the installed kit).
page=$source/docs/guide/01-first-plugin.md
first=$work/first-plugin
mkdir -p "$first"
fenced() {  # fenced LANGUAGE: the first block of that language on the page
  awk -v open='```'"$1" '$0 == open {inside = 1; next} inside && $0 == "```" {exit} inside' "$page"
}
fenced cpp >"$first/hello.cpp" && fenced cmake >"$first/CMakeLists.txt"
commands=$(sed -n '/^## Build, load, check/,/^## /p' "$page" | sed -n 's/^    //p' | sed "s|KIT|$kit|g")
succeeds "page 1 gives a plug-in and the commands that build, load and check it" -- \
  test -s "$first/hello.cpp" -a -s "$first/CMakeLists.txt" -a "$(grep -c . <<<"$commands")" -ge 4
while IFS= read -r command; do
  succeeds "page 1: $command" -- sh -c "cd '$first' && $command"
done <<<"$commands"

# Every other C++ block of the guide, compiled against the installed kit in its context.
succeeds "every C++ block of the guide compiles against the installed kit" -- \
  bash "$(dirname "$0")/guide_blocks_test.sh" "$source" "$kit" "$work/guide-blocks"

# 3. What an author's configure step hears: the version asked for, and the wrong platform.
asker=$work/asker
mkdir -p "$asker"
ask() {  # ask VERSION: a project asking for that version of the kit
  printf 'cmake_minimum_required(VERSION 3.24)\nproject(Asker LANGUAGES C CXX)\nfind_package(RBPlugin %s REQUIRED)\n' "$1" \
    >"$asker/CMakeLists.txt"
}
ask "$version" && prints "find_package(RBPlugin $version) is found" "Build files have been written" -- \
  cmake -S "$asker" -B "$work/asker-ok" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
major=${version%%.*}
ask "$major.0" && prints "find_package(RBPlugin $major.0) takes the same major version" "Build files have been written" -- \
  cmake -S "$asker" -B "$work/asker-major" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
ask "$((major + 1)).0" && refuses "find_package(RBPlugin $((major + 1)).0) refuses another major version" \
  "version: $version" -- cmake -S "$asker" -B "$work/asker-next" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
# Without the toolchain file a 64-bit compiler is chosen: one error, naming the file, no compile.
ask "$version"
configured=$work/configure.log
# one_error TOOLCHAIN COMMAND...: fails with exactly one CMake error, which names the toolchain
# file, and compiles nothing.
one_error() {
  local toolchain=$1 status=0; shift
  ! "$@" >"$configured" 2>&1 && [ "$(grep -c '^CMake Error' "$configured")" -eq 1 ] &&
    tr -d '\n ' <"$configured" | grep -q "CMAKE_TOOLCHAIN_FILE=$toolchain" && ! grep -q 'Building' "$configured" || status=1
  cat "$configured"  # shown if the case fails
  return $status
}
succeeds "an author's 64-bit configure stops with one error naming the toolchain file" -- \
  one_error "$toolchain" cmake -S "$asker" -B "$work/asker-64" -DCMAKE_PREFIX_PATH="$kit"
printf '# the compiler as it comes: 64-bit\n' >"$work/native.cmake"
succeeds "this project's 64-bit configure stops with one error naming the toolchain file" -- \
  one_error "$source/cmake/i386.cmake" cmake -S "$source" -B "$work/project-64" -DCMAKE_TOOLCHAIN_FILE="$work/native.cmake"

# 4. A project that named only C still builds a plug-in; one that needs the C++ runtime does not
# link, and says why; rb_add_plugin_check passes the checker's options on; rb_install_plugin
# installs a plug-in stripped, and only where it is told to.
author=$work/author
mkdir -p "$author"
printf '#include <rb_plugin.h>\nvoid PluginEntry() {}\n' >"$author/clean.cpp"
printf '#include <rb_plugin.h>\nint* gCount;\nvoid PluginEntry() { gCount = new int(0); }\n' >"$author/runtime.cpp"
printf '#include <rb_plugin.h>\n#include <string>\nunsigned gLength;\nvoid PluginEntry() { std::string s(40, 0x78); gLength = s.size(); }\n' >"$author/s.cpp"
# Aged() leaks a string on a host older than 2011 (or one that does not tell its version);
# Units() reads the property Units.
cat >"$author/versioned.cpp" <<'CPP'
#include <rb_plugin.h>
namespace {
long Aged(REALobjectStruct*) {
  if (rbversion_rbversion < 2011.0) REALBuildUnicodeString("old", 3, kEncodingUTF8);
  return long(rbversion_rbversion);
}
long Units(REALobjectStruct* self) {
  long units = 0;
  REALGetPropValue(self, "Units", &units);
  return units;
}
REALmethodDefinition methods[] = {{reinterpret_cast<REALproc>(&Aged), 0, "Aged() as integer", 0},
                                  {reinterpret_cast<REALproc>(&Units), 0, "Units() as integer", 0}};
REALclassDefinition versionedClass = {.interfaceVersion = kPluginInterfaceVersion, .className = "Versioned",
                                      .methodEntries = methods, .methodCount = 2};
}  // namespace
void PluginEntry() { REALRegisterClass(&versionedClass); }
CPP
printf 'int* gCount;\nint main() { gCount = new int(1); return *gCount - 1; }\n' >"$author/helper.cpp"
cat >"$author/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.24)
project(Author LANGUAGES C)
find_package(RBPlugin REQUIRED)
rb_add_plugin(Clean clean.cpp)
rb_add_plugin(Runtime runtime.cpp)
rb_add_plugin(S s.cpp)
rb_add_plugin(Stack clean.cpp)
target_link_options(Stack PRIVATE -Wl,-z,execstack)
rb_add_plugin(Versioned versioned.cpp)
rb_add_plugin_check(clean_check Clean)
rb_add_plugin_check(stack_check Stack)
rb_add_plugin_check(new_host_check Versioned CALLS "Aged()" TIME_LIMIT 30)
rb_add_plugin_check(old_host_check Versioned CALLS "Aged()" HOST_VERSION 2010.5)
rb_add_plugin_check(unversioned_host_check Versioned CALLS "Aged()" WITHOUT REALGetRBVersion)
rb_add_plugin_check(units_read_check Versioned CALLS "Units()" SET Units=3 JUNIT units.xml)
rb_add_plugin_check(units_unread_check Versioned CALLS "Aged()" SET Units=3)
rb_install_plugin(Versioned DESTINATION plugins)
# The project's other targets keep the C++ runtime: a program of C++ code, linked as C.
add_executable(helper helper.cpp)
set_target_properties(helper PROPERTIES LINKER_LANGUAGE C)
if(INSTALL_NOWHERE)
  rb_install_plugin(Clean)
endif()
CMAKE
built=$work/author-build
prints "a project that named only C configures" "Build files have been written" -- \
  cmake -S "$author" -B "$built" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
succeeds "... builds its plug-in, which passes the check" -- \
  sh -c "cmake --build '$built' --target Clean && '$kit/bin/plugin-host' '$built/Clean.so' --check"
refuses "a plug-in that needs the C++ runtime does not link" "undefined reference to .operator new" -- \
  cmake --build "$built" --target Runtime
cp "$log" "$work/runtime-link.log"
runtime_line='runtime\.cpp:3: warning: operator new is the C\+\+ runtime.s, which a host does not provide: read "No C\+\+ runtime" in the guide, 03-arguments-and-results\.md'
prints "... and the link says what needed it, at which line, that a host provides none, and the guide's page" \
  "$runtime_line" -- cat "$work/runtime-link.log"
refuses "a plug-in that makes a std::string does not link either" "undefined reference to .operator new" -- \
  cmake --build "$built" --target S
cp "$log" "$work/string-link.log"
# The guide's page on the C++ runtime shows these links' first lines, each after its marker.
shown_link() {
  sed -n "/^<!-- shown by the author kit's test: the link of $1 -->/,/^\$/p" "$source/docs/guide/03-arguments-and-results.md" |
    sed -n 's/^    //p' >"$work/shown-link"
  [ -s "$work/shown-link" ] && diff "$work/shown-link" <(grep -m1 -A$(($(wc -l <"$work/shown-link") - 1)) '^/usr/bin/ld: ' "$2")
}
succeeds "the guide shows the link of a plug-in's own new as the kit prints it" -- shown_link runtime.cpp "$work/runtime-link.log"
succeeds "... and of a std::string's" -- shown_link s.cpp "$work/string-link.log"
cmake --build "$built" -j 4 >/dev/null 2>&1 || true  # everything but Runtime
succeeds "rb_add_plugin_check passes a clean plug-in" -- ctest --test-dir "$built" -R clean_check
refuses "... and fails one the checker finds a fault in" "fault: .*executable stack" -- \
  ctest --test-dir "$built" -R stack_check --output-on-failure
succeeds "the project's other C++ code, linked as C, still links the C++ runtime and runs" -- \
  sh -c "cmake --build '$built' --target helper && '$built/helper'"
# A Debug build's plug-in is compiled as the build type says, not optimised behind its back.
succeeds "a Debug build configures" -- \
  cmake -S "$author" -B "$work/author-debug" -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$work/author-debug" --target Clean --verbose >"$work/debug-build.log" 2>&1
succeeds "... and compiles its plug-in without -O2" -- \
  sh -c "grep -E -- '-c .*clean\.cpp' '$work/debug-build.log' | grep -E -- ' -g( |\$)' | grep -vq -- ' -O2'"
# Each option makes the check come out otherwise than it does without it.
prints "rb_add_plugin_check: a call on today's host passes, the time limit passed on" '"--time-limit" "30"' -- \
  ctest --test-dir "$built" -R new_host_check -V
refuses "... HOST_VERSION: on an older host the call leaks" 'fault: after Aged: String#[0-9]+ "old" still has 1 reference' -- \
  ctest --test-dir "$built" -R old_host_check --output-on-failure
refuses "... WITHOUT: on a host that lacks REALGetRBVersion the call leaks" 'fault: after Aged: String#[0-9]+ "old"' -- \
  ctest --test-dir "$built" -R unversioned_host_check --output-on-failure
prints "... SET: the property is there for the call to read" "result as integer: 3" -- \
  ctest --test-dir "$built" -R units_read_check -V
prints "... JUNIT: the report is written, relative to the build directory" '<testcase [^>]*name="call Units\(\)"' -- \
  cat "$built/units.xml"
refuses "... SET: a property the calls never read fails the check" "the calls never read Units" -- \
  ctest --test-dir "$built" -R units_unread_check --output-on-failure

# rb_install_plugin: installed where the author says, without debug sections, smaller, still clean.
debug_sections() { readelf -S "$1" | grep -c '\.debug_' || true; }
# stripped BUILT INSTALLED: INSTALLED is BUILT without its debug sections, smaller, exporting the same.
stripped() {
  [ "$(debug_sections "$1")" -gt 0 ] && [ "$(debug_sections "$2")" -eq 0 ] &&
    [ "$(stat -c %s "$2")" -lt "$(stat -c %s "$1")" ] && diff <(exports "$1") <(exports "$2")
}
installed=$work/author-install/plugins/Versioned.so
succeeds "rb_install_plugin installs the plug-in in its DESTINATION" -- \
  cmake --install "$built" --prefix "$work/author-install"
succeeds "... stripped of its debug sections, smaller, with the same exports" -- stripped "$built/Versioned.so" "$installed"
succeeds "... and it still checks clean" -- "$kit/bin/plugin-host" "$installed" --check --call 'Aged()'
refuses "rb_install_plugin without a DESTINATION stops the configure step: the kit does not guess it" \
  "rb_install_plugin\(Clean \): give the directory as DESTINATION dir" -- \
  cmake -S "$author" -B "$work/author-nowhere" -DINSTALL_NOWHERE=ON -DCMAKE_PREFIX_PATH="$kit" -DCMAKE_TOOLCHAIN_FILE="$toolchain"

# The example as it ships: its install rule strips it.
example_installed=$work/thermometer-install/plugins/Thermometer.so
succeeds "the example installs where its rule says" -- cmake --install "$example" --prefix "$work/thermometer-install"
succeeds "... stripped of its debug sections, smaller, with the same exports" -- stripped "$plugin" "$example_installed"
succeeds "... and it still checks clean" -- "$kit/bin/plugin-host" "$example_installed" --check
echo "the example: $(stat -c %s "$plugin") bytes built, $(stat -c %s "$example_installed" 2>/dev/null || echo '?') installed"

echo "author-kit: $passes passed, $failures failed"
finish
