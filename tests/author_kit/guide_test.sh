#!/usr/bin/env bash
# The guide against the kit it describes, so that a page cannot go stale unseen: every option the
# guide gives plugin-host is one that plugin-host --help lists, and every keyword the guide gives
# rb_add_plugin_check is one the function takes. (The author kit's test builds page 1's plug-in.)
# Usage: guide_test.sh SOURCE_DIR PLUGIN_HOST
set -u
source=$1 host=$2
guide=$source/docs/guide
. "$(dirname "$0")/../lib/expect.sh"

help=$("$host" --help)
# The options on the checker's page (but on its lines that run cmake) and on every line of the
# guide that runs plugin-host.
options=$({ grep -v 'cmake ' "$guide/08-checking.md"; grep -h 'plugin-host' "$guide"/*.md; } |
  grep -oE -- '(^|[^a-z-])--[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u)
[ -n "$options" ] || failed "the guide names no plugin-host option at all"
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$help" ||
    failed "the guide names $option, which plugin-host --help does not list"
done

# The keywords of rb_add_plugin_check as the testing page writes its signature.
signature=$(tr '\n' ' ' <"$guide/07-testing.md" | grep -oE '`rb_add_plugin_check\(NAME PLUGIN [^`]*\)`')
keywords=$(grep -oE '\b[A-Z][A-Z_]+\b' <<<"$signature" | grep -vE '^(NAME|PLUGIN|PROPERTY|VALUE|V|ENTRY|SECONDS|FILE)$' | sort -u)
parsed=$(grep -A1 'cmake_parse_arguments(PARSE_ARGV 2 check' "$source/cmake/RBPluginTest.cmake")
[ -n "$keywords" ] || failed "the testing page gives rb_add_plugin_check no keyword"
for keyword in $keywords; do
  grep -qE "[\";]$keyword[\";]" <<<"$parsed" ||
    failed "the guide gives rb_add_plugin_check $keyword, which it does not take"
done

echo "guide: $(wc -w <<<"$options") options and $(wc -w <<<"$keywords") keywords named, $failures not in the kit"
finish
