#!/usr/bin/env bash
# Starts and stops the database servers the server-engine tests use, on
# 127.0.0.1 only: MariaDB in a temporary folder and the Firebird server.
#   services.sh start|stop [mariadb|firebird|all]
#   services.sh env          prints the variables the tests read
# State lives in $VQ9_SERVICES_DIR (default /tmp/vq9-services).
set -euo pipefail

dir=${VQ9_SERVICES_DIR:-/tmp/vq9-services}
mariadb_port=${VQ9_MARIADB_PORT:-33306}
fb_port=3050
mkdir -p "$dir"

fb_password() {
    # The Debian package writes a random SYSDBA password at install time.
    sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/firebird/3.0/SYSDBA.password
}

wait_port() { # port seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

start_mariadb() {
    local data=$dir/mariadb
    if [ ! -d "$data/mysql" ]; then
        mkdir -p "$data"
        mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
            --auth-root-authentication-method=normal >"$dir/mariadb-install.log" 2>&1
        echo "vq9test" >"$dir/mariadb.password"
        local first=1
    fi
    if [ -f "$dir/mariadb.pid" ] && kill -0 "$(cat "$dir/mariadb.pid")" 2>/dev/null; then
        return 0
    fi
    mariadbd --no-defaults --datadir="$data" --port="$mariadb_port" --bind-address=127.0.0.1 \
        --socket="$dir/mariadb.sock" --pid-file="$dir/mariadb.pid" --user="$(id -un)" \
        --skip-name-resolve --innodb-flush-log-at-trx-commit=2 --log-error="$dir/mariadb.err" &
    disown
    wait_port "$mariadb_port" 60 || { echo "MariaDB did not start" >&2; cat "$dir/mariadb.err" >&2; return 1; }
    if [ "${first:-0}" = 1 ]; then
        mariadb --no-defaults --socket="$dir/mariadb.sock" -uroot <<SQL
ALTER USER 'root'@'localhost' IDENTIFIED BY 'vq9test';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY 'vq9test';
GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
    fi
}

stop_mariadb() {
    [ -f "$dir/mariadb.pid" ] || return 0
    local pid
    pid=$(cat "$dir/mariadb.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/mariadb.pid"
}

port_open() { (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null; }

start_firebird() {
    # (wait_port with 0 seconds never probes: a second server was started
    # that could not bind, and its pid replaced the listening one's.)
    if port_open "$fb_port"; then
        return 0 # a Firebird server already listens (the machine's own)
    fi
    mkdir -p "$dir/firebird"
    chmod 777 "$dir/firebird"
    /usr/sbin/firebird >"$dir/firebird.log" 2>&1 &
    echo $! >"$dir/firebird.pid"
    disown
    wait_port "$fb_port" 30 || { echo "Firebird server did not start" >&2; return 1; }
}

stop_firebird() {
    [ -f "$dir/firebird.pid" ] || return 0
    local pid
    pid=$(cat "$dir/firebird.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    # Firebird 3 can hang in its shutdown while clients are attached.
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$dir/firebird.pid"
}

print_env() {
    echo "VQ9_SERVICES_DIR=$dir"
    echo "VQ9_SERVICES_SCRIPT=$(readlink -f "$0")"
    echo "VQ9_MARIADB_HOST=127.0.0.1"
    echo "VQ9_MARIADB_PORT=$mariadb_port"
    echo "VQ9_MARIADB_USER=root"
    echo "VQ9_MARIADB_PASSWORD=vq9test"
    echo "VQ9_FBSERVER_HOST=127.0.0.1"
    echo "VQ9_FBSERVER_PORT=$fb_port"
    echo "VQ9_FBSERVER_USER=SYSDBA"
    echo "VQ9_FBSERVER_PASSWORD=$(fb_password)"
    echo "VQ9_FBSERVER_DIR=$dir/firebird"
}

action=${1:-}
what=${2:-all}
case "$action" in
start)
    [[ $what == all || $what == mariadb ]] && start_mariadb
    [[ $what == all || $what == firebird ]] && start_firebird
    ;;
stop)
    [[ $what == all || $what == mariadb ]] && stop_mariadb
    [[ $what == all || $what == firebird ]] && stop_firebird
    ;;
env) print_env ;;
*) echo "usage: $0 start|stop [mariadb|firebird|all] | env" >&2; exit 2 ;;
esac
exit 0
