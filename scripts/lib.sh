# The one build step of the scripts, sourced by each: from the tree's root, it installs what the
# script needs, then configures, builds and tests through the presets of CMakePresets.json.
#   . "$(dirname "$0")/lib.sh"
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# needs [--valgrind | --clang | --fuzz | --mutate]: what the script needs, installed (scripts/install-deps).
needs() { scripts/install-deps "$@"; }

# build [--show] [--dir DIR] PRESET [TARGET...]: configures the preset and builds all, or the
# targets, on every core; quietly, but for errors, unless --show. --dir builds in DIR in place of
# the preset's directory, from the sources of the current directory.
build() {
  local show=false dir=
  while :; do
    case $1 in
      --show) show=true; shift ;;
      --dir) dir=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local preset=$1; shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  local out=/dev/null
  $show && out=/dev/stdout
  if [ -n "$dir" ]; then
    cmake --preset "$preset" -B "$dir" >/dev/null
    cmake --build "$dir" -j "$jobs" "${targets[@]}" >"$out"
  else
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" >"$out"
  fi
}

# run_tests PRESET [CTEST_ARGS...]: the preset's whole suite, one process per test, on every core.
run_tests() {
  local preset=$1; shift
  ctest --preset "$preset" -j "$jobs" "$@"
}
