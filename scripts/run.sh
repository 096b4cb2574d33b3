#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the embedded
# Firebird database (created on first start in the user data directory).
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target velmarq9 q9sim vlgvelmar
if [ $# -eq 0 ]; then
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        # The desktop program with the emulated demonstration fleet.
        set -- --demo
    else
        # No display: the headless program; Ctrl+C ends it.
        set -- service
    fi
fi
exec build/src/app/velmarq9 "$@"
