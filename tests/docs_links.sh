#!/usr/bin/env bash
# Every relative link in README.md, docs/ and bench/RESULTS.md leads to a file or folder of
# the source tree (and, with #anchor, to a heading of that Markdown file), and README.md
# stays under 200 lines. Prints each broken link as FILE: TARGET: why; status 1 if any.
#   tests/docs_links.sh [ROOT]    (default: the tree this script is in)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
status=0
fail() { echo "$1" >&2; status=1; }

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g'
}

lines=$(wc -l <README.md)
[ "$lines" -lt 200 ] || fail "README.md: $lines lines; keep it under 200 and move the rest to docs/"

mapfile -t pages < <(find README.md bench/RESULTS.md docs -name '*.md' 2>/dev/null | sort)
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  # Links outside code: fenced blocks and `code spans` are left out.
  while IFS= read -r target; do
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    anchor=""
    [ "$file" = "$target" ] || anchor=${target#*#}
    if [ -z "$file" ]; then
      path=$page
    else
      path=$dir/$file
    fi
    if [ ! -e "$path" ]; then
      fail "$page: $target: no such file"
      continue
    fi
    resolved=$(realpath "$path")
    case "$resolved" in
      "$root"/build* | "$root"/*/build*) fail "$page: $target: a build folder, not a file of the tree" ;;
      "$root" | "$root"/*) ;;
      *) fail "$page: $target: outside the tree" ;;
    esac
    if [ -n "$anchor" ] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      fail "$page: $target: no heading with that anchor"
    fi
  done < <(awk '/^```/ { fenced = !fenced; next } !fenced' "$page" | sed 's/`[^`]*`//g' |
    grep -o '\]([^)]*)' | sed -e 's/^](//' -e 's/)$//' -e 's/ ".*"$//')
done
exit "$status"
