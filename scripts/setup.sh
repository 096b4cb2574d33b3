#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need.
# Idempotent and non-interactive; run as root (or through sudo).
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libqt6sql6-ibase libqt6sql6-mysql qt6-serialport-dev
    qt6-multimedia-dev libgl-dev
    firebird3.0-server-core firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
    mariadb-server mariadb-client
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb procps iproute2
    dpkg-dev file
    fonts-dejavu-core poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
