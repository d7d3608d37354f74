# Shared by the benchmark scripts (sourced): timing and ratios.
# RUNS (default 5) runs per measurement; the best time counts.

runs=${RUNS:-5}

now() { date +%s%N; }

# best_ms COMMAND...: the shortest of $runs runs, in milliseconds (output discarded).
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(now)
    "$@" >/dev/null 2>&1
    t1=$(now)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# best_cpu_ms COMMAND...: the least processor time (user + system, the command and its
# children) of $runs runs, in milliseconds; on a busy machine steadier than the clock.
best_cpu_ms() {
  local best= TIMEFORMAT='%U %S'
  for _ in $(seq "$runs"); do
    local ms
    ms=$( { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000 }')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# ratio A B: A / B with two decimals (each at least 1).
ratio() { python3 -c "print(f'{max($1,1)/max($2,1):.2f}')"; }
