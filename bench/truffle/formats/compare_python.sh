#!/usr/bin/env bash
# Decoding a 10 MB JSON array of small records into typed Vesk values and
# encoding it back, beside Python's json.loads / json.dumps on the same file,
# in one run: each time (best of five) and the ratio (Vesk / Python; the
# target is <= 1). "decode"/"encode" go through Vesk functions calling
# std.json; "decodePlan"/"encodePlan" run the mapper's plans alone.
#   bench/truffle/formats/compare_python.sh [path to truffle_formats_bench]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
bench="${1:-$root/build/bench/truffle/formats/truffle_formats_bench}"
input="$(mktemp --suffix=.json)"
trap 'rm -f "$input"' EXIT
python3 "$here/formats_bench.py" generate "$input"

ours="$(VESK_FORMATS_INPUT="$input" "$bench" --benchmark_repetitions=5 --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
      gsub(/"/, "", $1); name = $1; ms = $4
      if (!(name in best) || ms < best[name]) best[name] = ms
    }
    END { for (name in best) printf "%s %.2f\n", name, best[name] }')"
# Python's times stand beside both the Vesk calls and the plans alone.
theirs="$(python3 "$here/formats_bench.py" time "$input" | awk '{ print; print $1 "Plan", $2 }')"

printf 'input: %s bytes\n' "$(stat -c %s "$input")"
printf '%-10s %12s %12s %8s\n' benchmark "vesk ms" "python ms" ratio
join <(sort <<<"$ours") <(sort <<<"$theirs") |
  awk '{ printf "%-10s %12.2f %12.2f %8.2f\n", $1, $2, $3, $2 / $3 }'
