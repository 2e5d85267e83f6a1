#!/usr/bin/env bash
# sldtool search over a collection of magazines against grep over the same files.
#
#   bench/search_collection.sh [SLDTOOL [SLD.DAT [COUNT]]]
#
# Makes COUNT (default 500) magazines from SLD.DAT (default build/demo/SLD.DAT): each with
# words of its own on every page and a padding entry of 130 KB of random bytes, so that
# the demo's 500 copies come to over 200 MB. Then, on warm files, times (best of three)
# `sldtool search WORD` and `grep -F -r -c WORD` over the first half and over the whole
# collection, and prints the times and the rates.
set -euo pipefail
cd "$(dirname "$0")/.."
sldtool=$(realpath "${1:-build/tools/sldtool/sldtool}")
magazine=$(realpath "${2:-build/demo/SLD.DAT}")
count=${3:-500}
word=zebra
[ -x "$sldtool" ] || { echo "no sldtool at $sldtool" >&2; exit 1; }
[ -f "$magazine" ] || { echo "no magazine at $magazine" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/collection.sh
echo "making $count magazines in $work ..." >&2
make_collection "$sldtool" "$magazine" "$count" "$work/make"
half=$((count / 2))
mkdir -p "$work/collection"
mv "$work/make/first" "$work/make/second" "$work/collection/"

bytes() { du -sb "$1" | cut -f1; }
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || [ $? -eq 1 ]
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}
report() {
  local label=$1 path=$2
  local size
  size=$(bytes "$path")
  find "$path" -type f -exec cat {} + >/dev/null  # warm the page cache for both
  local search grep
  search=$(best_of_three "$sldtool" search "$word" "$path")
  grep=$(best_of_three grep -F -r -c "$word" "$path")
  awk -v label="$label" -v size="$size" -v search="$search" -v grep="$grep" 'BEGIN {
    printf "%-15s %6.1f MB   sldtool search %5d ms (%6.0f MB/s)   grep -F -r -c %5d ms (%6.0f MB/s)   grep/search %.1f\n",
      label, size / 1e6, search, size / 1e3 / (search + 0.5), grep, size / 1e3 / (grep + 0.5), (grep + 0.5) / (search + 0.5)
  }'
}

hits=$("$sldtool" search "$word" "$work/collection" | wc -l)
greps=$(grep -F -r -c "$word" "$work/collection" | awk -F: '$NF > 0' | wc -l)
echo "word \"$word\": $hits items found by sldtool search; grep finds it in $greps files"
report "$half magazines" "$work/collection/first"
report "$count magazines" "$work/collection"
