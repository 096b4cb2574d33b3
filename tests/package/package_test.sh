#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a temporary folder,
# runs the unpacked program as the service against a start-up file of its own,
# stops it with SIGTERM, and checks that Depends covers what the binaries load.
# Usage: package_test.sh CPACK CPACK_CONFIG SOURCE_DIR
set -euo pipefail
cpack=$1 config=$2 source_dir=$3

work=$(mktemp -d /tmp/vq9-package.XXXXXX)
service_pid= tail_pid=
cleanup() {
    for pid in $tail_pid $service_pid; do
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid"
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- build and unpack ---------------------------------------------------------
if ! "$cpack" -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
debs=("$work"/out/velmarq9_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no velmarq9_*.deb in $work/out" >&2; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

shipped=(usr/bin/velmarq9 usr/lib/velmarq9/q9sim usr/lib/velmarq9/libvlgvelmar.so
         usr/share/velmarq9/fleet-demo.ini usr/lib/systemd/system/velmarq9.service
         usr/lib/sysusers.d/velmarq9.conf usr/share/applications/velmarq9.desktop)
for f in "$source_dir"/data/*/*; do
    shipped+=("usr/share/velmarq9/$(basename "$f")")
done
for f in "${shipped[@]}"; do
    [ -f "$root/$f" ] || fail "the package lacks /$f"
done
grep -qx 'ExecStart=/usr/bin/velmarq9 service' "$root/usr/lib/systemd/system/velmarq9.service" ||
    fail "the unit does not start the packaged program"

# --- the unpacked service starts and ends cleanly on SIGTERM -------------------
mkdir -p "$work/home" "$work/run"
printf '[General]\nUserDocsDir=%s/data/\n' "$work" >"$work/startup.ini"
log=$work/data/Log_erros.log
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VELMARQ9_CONFIG_DIR \
    HOME="$work/home" VELMARQ9_STARTUP_INI="$work/startup.ini" VELMARQ9_RUNTIME_DIR="$work/run" \
    "$root/usr/bin/velmarq9" service >"$work/service.out" 2>&1 &
service_pid=$!
# tail follows the log from its creation and ends with the service.
exec {follow}< <(exec tail -n +1 -F --pid="$service_pid" "$log" 2>/dev/null)
tail_pid=$!
if ! timeout 120 grep -q -m1 'Serviço iniciado' <&"$follow"; then
    fail "the unpacked service did not start"
    cat "$work/service.out" "$log" >&2 2>/dev/null || true
fi
exec {follow}<&-
kill "$tail_pid" 2>/dev/null || true
wait "$tail_pid" 2>/dev/null || true
tail_pid=

if kill -TERM "$service_pid" 2>/dev/null; then
    rc=0
    wait "$service_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "the service ended with $rc after SIGTERM"
else
    fail "the service had already ended"
fi
service_pid=
[ -f "$work/data/velmar.fdb" ] || fail "the service created no database in its data directory"

# --- Depends names what the binaries link ---------------------------------------
declare -A named
while read -r name; do
    [ -n "$name" ] && named[$name]=1
done < <(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:.*//; s/[[:space:]]//g')

# Every package that installing Depends brings in.
declare -A brought
queue=("${!named[@]}")
while ((${#queue[@]})); do
    pkg=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${brought[$pkg]:-}" ] && continue
    brought[$pkg]=1
    while read -r dep; do
        [ -n "$dep" ] && queue+=("$dep")
    done < <(dpkg-query -W -f='${Depends},${Pre-Depends}\n' "$pkg" 2>/dev/null |
             tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:.*//; s/[[:space:]]//g')
done

# What each binary loads (name and path), and the owner of each path, asked
# of dpkg once for all: /lib and /usr/lib are one folder, dpkg knows one name.
binaries=(usr/bin/velmarq9 usr/lib/velmarq9/q9sim usr/lib/velmarq9/libvlgvelmar.so)
declare -A loads
candidates=()
for bin in "${binaries[@]}"; do
    [ -f "$root/$bin" ] || continue
    loads[$bin]=$(ldd "$root/$bin" | sed -nE 's/^[[:space:]]*([^[:space:]]+) => ([^[:space:]]+) .*/\1 \2/p;
                                              s/^[[:space:]]*(\/[^[:space:]]+) .*/\1 \1/p')
    while read -r lib path; do
        real=$(readlink -f "$path")
        candidates+=("$path" "$real" "${path#/usr}" "${real#/usr}")
    done <<<"${loads[$bin]}"
done
declare -A owner
while IFS= read -r line; do
    owner[${line#*: }]=${line%%[:,]*}
done < <(dpkg -S $(printf '%s\n' "${candidates[@]}" | sort -u) 2>/dev/null || true)
owner_of() {
    local path=$1 real candidate
    real=$(readlink -f "$path")
    for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}"; do
        if [ -n "${owner[$candidate]:-}" ]; then
            echo "${owner[$candidate]}"
            return
        fi
    done
}

for bin in "${binaries[@]}"; do
    [ -f "$root/$bin" ] || continue
    declare -A direct=()
    while read -r lib; do
        direct[$lib]=1
    done < <(readelf -d "$root/$bin" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
    while read -r lib path; do
        [ -n "$path" ] || continue
        pkg=$(owner_of "$path")
        if [ -z "$pkg" ]; then
            fail "/$bin loads $path, which no installed package owns"
        elif [ -n "${direct[$lib]:-}" ] && [ -z "${named[$pkg]:-}" ]; then
            fail "/$bin links $lib of $pkg, which Depends does not name"
        elif [ -z "${brought[$pkg]:-}" ]; then
            fail "/$bin loads $lib of $pkg, which Depends does not bring in"
        fi
    done <<<"${loads[$bin]}"
    unset direct
done

# What the program opens at run time: the Firebird driver, client and engine.
for file in /sqldrivers/libqsqlibase.so /libfbclient.so.2 /libEngine12.so; do
    pkg=$(dpkg -S "*$file" 2>/dev/null | head -n1 | sed 's/:.*//') || true
    if [ -z "$pkg" ]; then
        fail "no installed package holds $file"
    elif [ -z "${named[$pkg]:-}" ]; then
        fail "$file comes from $pkg, which Depends does not name"
    fi
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed: $(basename "$deb")"
