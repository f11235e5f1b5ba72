#!/usr/bin/env bash
# The plug-in author kit, used as an author would: install it, build the example plug-in against
# it with find_package, and load the result into the simulated host.
# Usage: author_kit_test.sh SOURCE_DIR BUILD_DIR PLUGIN_HOST
set -euo pipefail
source=$1 build=$2 host=$3
work=$build/author-kit
rm -rf "$work"
cmake --install "$build" --prefix "$work/kit" >/dev/null
config=$(dirname "$(find "$work/kit" -name RBPluginConfig.cmake)")
cmake -S "$source/examples/counter" -B "$work/counter" -DCMAKE_PREFIX_PATH="$work/kit" \
  -DCMAKE_TOOLCHAIN_FILE="$config/i386.cmake" >/dev/null
cmake --build "$work/counter" >/dev/null
plugin=$work/counter/Counter.so

failures=0
check() {  # check PATTERN -- ARGS...
  local pattern=$1; shift 2
  local out
  if ! out=$("$host" "$plugin" "$@" 2>&1) || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAILED: plugin-host Counter.so $* lacks /$pattern/:"; echo "$out"; failures=$((failures + 1))
  fi
}
check '^  class "Counter"$' --
check 'instance data 32 bytes, class flags 0xc000c' -- --host-version 2010.029
check 'class flags 0xc0000 \(kConsoleRequestA \| kConsoleRequestB\)' -- --host-version 2010.028
check 'method Log\(text as string\)  flags 0x40004' -- --host-version 2011.0
check '^hello from Counter$' -- --call 'Log("hello from Counter")'
check 'RuntimeRaiseException\(RuntimeException#[0-9]+\)' -- --call 'Fail("no")'
[ "$failures" -eq 0 ] && echo "author kit: the example plug-in builds, loads and runs"
exit $((failures > 0))
