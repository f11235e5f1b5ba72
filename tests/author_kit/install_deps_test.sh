#!/usr/bin/env bash
# scripts/install-deps --author, the one command the guide's first page gives: on this machine,
# where the packages are there, it succeeds and says nothing; as a user who is not root on a
# machine that lacks them, it installs nothing and prints the apt-get line to run as root.
# Usage: install_deps_test.sh SOURCE_DIR
set -u
script=$1/scripts/install-deps
. "$(dirname "$0")/../lib/expect.sh"
show_output() { sed 's/^/    /'; }

out=$("$script" --author 2>&1) || failed "--author with everything installed exits 0" "$out"
[ -z "$out" ] || failed "--author with everything installed says nothing" "$out"

# A machine without the packages: dpkg-query that knows none of them, and a user who is not root.
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$bare/dpkg-query" && chmod 755 "$bare" "$bare/dpkg-query"
# The other user runs a copy: the checkout may be one that only its owner can read (root's home).
cp "$script" "$bare/install-deps" && chmod 755 "$bare/install-deps" && cd "$bare"
# as_user COMMAND...: the command as a user who is not root.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}
wanted='^install them as root: apt-get update && apt-get install -y g\+\+-multilib lib32asan8 lib32ubsan1 binutils cmake make googletest pkgconf$'
if out=$(as_user env PATH="$bare:$PATH" bash "$bare/install-deps" --author 2>&1); then
  failed "--author as another user, packages missing, exits non-zero" "$out"
fi
grep -Eq "$wanted" <<<"$out" || failed "--author as another user prints the apt-get line (wanted /$wanted/)" "$out"
# The 32-bit C library's debug symbols are of the i386 architecture, which apt must be told of first.
out=$(as_user env PATH="$bare:$PATH" bash "$bare/install-deps" --valgrind 2>&1)
grep -Eq '^install them as root: dpkg --add-architecture i386 && apt-get update && apt-get install -y .*libc6-dbg:i386' <<<"$out" ||
  failed "--valgrind as another user adds the i386 architecture first" "$out"

echo "install-deps: $failures failed"
finish
