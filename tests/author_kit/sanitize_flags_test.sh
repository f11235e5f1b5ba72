#!/usr/bin/env bash
# The run path that a clang build under the sanitizers links into the plug-in and its tests: the
# directory of the 32-bit AddressSanitizer runtime. Asked of a clang that answers as clang does
# (the path of a file it has, else the bare name) and has the 32-bit runtime alone, as a machine
# may: a lookup under any other name leaves the run path empty. Then of the real clang, if any.
# Usage: sanitize_flags_test.sh SOURCE_DIR WORK_DIR
set -u
source=$1 work=$2
. "$(dirname "$0")/../lib/expect.sh"
rm -rf "$work" && mkdir -p "$work/runtimes"
log=$work/log
touch "$work/runtimes/libclang_rt.asan-i386.so"
cat >"$work/clang++" <<EOF
#!/bin/sh
for argument; do
  case \$argument in
    -print-file-name=*) file=\${argument#-print-file-name=}
      if [ -e "$work/runtimes/\$file" ]; then echo "$work/runtimes/\$file"; else echo "\$file"; fi ;;
  esac
done
EOF
chmod +x "$work/clang++"
cat >"$work/flags.cmake" <<EOF
set(CMAKE_CXX_COMPILER_ID Clang)
include("$source/cmake/RBPluginSanitize.cmake")
message("\${RB_SANITIZE_LINK_OPTIONS}")
EOF
prints "clang's sanitized build runs with the 32-bit runtime's directory as its run path" \
  "(^|;)-Wl,-rpath,$work/runtimes(;|$)" -- cmake -DCMAKE_CXX_COMPILER="$work/clang++" -P "$work/flags.cmake"
runtime_found() {
  local options
  options=$(cmake -DCMAKE_CXX_COMPILER=clang++ -P "$work/flags.cmake" 2>&1) &&
    [[ $options =~ -Wl,-rpath,([^;]+) ]] && test -e "${BASH_REMATCH[1]}/libclang_rt.asan-i386.so"
}
if command -v clang++ >/dev/null; then
  succeeds "... and with this machine's clang, that directory holds it" -- runtime_found
fi

echo "sanitize flags: $passes passed, $failures failed"
finish
