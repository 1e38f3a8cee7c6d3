#!/usr/bin/env bash
# Installs what is missing to build the Linux game, builds it and starts it in this
# terminal. Arguments are passed to the game (--legacy, --silent, --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh play
# A build folder of its own: the test set-up (warnings as errors, sanitizers) never leaks in.
cmake --preset play >/dev/null
cmake --build --preset play --target glimmerholt -j "$(nproc)"
exec build/play/glimmerholt "$@"
