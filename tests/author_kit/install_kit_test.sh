#!/usr/bin/env bash
# scripts/install-kit before its build, on a copy of the scripts with a cmake that only notes how
# it is called: with packages missing it stops with the line that installs them and builds
# nothing; with them there, a relative PREFIX is the caller's, not the tree's.
# Usage: install_kit_test.sh SOURCE_DIR
set -u
. "$(dirname "$0")/../lib/expect.sh"
bare=$(mktemp -d)
trap 'rm -rf "$bare"' EXIT
log=$bare/log
# Another user runs it below, who must read the copy and write where it builds.
chmod 777 "$bare"
mkdir -p "$bare/tree/scripts" "$bare/bin" "$bare/caller/deeper"
cp "$1/scripts/install-kit" "$1/scripts/lib.sh" "$1/scripts/install-deps" "$bare/tree/scripts/"
printf '#!/bin/sh\necho "cmake $*" >>"%s/cmake.calls"\n' "$bare" >"$bare/bin/cmake"
# dpkg-query knows every package when $bare/installed exists, else none.
printf '#!/bin/sh\n[ -e "%s/installed" ] && echo "install ok installed"\n' "$bare" >"$bare/bin/dpkg-query"
chmod -R a+rX "$bare" && chmod 755 "$bare/bin/"* && chmod 777 "$bare/caller"
# as_user COMMAND...: the command as a user who is not root (as root, install-deps would install).
as_user() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}
install_kit() { (cd "$bare/caller/deeper" && as_user env PATH="$bare/bin:$PATH" bash "$bare/tree/scripts/install-kit" "$@"); }

refuses "install-kit with packages missing stops with the line that installs them" \
  '^install them as root: apt-get update && apt-get install -y ' -- install_kit "$bare/kit"
succeeds "... before it builds anything" -- test ! -e "$bare/cmake.calls"

touch "$bare/installed"
# The caller is a level deeper than the tree, so that ../kit from either is a different place.
prints "install-kit ../kit names the kit it installed beside the caller's directory" \
  "^the author kit is in $bare/caller/kit;" -- install_kit ../kit
succeeds "... and installs it there" -- grep -qx "cmake --install build-kit --prefix $bare/caller/kit" "$bare/cmake.calls"

echo "install-kit: $passes passed, $failures failed"
finish
