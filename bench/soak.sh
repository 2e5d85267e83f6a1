#!/usr/bin/env bash
# The soak: the reader headless on the demo magazine with a long script of random input
# events (keys, pointer moves, clicks, the middle button; a fixed seed), once built with
# AddressSanitizer and UndefinedBehaviorSanitizer (no error, no leak, an orderly end) and
# once as an ordinary build; the peak memory of both runs is read after a short stretch
# of the script and at its end, so that growth with the number of events shows.
#
#   bench/soak.sh                   100,000 events, memory read after 1,000 and 100,000
#   bench/soak.sh 500 5000 50000    50,000 events, memory read after each of these
#   SOLMIRADA_SOAK_SEED=7 bench/soak.sh
#   SOLMIRADA_SOAK_SANITIZED=0 bench/soak.sh 1000 1000000   the ordinary build only
#
# The plain build also plays the shortest script alone: its peak memory against the long
# run's gives the bytes each further script command costs (the script is held whole from
# the start, so this is the parsed script's size per command plus any growth of the run).
#
# A middle click is a move, a press and a release in one event, as a left click is.
# The events never quit (no Esc, no right button, no click on the quit button), so the
# run ends when the script is used up. Builds: build-asan (sanitized, as
# scripts/sanitize-tests makes it) and build-hostile (ordinary).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
solmirada_install_deps

