#!/usr/bin/env bash
# sldtool site over the generated collection of bench/search_collection.sh, on two cores:
# the site built from nothing, again with nothing changed and with one magazine changed,
# its size and its search index's, and search.html in headless Chromium (bench/site_search.mjs):
# the time from opening it to the first results, and each further query.
#
#   bench/site_collection.sh [SLDTOOL [SLD.DAT [COUNT [READER]]]]
#
# Defaults: build/tools/sldtool/sldtool, build/demo/SLD.DAT, 500 magazines, and the web
# reader of build-web/site when there is one (scripts/build-web). Goals on two cores: the
# site within 2 minutes, a second run with one change within 5 s, the first results within
# 300 ms of opening the page, each further query within 50 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
sldtool=$(realpath "${1:-build/tools/sldtool/sldtool}")
magazine=$(realpath "${2:-build/demo/SLD.DAT}")
count=${3:-500}
reader=${4:-build-web/site}
[ -x "$sldtool" ] || { echo "no sldtool at $sldtool" >&2; exit 1; }
[ -f "$magazine" ] || { echo "no magazine at $magazine" >&2; exit 1; }
reader_args=()
[ -f "$reader/solmirada.wasm" ] && reader_args=(--reader "$(realpath "$reader")")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/collection.sh
echo "making $count magazines in $work ..." >&2
make_collection "$sldtool" "$magazine" "$count" "$work/collection"

# Two cores, as the goals are set for; the files warm, as a second run finds them.
on_two_cores=()
command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ] && on_two_cores=(taskset -c 0,1)
find "$work/collection" -type f -exec cat {} + >/dev/null
seconds() {
  local start end
  start=$(date +%s%N)
  "${on_two_cores[@]}" "$sldtool" site -o "$work/site" --jobs 2 "${reader_args[@]}" "$work/collection/first" \
    "$work/collection/second" 2>"$work/site.err" || { cat "$work/site.err" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f s", ns / 1e9 }'
}
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1024 }'; }

fresh=$(seconds)
unchanged=$(seconds)
issue_magazine "$sldtool" "$work/collection/src" 7 "issue 7, changed, with a pelican" "$work/collection/first/issue-0007.dat"
changed=$(seconds)
redrawn=$(find "$work/site" -newer "$work/collection/first/issue-0007.dat" -name .sldtool-stamp | wc -l)

index=$(cat "$work/site"/search-index*.js | wc -c)
zipped=$(cat "$work/site"/search-index*.js | gzip -9 | wc -c)
parts=$(find "$work/site" -name 'search-index-*.js' | wc -l)
largest=$(find "$work/site" -name 'search-index-*.js' -printf '%s\n' | sort -n | tail -1)
echo "sldtool site, $count magazines ($(du -sm "$work/collection/first" "$work/collection/second" | awk '{ s += $1 } END { print s }') MB), 2 cores:"
echo "  from nothing                 $fresh   (goal: 120 s)"
echo "  again, nothing changed       $unchanged"
echo "  again, one magazine changed  $changed   (goal: 5 s; magazines drawn again: $redrawn)"
echo "  the site                     $(du -sm "$work/site" | cut -f1) MB in $(find "$work/site" -type f | wc -l) files"
echo "  the search index             $(kb "$index") ($(kb "$zipped") gzipped) in $parts parts, the largest $(kb "${largest:-0}")"

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
"${on_two_cores[@]}" node bench/site_search.mjs "$work/site"
