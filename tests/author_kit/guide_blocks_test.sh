#!/usr/bin/env bash
# Every C++ block of the guide compiles against the installed kit, as a reader would paste it:
# each in its context from guide_blocks/PAGE.N.cpp (the block goes at the line "// guide block"),
# a plug-in's block with the kit's plug-in flags, a test's with GoogleTest. A block without a
# context fails, so a new block cannot go unchecked.
# Usage: guide_blocks_test.sh SOURCE_DIR KIT WORK_DIR
set -u
source=$1 kit=$2 work=$3
contexts=$(dirname "$0")/guide_blocks
. "$(dirname "$0")/../lib/expect.sh"
mkdir -p "$work"
gtest=/usr/src/googletest
plugin_flags=(-m32 -std=c++20 -fno-exceptions -fno-rtti -Werror=return-type -I"$kit/include" -I"$contexts")
test_flags=(-m32 -std=c++20 -Werror=return-type -I"$kit/include" -I"$gtest/googletest/include"
  -I"$gtest/googlemock/include" -DRB_PLUGIN_PATH='"guide.so"')

end='// end of a guide block'
# blocks PAGE: the page's C++ blocks, each followed by the line $end.
blocks() { awk -v end="$end" '/^ *```cpp$/ {inside = 1; next} inside && /^ *```$/ {inside = 0; print end; next} inside' "$1"; }
compiled=0
for page in "$source"/docs/guide/*.md; do
  name=$(basename "$page" .md) index=0 block=
  while IFS= read -r line; do
    if [ "$line" != "$end" ]; then block+="$line"$'\n'; continue; fi
    index=$((index + 1))
    context=$contexts/$name.$index.cpp file=$work/$name.$index.cpp
    if [ ! -f "$context" ]; then
      failed "$name, C++ block $index: no context in guide_blocks/$name.$index.cpp" "$block"
    else
      block=$block awk '$0 == "// guide block" {printf "%s", ENVIRON["block"]; next} {print}' "$context" >"$file"
      flags=("${plugin_flags[@]}")
      grep -q 'testkit/' "$file" && flags=("${test_flags[@]}")
      if out=$(g++ "${flags[@]}" -fsyntax-only "$file" 2>&1); then passed; else
        failed "$name, C++ block $index does not compile against the installed kit" "$block$(head -20 <<<"$out")"
      fi
      compiled=$((compiled + 1))
    fi
    block=
  done < <(blocks "$page")
done
[ "$compiled" -ge 10 ] || failed "the guide's C++ blocks: only $compiled found"
echo "guide blocks: $compiled compiled, $failures failed"
finish
