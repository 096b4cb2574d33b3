#!/usr/bin/env bash
# Runs the MariaDB-labelled tests again against every other build of the
# client library that the package archive offers (e.g. the release's own
# libmariadb3 next to its security update), loaded in place of the installed
# one. The servers must be up (scripts/services.sh) and their variables set.
#   mariadb-clients.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
installed=$(dpkg-query -W -f='${Version}' libmariadb3:amd64 2>/dev/null || dpkg-query -W -f='${Version}' libmariadb3)
versions() { apt-cache madison libmariadb3 | awk -F'|' '{gsub(/ /, "", $2); print $2}' | sort -u; }
# A machine whose packages were all present may never have read the archive's lists.
if [ -z "$(versions)" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
fi
others=$(versions | grep -vxF "$installed" || true)
if [ -z "$others" ]; then
    echo "mariadb-clients: the archive offers no libmariadb3 but the installed $installed"
    exit 0
fi
for version in $others; do
    work=$(mktemp -d)
    if ! (cd "$work" && apt-get download "libmariadb3=$version" >/dev/null 2>&1); then
        echo "mariadb-clients: libmariadb3 $version could not be fetched; not tested"
        rm -rf "$work"
        continue
    fi
    dpkg-deb -x "$work"/libmariadb3_*.deb "$work/root"
    lib=$(dirname "$(find "$work/root" -name 'libmariadb.so.3' | head -n 1)")
    echo "mariadb-clients: MariaDB suites against libmariadb3 $version (installed: $installed)"
    LD_LIBRARY_PATH="$lib" ctest --test-dir "$build" --output-on-failure -L mariadb
    rm -rf "$work"
done
