#!/usr/bin/env bash
# Runs the whole programs of this folder as a user would (`veskc run`, which
# compiles the module first) beside their Lua 5.4 versions in lua/, and prints
# for each the best wall-clock time and the peak resident memory of both and
# their ratios (Vesk / Lua):
#   bench/programs/whole/compare_lua.sh [veskc [vesk_artifact_run]]
# With the artifact runner (built beside veskc by default, target
# vesk_artifact_run) each program also runs from the artifact `veskc build`
# wrote, without the compile of the module tree that `veskc run` does first:
# the "built" columns.
# Both sides run ROUNDS times (default 5), alternated, so a spell of load on
# this shared machine meets both; /usr/bin/time gives each run's figures.
set -euo pipefail
# A run that fails ends the comparison rather than giving it a time.
shopt -s inherit_errexit
here="$(cd "$(dirname "$0")" && pwd)"
veskc="${1:-$here/../../../build/compiler/veskc}"
runner="${2:-$(dirname "$veskc")/../bench/programs/vesk_artifact_run}"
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

artifact=""
if [ -x "$runner" ]; then
  artifact="$(mktemp)"
  trap 'rm -f "$artifact"' EXIT
  "$veskc" build --output "$artifact" "$here" >/dev/null
fi

# Best time, largest peak of "seconds kilobytes" lines.
best() { awk 'NF == 2 { if (t == "" || $1 < t) t = $1; if ($2 > k) k = $2 } END { print t, k }'; }

printf '%-14s %9s %9s %7s %10s %10s %7s' program "vesk s" "lua s" ratio "vesk KB" "lua KB" ratio
if [ -n "$artifact" ]; then
  printf ' %9s %7s %10s %7s' "built s" ratio "built KB" ratio
fi
printf '\n'
for entry in "${programs[@]}"; do
  main="${entry%%:*}"
  script="$here/lua/${entry##*:}.lua"
  ours=""
  built=""
  theirs=""
  for ((round = 0; round < rounds; round++)); do
    ours+="$(measure "$veskc" run "$here" --main "whole.$main")"$'\n'
    if [ -n "$artifact" ]; then
      built+="$(measure "$runner" "$artifact" "whole.$main")"$'\n'
    fi
    theirs+="$(measure "$lua" "$script")"$'\n'
  done
  read -r vs vk < <(best <<<"$ours")
  read -r ls lk < <(best <<<"$theirs")
  awk -v name="$main" -v vs="$vs" -v ls="$ls" -v vk="$vk" -v lk="$lk" \
    'BEGIN { printf "%-14s %9.2f %9.2f %7.2f %10d %10d %7.2f", name, vs, ls, vs / ls, vk, lk, vk / lk }'
  if [ -n "$artifact" ]; then
    read -r bs bk < <(best <<<"$built")
    awk -v bs="$bs" -v ls="$ls" -v bk="$bk" -v lk="$lk" \
      'BEGIN { printf " %9.2f %7.2f %10d %7.2f", bs, bs / ls, bk, bk / lk }'
  fi
  printf '\n'
done
