#!/usr/bin/env bash
# Installs what is missing to build the Linux game, builds it and starts it in this
# terminal. Arguments are passed to the game (--legacy, --silent, --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
cmake --preset native >/dev/null
cmake --build --preset native --target glimmerholt -j "$(nproc)"
exec build/native/glimmerholt "$@"
