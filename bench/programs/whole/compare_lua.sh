#!/usr/bin/env bash
# Runs the whole programs of this folder as a user would (`veskc run`, which
# compiles the module first) beside their Lua 5.4 versions in lua/, and prints
# for each the best wall-clock time and the peak resident memory of both and
# their ratios (Vesk / Lua):
#   bench/programs/whole/compare_lua.sh [veskc]
# Both sides run ROUNDS times (default 5), alternated, so a spell of load on
# this shared machine meets both; /usr/bin/time gives each run's figures.
set -euo pipefail
# A run that fails ends the comparison rather than giving it a time.
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
veskc="${1:-$here/../../../build/compiler/veskc}"
lua="${LUA:-lua5.4}"
rounds="${ROUNDS:-5}"
programs=(binaryTrees:binary_trees fannkuchRedux:fannkuch nBody:nbody spectralNorm:spectral_norm jsonLoop:json_loop)

# Prints "seconds kilobytes" of one run of the command.
measure() {
  local figures
  figures="$(mktemp)"
  /usr/bin/time -f "%e %M" -o "$figures" "$@" >/dev/null
  cat "$figures"
  rm -f "$figures"
}

printf '%-14s %9s %9s %7s %10s %10s %7s\n' program "vesk s" "lua s" ratio "vesk KB" "lua KB" ratio
for entry in "${programs[@]}"; do
  main="${entry%%:*}"
  script="$here/lua/${entry##*:}.lua"
  ours=""
  theirs=""
  for ((round = 0; round < rounds; round++)); do
    ours+="$(measure "$veskc" run "$here" --main "whole.$main")"$'\n'
    theirs+="$(measure "$lua" "$script")"$'\n'
  done
  # Best time, largest peak.
  read -r vs vk < <(awk 'NF == 2 { if (t == "" || $1 < t) t = $1; if ($2 > k) k = $2 } END { print t, k }' <<<"$ours")
  read -r ls lk < <(awk 'NF == 2 { if (t == "" || $1 < t) t = $1; if ($2 > k) k = $2 } END { print t, k }' <<<"$theirs")
  awk -v name="$main" -v vs="$vs" -v ls="$ls" -v vk="$vk" -v lk="$lk" \
    'BEGIN { printf "%-14s %9.2f %9.2f %7.2f %10d %10d %7.2f\n", name, vs, ls, vs / ls, vk, lk, vk / lk }'
done
