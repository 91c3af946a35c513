#!/usr/bin/env bash
# The interpreter benchmarks beside the same algorithms in Lua 5.4.
#   bench/truffle/interpreter/compare_lua.sh [path to truffle_interpreter_bench]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
exec "$here/../compare_lua.sh" "${1:-$root/build/bench/truffle/interpreter/truffle_interpreter_bench}" \
  "$here/interpreter_bench.lua"
