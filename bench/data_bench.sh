#!/usr/bin/env bash
# Speed of the database exports against the standard clients, on 100,000 rows:
#   "quorvane.getdelfromdb", "quorvane.getxmlfromdb", "quorvane.gethtmlfromdb"
#        against  sqlite3 -csv FILE "SELECT ..."      (the same SQLite file)
#   "quorvane.mysqlgetresults"  against  mariadb --batch -e "SELECT ..."
#        (a MariaDB server started here on a free loopback port, stopped at the end)
# Each quorvane run connects, selects and exports through the console; each client
# run connects, selects and prints. The best of several runs counts, by the clock and
# in processor time (steadier on a busy machine). Prints the times and the ratios
# quorvane / client (below 1.5 is the aim).
#
# usage: bench/data_bench.sh [path/to/quorvane] [rows]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/src/quorvane}
rows=${2:-100000}
[ -x "$bin" ] || { echo "no quorvane binary at $bin (give its path as the first argument)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvn-data-bench-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/bench/bench_common.sh"
# line NAME OURS_MS OURS_CPU_MS TOOL TOOL_MS TOOL_CPU_MS
line() {
  printf '%-26s %6s ms (cpu %5s)   %-16s %6s ms (cpu %5s)   ratio %s (cpu %s)\n' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$(ratio "$2" "$5")" "$(ratio "$3" "$6")"
}
console() { printf '%s\n' "$@" | "$bin" console; }

# ---- SQLite ------------------------------------------------------------------------------
db=$work/bench.db
sql="SELECT id, name, amount, note FROM t"
echo "making $rows rows in $db ..."
sqlite3 "$db" "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO t SELECT i, 'name ' || i, i * 0.25, CASE WHEN i % 10 = 0 THEN NULL ELSE 'note number ' || i END FROM n;"

# The statement goes through a variable: a literal argument would end at its first comma.
export_run() { console "quorvane.connecttodb_abs \"$db\",\"\"" ":set q $sql" "quorvane.selectfromdb q" "$1"; }
qvn_del() { export_run 'quorvane.getdelfromdb r,",",";"'; }
qvn_xml() { export_run 'quorvane.getxmlfromdb r'; }
qvn_html() { export_run 'quorvane.gethtmlfromdb r'; }

count=$(export_run "quorvane.getrecordcount n" | sed -n 's/^n=//p')
echo "records: quorvane $count, sqlite3 $(sqlite3 "$db" "SELECT count(*) FROM t")"
sqlite_csv() { sqlite3 -csv "$db" "$sql"; }
for f in sqlite_csv qvn_del qvn_xml qvn_html; do
  declare "t_$f=$(best_ms $f)" "c_$f=$(best_cpu_ms $f)"
done

# ---- MariaDB -----------------------------------------------------------------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mariadb-install-db --no-defaults --user=root --datadir="$work/mysql" --skip-test-db \
  --auth-root-authentication-method=normal >/dev/null 2>&1
mariadbd --no-defaults --user=root --datadir="$work/mysql" --port="$port" --bind-address=127.0.0.1 \
  --socket="$work/mysql.sock" --pid-file="$work/mysql.pid" --log-error="$work/mysql.err" --skip-name-resolve &
server=$!
for _ in $(seq 200); do
  mariadb-admin --no-defaults -h127.0.0.1 -P"$port" -uroot --connect-timeout=1 ping >/dev/null 2>&1 && break
  sleep 0.05
done
client() { mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot "$@"; }
client -e "CREATE DATABASE b; USE b; CREATE TABLE b.t (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE, note TEXT);
INSERT INTO b.t SELECT seq, CONCAT('name ', seq), seq * 0.25, IF(seq % 10 = 0, NULL, CONCAT('note number ', seq))
FROM seq_1_to_$rows;"
qvn_mysql() {
  console "quorvane.mysqlconnect \"127.0.0.1\",\"$port\",\"false\",\"root\",\"\",\"b\",ok" \
    ":set sql $sql" "quorvane.mysqlquery sql,q" 'quorvane.mysqlgetresults ",",";",r'
}
mysql_batch() { client --batch b -e "$sql"; }
echo "rows: quorvane $(console "quorvane.mysqlconnect \"127.0.0.1\",\"$port\",\"false\",\"root\",\"\",\"b\",ok" \
  ":set sql $sql" "quorvane.mysqlquery sql,q" "quorvane.mysqlgetnumberofrows n" | sed -n 's/^n=//p'), mariadb $(client -N b -e "SELECT count(*) FROM t")"
for f in mysql_batch qvn_mysql; do
  declare "t_$f=$(best_ms $f)" "c_$f=$(best_cpu_ms $f)"
done

echo
echo "times: the best of $runs runs, by the clock and in processor time (user + system)"
for e in del xml html; do
  t=t_qvn_$e c=c_qvn_$e
  line "quorvane.get${e}fromdb" "${!t}" "${!c}" "sqlite3 -csv" "$t_sqlite_csv" "$c_sqlite_csv"
done
line "quorvane.mysqlgetresults" "$t_qvn_mysql" "$c_qvn_mysql" "mariadb --batch" "$t_mysql_batch" "$c_mysql_batch"
