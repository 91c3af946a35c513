#!/usr/bin/env bash
# Runs a benchmark executable and the same work in Lua 5.4 in one go and prints
# each time and the ratio (Vesk / Lua; the target is <= 2).
#   bench/truffle/compare_lua.sh <benchmark executable> <Lua script>
# The benchmarks report milliseconds; the Lua script prints one "name ms" line
# per benchmark, the best of its runs.
set -euo pipefail
bench="$1"
script="$2"
lua="${LUA:-lua5.4}"

ours="$("$bench" --benchmark_repetitions=5 --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
  # cpu_time (column 4) is in milliseconds, the unit the benchmarks declare.
  awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
      gsub(/"/, "", $1); name = $1; ms = $4
      if (!(name in best) || ms < best[name]) best[name] = ms
    }
    END { for (name in best) printf "%s %.2f\n", name, best[name] }')"
theirs="$("$lua" "$script")"

printf '%-10s %12s %12s %8s\n' benchmark "vesk ms" "lua ms" ratio
join <(sort <<<"$ours") <(sort <<<"$theirs") |
  awk '{ printf "%-10s %12.2f %12.2f %8.2f\n", $1, $2, $3, $2 / $3 }'
