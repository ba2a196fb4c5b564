#!/usr/bin/env bash
# End-to-end: a whole lumivex-cli save against cp of the same bytes, the
# floor for reading and writing a file. Prints the ratio for each map.
# usage: bench/compare.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cli="$build/bin/lumivex-cli"
maker="$build/bin/make_synthetic_map"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

maps=()
corpus="$(dirname "$0")/../../shared/corpus/real"
if [ -d "$corpus" ]; then
  for m in "$corpus"/*.bsp; do maps+=("$m"); done
else
  echo "compare: $corpus is absent; timing the synthetic maps only" >&2
fi
for mb in 16 64; do
  "$maker" "$work/synthetic-$mb.bsp" "$mb"
  maps+=("$work/synthetic-$mb.bsp")
done

printf '%-28s %10s %12s %12s %8s\n' map bytes "cp ms" "cli ms" ratio
for map in "${maps[@]}"; do
  csv="$work/result.csv"
  hyperfine --style none --warmup 3 --min-runs 10 --export-csv "$csv" \
    -n cp "cp '$map' '$work/out-cp.bsp'" \
    -n cli "'$cli' -b 1.3 -o '$work/out-cli.bsp' '$map'" > /dev/null
  cp_ms=$(awk -F, '$1=="cp" {printf "%.2f", $2*1000}' "$csv")
  cli_ms=$(awk -F, '$1=="cli" {printf "%.2f", $2*1000}' "$csv")
  ratio=$(awk -v a="$cli_ms" -v b="$cp_ms" 'BEGIN {printf "%.2f", a/b}')
  printf '%-28s %10d %12s %12s %8s\n' "$(basename "$map")" "$(stat -c %s "$map")" "$cp_ms" "$cli_ms" "$ratio"
done
