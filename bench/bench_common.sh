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

# ratio A B: A / B with two decimals (each at least 1).
ratio() { python3 -c "print(f'{max($1,1)/max($2,1):.2f}')"; }
