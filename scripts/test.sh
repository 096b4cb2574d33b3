#!/usr/bin/env bash
# Installs what is missing, builds everything, starts the database servers on
# 127.0.0.1, runs every test (all labels) and stops the servers again.
# Extra arguments go to ctest (e.g. -L unit).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# CI builds in a fresh clone: let the compiler cache match across folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ9_TESTS=ON -DVQ9_BENCH=ON
cmake --build build

VQ9_SERVICES_DIR=$(mktemp -d /tmp/vq9-services.XXXXXX)
chmod 755 "$VQ9_SERVICES_DIR"
export VQ9_SERVICES_DIR
cleanup() {
    bash scripts/services.sh stop all || true
    rm -rf "$VQ9_SERVICES_DIR"
}
trap cleanup EXIT
bash scripts/services.sh start all
set -a
eval "$(bash scripts/services.sh env)"
set +a
export VQ9_REQUIRE_SERVERS=1

# The fuzz targets replay their saved inputs and explore briefly; the long
# runs are done by hand (scripts/fuzz.sh with no argument).
if [ $# -eq 0 ]; then
    bash scripts/fuzz.sh "${VQ9_FUZZ_SECONDS:-20}"
fi

ctest --test-dir build --output-on-failure -j2 "$@"

# The MariaDB suites once more with each other client library build the
# archive has: dates must read back whole on every one of them.
if [ $# -eq 0 ]; then
    bash scripts/mariadb-clients.sh build
fi
