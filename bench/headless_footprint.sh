#!/usr/bin/env bash
# What a headless run and the tools cost the machine: the reader's peak resident memory
# on the demo magazine with a script of 2,000 commands, and the shared libraries each
# program loads (SDL2 must not be among them).
#
#   bench/headless_footprint.sh [BUILD]
#
# BUILD defaults to build (it must hold shell/solmirada, tools/sldtool/sldtool,
# bench/run_usage and demo/SLD.DAT).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
reader=$build/shell/solmirada
sldtool=$build/tools/sldtool/sldtool
usage=$build/bench/run_usage
magazine=$build/demo/SLD.DAT
for file in "$reader" "$sldtool" "$usage" "$magazine"; do
  [ -e "$file" ] || { echo "missing: $file (build first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$magazine" "$work/SLD.DAT"
cd "$work"

# 2,000 commands that keep the reader busy on the contents page and never quit.
for _ in $(seq 500); do printf 'key down\nkey down\nkey up\nmove 320 240\n'; done >script.txt

# The peak over three runs: the first may find the files cold.
peak=0
for _ in 1 2 3; do
  kb=$("$usage" "$reader" --headless --script script.txt --console text 2>&1 >/dev/null | awk '/^peak_rss_kb/ { print $2 }')
  [ "$kb" -gt "$peak" ] && peak=$kb
done

# Every shared object the dynamic linker starts, also those opened at run time.
libraries() {
  LD_DEBUG=files "$@" 2>&1 >/dev/null | awk '/calling init:/ { print $NF }' | sort -u
}
libraries "$reader" --headless --script script.txt --console text >reader-libraries.txt
libraries "$sldtool" render SLD.DAT 0 -o page.png >sldtool-libraries.txt

sdl_in() { if grep -q 'libSDL2' "$1"; then echo "yes"; else echo "no"; fi; }
echo "headless reader, demo, 2,000 commands: peak RSS ${peak} KB"
echo "headless reader: $(wc -l <reader-libraries.txt) shared libraries loaded, SDL2 among them: $(sdl_in reader-libraries.txt)"
echo "sldtool render: $(wc -l <sldtool-libraries.txt) shared libraries loaded, SDL2 among them: $(sdl_in sldtool-libraries.txt)"
