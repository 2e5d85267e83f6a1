#!/usr/bin/env bash
# Executions per second of every fuzz target, each in a single process (AddressSanitizer,
# UndefinedBehaviorSanitizer and coverage, as scripts/fuzz-smoke builds them), one after
# the other, from the committed corpus and the seeds, with a fresh working corpus:
#   bench/fuzz_throughput.sh [SECONDS]        (default 30 per target)
#   SOLMIRADA_FUZZ_TARGETS="fuzz_pcx" bench/fuzz_throughput.sh 10
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
solmirada_install_deps
. scripts/fuzz-common.sh

seconds=${1:-30}
targets=${SOLMIRADA_FUZZ_TARGETS:-$SOLMIRADA_FUZZ_ALL_TARGETS}
# shellcheck disable=SC2086
solmirada_fuzz_build $targets >/dev/null
solmirada_fuzz_seeds >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/solmirada-fuzz-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

printf '%-14s %10s %12s %8s\n' target "execs/s" executions "cov"
for target in $targets; do
  mkdir -p "$work/$target"
  mapfile -t flags < <(solmirada_fuzz_flags "$target")
  mapfile -t inputs < <(solmirada_fuzz_inputs "$target")
  log=$work/$target.log
  "$SOLMIRADA_FUZZ_BUILD/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "${flags[@]}" \
    -artifact_prefix="$work/" "$work/$target" "${inputs[@]}" >"$log" 2>&1 || echo "$target: stopped early, see below" >&2
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-14s %10s %12s %8s\n' "$target" "${rate:-?}" "${runs:-?}" "${cov:-?}"
  if ! grep -q '^stat::average_exec_per_sec' "$log"; then tail -20 "$log" >&2; fi
done
