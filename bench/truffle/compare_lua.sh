#!/usr/bin/env bash
# Runs a benchmark executable and the same work in Lua 5.4 in one go and prints
# each time and the ratio (Vesk / Lua).
#   bench/truffle/compare_lua.sh <benchmark executable> <Lua script>
# The benchmarks report milliseconds; the Lua script prints one "name ms" line
# per benchmark, the best of its runs. Both sides run ROUNDS times (default 3),
# alternated, and each keeps its best time: this machine's speed swings for
# seconds at a time, and alternating lets both sides meet the same spells.
set -euo pipefail
bench="$1"
script="$2"
lua="${LUA:-lua5.4}"
rounds="${ROUNDS:-3}"

best_of() {
  awk 'NF == 2 { if (!($1 in best) || $2 < best[$1]) best[$1] = $2 }
    END { for (name in best) printf "%s %.2f\n", name, best[name] }'
}

ours=""
theirs=""
for ((round = 0; round < rounds; round++)); do
  ours+="$("$bench" --benchmark_repetitions=5 --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
    # cpu_time (column 4) is in milliseconds, the unit the benchmarks declare.
    awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ { gsub(/"/, "", $1); print $1, $4 }')"$'\n'
  theirs+="$("$lua" "$script")"$'\n'
done

printf '%-10s %12s %12s %8s\n' benchmark "vesk ms" "lua ms" ratio
join <(best_of <<<"$ours" | sort) <(best_of <<<"$theirs" | sort) |
  awk '{ printf "%-10s %12.2f %12.2f %8.2f\n", $1, $2, $3, $2 / $3 }'
