#!/usr/bin/env bash
# plugin-host on methods that read and make memory blocks (tests/plugins/blocks.cpp): one check
# calls them with block literals and shows each block result with its size and bytes, a long one
# cut; a shown block reads back as itself; a fuzz run of them finds nothing; a trap behind a
# block's content is found, shrunk, and its reproduce line shows the same fault under --check.
# Usage: blocks_test.sh PLUGIN_HOST TEST_PLUGINS_DIR
set -u
host=$1 plugins=$2
. "$(dirname "$0")/../lib/expect.sh"
show_output() { cut -c1-400; }

now=" (the host's now)"
# call|the result line it shows
cases=(
  'Checksum(MemoryBlock("\x00ab"))|result as integer: 195'
  'Checksum(MemoryBlock("\xFF\xFF"))|result as integer: 510'
  'Checksum(MemoryBlock(""))|result as integer: 0'
  'Checksum(new)|result as integer: 0'
  'Checksum(nil)|result as integer: -1'
  "Reversed(MemoryBlock(\"ab\"\"c\\x00\\n\"))|result as MemoryBlock: MemoryBlock(\"\\n\\x00c\"\"ba\"), 6 bytes$now"
  "Reversed(MemoryBlock(\"\"))|result as MemoryBlock: MemoryBlock(\"\"), 0 bytes$now"
  'Reversed(nil)|result as MemoryBlock: nil'
  "Filled(1, 511)|result as MemoryBlock: MemoryBlock(\"\\xFF\"), 1 byte$now"
  "Filled(64, 65)|result as MemoryBlock: MemoryBlock(\"$(printf 'A%.0s' {1..64})\"), 64 bytes$now"
  "Filled(65, 66)|result as MemoryBlock: a MemoryBlock of 65 bytes, cut to the first 64: \"$(printf 'B%.0s' {1..64})\"$now"
)
calls=()
for c in "${cases[@]}"; do calls+=(--call "${c%%|*}"); done
run "$host" "$plugins/Blocks.so" --check "${calls[@]}"
[ $rc -eq 0 ] && has '^check: clean$' || failed "one check of every block method (exit $rc)" "$out"
for c in "${cases[@]}"; do
  grep -qxF -- "${c#*|}" <<<"$out" || failed "${c%%|*} shows '${c#*|}'" "$(grep '^result' <<<"$out")"
done
# What a result shows reads back as the same block: reversed twice, it is the block given.
run "$host" "$plugins/Blocks.so" --check --call 'Reversed(MemoryBlock("\n\x00c""ba"))'
grep -qxF "result as MemoryBlock: MemoryBlock(\"ab\"\"c\\x00\\n\"), 6 bytes$now" <<<"$out" ||
  failed "a shown block, passed back, reverses again" "$out"

# A block literal that is no string of bytes, or a block's bytes for a parameter that is no
# MemoryBlock, is a fault of the check's.
run "$host" "$plugins/Blocks.so" --check --call 'Checksum(MemoryBlock(1))' --call 'Checksum(MemoryBlock("\q"))' \
  --call 'Filled(MemoryBlock("a"), 1)' --call 'Checksum("ab")'
[ $rc -eq 1 ] && has '^check: 4 fault\(s\)$' &&
  has 'argument 1 of Checksum \(block as MemoryBlock\): "ab" is not a MemoryBlock' &&
  has 'argument 1 of Checksum \(block as MemoryBlock\): MemoryBlock\(1\) is not a MemoryBlock' &&
  has 'argument 1 of Checksum \(block as MemoryBlock\): MemoryBlock\("\\q"\) is not a MemoryBlock' &&
  has 'argument 1 of Filled \(size as integer\): ' ||
  failed "calls with arguments that are no blocks (exit $rc)" "$out"

run "$host" "$plugins/Blocks.so" --fuzz --runs 2000 --time-limit 2
[ $rc -eq 0 ] && grep -qx 'fuzz: 6000 calls, no fault' <<<"$out" || failed "fuzz of every block method (exit $rc)" "$out"

plugin=$plugins/blocks_trap_on_marked_block.so
out=$("$host" "$plugin" --fuzz --runs 2000 --time-limit 2 2>/dev/null); rc=$?
fault=$(grep '^fault: ' <<<"$out")
line=$(grep '^reproduce: ' <<<"$out")
if [ $rc -ne 1 ] ||
   ! grep -Eqx 'fault: the plug-in crashed in Checksum: SIGSEGV .*, at blocks\.cpp:[0-9]+ in \(anonymous namespace\)::Checksum\(.*\)' <<<"$fault" ||
   [ "$line" != "reproduce: --call 'Checksum(MemoryBlock(\"\\xFFa\"))'" ]; then
  failed "fuzz of a trap behind a block's content (exit $rc)" "$out"
else
  eval "reproduce=(${line#reproduce: })"
  check=$("$host" "$plugin" --check "${reproduce[@]}" 2>/dev/null); rc=$?
  [ $rc -eq 1 ] && grep -qxF -- "$fault" <<<"$check" ||
    failed "--check of the reproduce line of the trap (exit $rc), wanted '$fault'" "$check"
fi

finish "blocks: all cases passed" "blocks: $failures failed"
