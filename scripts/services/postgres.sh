# A throwaway PostgreSQL 15 cluster for the data tests: initdb and pg_ctl run as the postgres
# account into a temporary folder, listening on 127.0.0.1 only, on a free port, with password
# authentication. Sourced by scripts/test-services.sh; the tests find it through
#   MOX_TEST_PG_HOST, MOX_TEST_PG_PORT, MOX_TEST_PG_USER, MOX_TEST_PG_PASSWORD, MOX_TEST_PG_DB
# (a superuser, so that each test can create its own database). Without these variables the
# PostgreSQL cases of the data tests are skipped.
#
# Run by hand for a quick ctest run:
#   source scripts/services/postgres.sh && start_postgres && (cd build && ctest) ; stop_postgres

_mox_pg_bin() {
    local dir
    for dir in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
        [[ -x "$dir/pg_ctl" ]] && { echo "$dir"; return 0; }
    done
    return 1
}

_mox_pg_free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

start_postgres() {
    local bin port dir pwfile
    bin=$(_mox_pg_bin) || { echo "start_postgres: PostgreSQL server binaries not found" >&2; return 1; }
    dir=$(mktemp -d /tmp/mox-pg.XXXXXX)
    chown postgres: "$dir"
    chmod 700 "$dir"
    port=$(_mox_pg_free_port)
    MOX_TEST_PG_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    pwfile="$dir/pwfile"
    printf '%s\n' "$MOX_TEST_PG_PASSWORD" > "$pwfile"
    chown postgres: "$pwfile"
    chmod 600 "$pwfile"
    runuser -u postgres -- "$bin/initdb" -D "$dir/data" -U mox_test --pwfile="$pwfile" \
        --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { echo "start_postgres: initdb failed, see $dir/initdb.log" >&2; return 1; }
    rm -f "$pwfile"
    runuser -u postgres -- "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=50" start >/dev/null ||
        { echo "start_postgres: the server did not start, see $dir/server.log" >&2; return 1; }
    MOX_TEST_PG_DIR=$dir
    export MOX_TEST_PG_DIR MOX_TEST_PG_PASSWORD
    export MOX_TEST_PG_HOST=127.0.0.1 MOX_TEST_PG_PORT=$port MOX_TEST_PG_USER=mox_test MOX_TEST_PG_DB=postgres
    echo "start_postgres: PostgreSQL on 127.0.0.1:$port"
}

stop_postgres() {
    local bin
    [[ -n "${MOX_TEST_PG_DIR:-}" && -d "$MOX_TEST_PG_DIR" ]] || return 0
    bin=$(_mox_pg_bin) || return 0
    runuser -u postgres -- "$bin/pg_ctl" -D "$MOX_TEST_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$MOX_TEST_PG_DIR"
    unset MOX_TEST_PG_DIR MOX_TEST_PG_HOST MOX_TEST_PG_PORT MOX_TEST_PG_USER MOX_TEST_PG_PASSWORD MOX_TEST_PG_DB
}
