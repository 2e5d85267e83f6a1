#!/usr/bin/env bash
# The web page's figures in headless Chromium (bench/web_timing.mjs): bytes of the reader's
# wasm and scripts, navigation to the first graphics frame, idle CPU over 5 s, fade pacing.
#
#   bench/web_timing.sh [SITE]
#
# Default: build-web/site (made by scripts/build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
site=$(realpath "${1:-build-web/site}")
[ -f "$site/solmirada.wasm" ] || { echo "no site at $site: run scripts/build-web" >&2; exit 1; }
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/web_timing.mjs "$site"
