#!/usr/bin/env bash
# PCX decoding against Pillow on the three kinds of picture, in one run:
#   bench/pcx_vs_pillow.sh [BUILD]    (default build/; needs Google Benchmark)
# Installs Debian's python3-pil when it is missing (as root), and runs with the
# system's Python, which is the one that sees Debian's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
solmirada_install_packages python3-pil
exec /usr/bin/python3 bench/pcx_vs_pillow.py "${1:-build}"
