#!/usr/bin/env bash
# Runs every fuzz target built in $1 for a bounded time on its seed corpus.
# The total time ($2 seconds) is shared among the targets; any finding fails the run.
set -euo pipefail
build=$1; total=${2:-60}
mapfile -t targets < <(find "$build/fuzz" -maxdepth 3 -type f -executable -name 'fuzz_*' 2>/dev/null | sort)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets"; exit 0; fi
per=$(( total / ${#targets[@]} )); [ "$per" -ge 5 ] || per=5
src=$(cd "$(dirname "$0")/.." && pwd)
for t in "${targets[@]}"; do
  name=$(basename "$t")
  seeds="$src/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
  echo "fuzzing $name for ${per}s"
  "$t" -max_total_time="$per" -print_final_stats=1 "$work" 2>&1 | tail -n 15
  rm -rf "$work"
done
