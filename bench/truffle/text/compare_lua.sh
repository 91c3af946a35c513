#!/usr/bin/env bash
# The text benchmarks beside the same work in Lua 5.4.
#   bench/truffle/text/compare_lua.sh [path to truffle_text_bench]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
exec "$here/../compare_lua.sh" "${1:-$root/build/bench/truffle/text/truffle_text_bench}" "$here/text_bench.lua"
