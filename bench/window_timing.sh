#!/usr/bin/env bash
# The window's timing and footprint under a private Xvfb: the CPU and the wake-ups of an
# idle reader, its peak resident memory and threads, how fast it answers a key, how soon
# SIGTERM ends it, and how long a scripted `key esc` run takes (its 106 fade steps of two 60 Hz retraces each
# should take about 3.5 s, whatever the monitor).
#
#   bench/window_timing.sh [SOLMIRADA [SLD.DAT]]
#
# Defaults: build/shell/solmirada and build/demo/SLD.DAT. Needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
reader=$(realpath "${1:-build/shell/solmirada}")
magazine=$(realpath "${2:-build/demo/SLD.DAT}")
idle_seconds=10
[ -x "$reader" ] || { echo "no reader at $reader" >&2; exit 1; }
[ -f "$magazine" ] || { echo "no magazine at $magazine" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
reader_pid=""
finish() {
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# Xvfb picks a free display and writes its number when it takes connections.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number" SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of all the reader's threads: each sleep that ends is one.
switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
status_field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
lines() { wc -l <"$1"; }

# ---- Idle: the reader waiting on page 0 with the window focused ----
mkdir "$work/idle"
cp "$magazine" "$work/idle/SLD.DAT"
(cd "$work/idle" && exec "$reader" --trace trace.txt --console text >/dev/null 2>&1) &
reader_pid=$!
window=$(xdotool search --sync --pid "$reader_pid" | tail -1)
xdotool mousemove 0 0 windowfocus --sync "$window"
sleep 4  # start-up: fades of 2 + 52 steps and page 0's 10
before=$(cpu_ticks "$reader_pid")
switches_before=$(switches "$reader_pid")
sleep "$idle_seconds"
after=$(cpu_ticks "$reader_pid")
switches_after=$(switches "$reader_pid")
hz=$(getconf CLK_TCK)
idle_cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
wakeups=$(awk -v n=$((switches_after - switches_before)) -v s="$idle_seconds" 'BEGIN { printf "%.1f", n / s }')
peak_rss=$(status_field "$reader_pid" VmHWM)
threads=$(status_field "$reader_pid" Threads)

# How soon an idle reader answers: Down redraws two items, which the trace shows.
answers=()
for _ in 1 2 3 4 5; do
  count=$(lines "$work/idle/trace.txt")
  xdotool key Down
  sent=$(now)
  while [ "$(lines "$work/idle/trace.txt")" -eq "$count" ]; do :; done
  answers+=("$(seconds "$sent" "$(now)")")
  sleep 0.3
done
xdotool key Escape
wait "$reader_pid" || true
reader_pid=""

# ---- A request to terminate: SIGTERM to a reader at rest on page 0 ----
mkdir "$work/term"
cp "$magazine" "$work/term/SLD.DAT"
(cd "$work/term" && exec "$reader" --console text >/dev/null 2>&1) &
reader_pid=$!
xdotool search --sync --pid "$reader_pid" >/dev/null
sleep 4
sent=$(now)
kill -TERM "$reader_pid"
term_status=0
wait "$reader_pid" || term_status=$?
terminated=$(seconds "$sent" "$(now)")
reader_pid=""

# ---- A scripted run: start-up fade-in, page 0, shutdown fade-out ----
mkdir "$work/script"
cp "$magazine" "$work/script/SLD.DAT"
echo "key esc" >"$work/script/script.txt"
start=$(now)
(cd "$work/script" && "$reader" --script script.txt --console text >/dev/null 2>&1)
scripted=$(seconds "$start" "$(now)")

echo "idle CPU over ${idle_seconds} s: ${idle_cpu}% of one core, ${wakeups} wake-ups/s"
echo "peak RSS after start-up and ${idle_seconds} s idle: ${peak_rss} KB, ${threads} threads"
echo "Down answered after (s, including xdotool's start): ${answers[*]}"
echo "SIGTERM to a reader at rest: ended after ${terminated} s with status ${term_status}"
echo "'key esc' script in a window: ${scripted} s (106 fade steps at 1/30 s: 3.533 s, plus opening the window)"