root=$(pwd)
seed=${SOLMIRADA_SOAK_SEED:-1}
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(1000 100000)
read -r -a lengths <<<"$(printf '%s\n' "${lengths[@]}" | sort -n | uniq | tr '\n' ' ')"
longest=${lengths[${#lengths[@]} - 1]}

build() {  # folder, then extra cmake options
  local dir=$1
  shift
  # Configured as the test scripts configure these folders; only the reader and the demo are built.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLMIRADA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$(solmirada_jobs)" --target solmirada solmirada_demo >/dev/null
}
sanitizedRun=${SOLMIRADA_SOAK_SANITIZED:-1}
[ "$sanitizedRun" = 0 ] || CC=clang CXX=clang++ build build-asan -DSOLMIRADA_SANITIZE=ON -DSOLMIRADA_BENCH=OFF
build build-hostile

# The script: one event a line, from a linear congruential generator of our own so that
# every awk gives the same events for a seed.
events() {  # count
  awk -v n="$1" -v seed="$seed" '
    function next_random(limit) { state = (state * 1103515245 + 12345) % 2147483648; return int(state / 65536) % limit }
    BEGIN {
      state = seed
      split("down up enter left right", keys, " ")
      for (i = 0; i < n; i++) {
        r = next_random(100)
        if (r < 40) {
          print "key " keys[next_random(5) + 1]
        } else if (r < 43) {
          code = next_random(255) + 1
          if (code == 27) code = 32   # Esc on page 0 would quit
          print "code " code
        } else if (r < 75) {
          e = next_random(10)
          x = e == 0 ? 0 : e == 1 ? 639 : next_random(640)
          print "move " x " " next_random(480)
        } else if (r < 95) {
          x = next_random(640); y = next_random(480)
          if (y >= 439 && x >= 601) x = next_random(600)   # not the quit button
          print "click " x " " y
        } else {
          # Buttons go down and up within one event: with a button held the reader waits for
          # its release and reads no key.
          print "move " next_random(640) " " next_random(439)
          print "press middle"
          print "release middle"
        }
      }
    }'
}

work=$(mktemp -d "${TMPDIR:-/tmp}/solmirada-soak-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run of the longest script, with a screenshot after each length's last event as a
# mark: the peak memory (VmHWM) is read when each mark appears, so every figure includes
# the whole script, which the reader holds from the start.
script() {  # [events in the script, default the longest]
  local marks="${lengths[*]}"
  events "${1:-$longest}" |
    awk -v marks="$marks" 'BEGIN { split(marks, m, " "); for (i in m) mark[m[i]] = 1 } { print } NR in mark { print "shot mark-" NR ".png" }'
  # A screenshot into a pipe holds the reader at its end until the last figure is read.
  echo "shot hold.fifo"
}

# Commands in a script: a click is three, a shot is none (its name is held apart).
commandCount() {  # script file
  awk '$1 == "click" { n += 3; next } $1 != "shot" { n++ } END { print n + 0 }' "$1"
}

run() {  # build folder, label[, events] -> prints "events:KB" per mark; fails on a bad end
  local dir=$1 label=$2
  local folder="$work/$label"
  mkdir -p "$folder"
  cp "$root/$dir/demo/SLD.DAT" "$folder/"
  script "${3:-}" >"$folder/script.txt"
  commandCount "$folder/script.txt" >"$folder/commands.txt"
  mkfifo "$folder/hold.fifo"
  (cd "$folder" && exec "$root/$dir/shell/solmirada" --headless --console text --script script.txt >out.txt 2>err.txt) &
  local pid=$! status=0 pending=() figures=()
  for length in "${lengths[@]}"; do [ "$length" -gt "${3:-$longest}" ] || pending+=("$length"); done
  while kill -0 "$pid" 2>/dev/null && [ ${#pending[@]} -gt 0 ]; do
    if [ -e "$folder/mark-${pending[0]}.png" ]; then
      figures+=("${pending[0]}:$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo '?')")
      pending=("${pending[@]:1}")
    else
      sleep 0.01
    fi
  done
  if kill -0 "$pid" 2>/dev/null; then timeout 60 cat "$folder/hold.fifo" >/dev/null || true; fi
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$folder/err.txt" ] || [ ${#pending[@]} -gt 0 ] ||
     [ -e "$folder/IMAGE.PCX" ] || [ -e "$folder/PCX.PCX" ]; then
    echo "soak: the $label run ended badly (status $status; marks not reached: ${pending[*]:-none})" >&2
    head -40 "$folder/err.txt" >&2
    [ -e "$folder/IMAGE.PCX" ] && echo "soak: IMAGE.PCX left behind" >&2
    [ -e "$folder/PCX.PCX" ] && echo "soak: PCX.PCX left behind" >&2
    return 1
  fi
  echo "${figures[*]}"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
echo "soak: seed $seed; the demo magazine; $longest events; peak memory read after ${lengths[*]} events"
start=$(date +%s)
plain=$(run build-hostile plain)
middle=$(date +%s)
sanitized=""
[ "$sanitizedRun" = 0 ] || sanitized=$(run build-asan sanitized)
end=$(date +%s)
printf '%10s  %18s  %22s\n' events "peak RSS (plain)" "peak RSS (sanitized)"
read -r -a plainFigures <<<"$plain"
read -r -a sanitizedFigures <<<"$sanitized"
for i in "${!lengths[@]}"; do
  sanitizedFigure=${sanitizedFigures[$i]:-}
  sanitizedFigure=${sanitizedFigure:+${sanitizedFigure#*:} KB}
  printf '%10s  %15s KB  %22s\n' "${lengths[$i]}" "${plainFigures[$i]#*:}" "${sanitizedFigure:-not run}"
done
if [ "${#lengths[@]}" -gt 1 ]; then
  short=$(run build-hostile short "${lengths[0]}")
  shortCommands=$(cat "$work/short/commands.txt")
  longCommands=$(cat "$work/plain/commands.txt")
  awk -v short="${short##*:}" -v long="${plainFigures[${#plainFigures[@]} - 1]#*:}" \
    -v shortCommands="$shortCommands" -v longCommands="$longCommands" -v shortEvents="${lengths[0]}" 'BEGIN {
      printf "soak: peak RSS of the plain run, %d commands: %d KB; of a run of the first %d events alone (%d commands):\n", longCommands, long, shortEvents, shortCommands
      printf "      %d KB; %.1f bytes for each further command\n", short, (long - short) * 1024 / (longCommands - shortCommands)
    }'
fi
if [ "$sanitizedRun" = 0 ]; then
  echo "soak: plain run $((middle - start)) s; it ended in order: status 0, nothing on standard error, no"
  echo "      temporary file left"
else
  echo "soak: plain run $((middle - start)) s, sanitized run $((end - middle)) s; both ended in order: status 0, nothing on"
  echo "      standard error, no sanitizer or leak report, no temporary file left"
fi
