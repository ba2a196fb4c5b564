#!/usr/bin/env bash
# End-to-end: a whole lumivex-cli save against cp of the same bytes, the
# floor for reading and writing a file. A save flushes its temporary file to
# disk before it renames it over the target, so two more floors are timed:
# cp followed by sync of the copy (a copy that survives a power cut), and
# cp to a temporary file, sync and mv over the target (the same steps as a
# save, with no work between them). The synthetic maps are also saved into /dev/shm, where the flush costs next to
# nothing, to show what durability costs on this disk.
# usage: bench/compare.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cli="$(realpath "$build/bin/lumivex-cli")"
maker="$build/bin/make_synthetic_map"
work=$(mktemp -d)
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/lumivex-compare.XXXXXX)
fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT

maps=()
corpus="$(dirname "$0")/../../shared/corpus/real"
if [ -d "$corpus" ]; then
  for m in "$corpus"/*.bsp; do maps+=("$m"); done
else
  echo "compare: $corpus is absent; timing the synthetic maps only" >&2
fi
synthetic=()
for mb in 16 64; do
  "$maker" "$work/synthetic-$mb.bsp" "$mb"
  synthetic+=("$work/synthetic-$mb.bsp")
done
maps+=("${synthetic[@]}")

# Mean milliseconds of the named command in hyperfine's CSV.
mean_ms() { awk -F, -v n="$2" '$1==n {printf "%.2f", $2*1000}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

# time_map MAP OUTPUT_FOLDER: one hyperfine run of the three floors and the save.
time_map() {
  local map=$1 out=$2 csv="$work/result.csv" log="$work/hyperfine.log"
  # hyperfine's warnings about short commands and outliers would bury the
  # table; they are shown only when it fails.
  if ! hyperfine --style none --warmup 3 --min-runs 10 --export-csv "$csv" \
    -n cp "cp '$map' '$out/out-cp.bsp'" \
    -n cp+sync "cp '$map' '$out/out-cp.bsp' && sync '$out/out-cp.bsp'" \
    -n cp+sync+mv "cp '$map' '$out/tmp-mv.bsp' && sync '$out/tmp-mv.bsp' && mv '$out/tmp-mv.bsp' '$out/out-mv.bsp'" \
    -n cli "'$cli' -b 1.3 -o '$out/out-cli.bsp' '$map'" > /dev/null 2> "$log"; then
    cat "$log" >&2
    exit 1
  fi
  local cp_ms sync_ms mv_ms cli_ms
  cp_ms=$(mean_ms "$csv" cp)
  sync_ms=$(mean_ms "$csv" cp+sync)
  mv_ms=$(mean_ms "$csv" cp+sync+mv)
  cli_ms=$(mean_ms "$csv" cli)
  printf '%-24s %9d %7s %8s %8s %8s %7s %8s %8s\n' "$(basename "$map")" "$(stat -c %s "$map")" \
    "$cp_ms" "$sync_ms" "$mv_ms" "$cli_ms" \
    "$(ratio "$cli_ms" "$cp_ms")" "$(ratio "$cli_ms" "$sync_ms")" "$(ratio "$cli_ms" "$mv_ms")"
}

header() {
  echo "Mean ms of cp, cp+sync (+s), cp+sync+mv (+s+mv) and lumivex-cli -b 1.3; then the ratios of lumivex-cli to each."
  printf '%-24s %9s %7s %8s %8s %8s %7s %8s %8s\n' map bytes cp +s +s+mv cli "/cp" "/+s" "/+s+mv"
}

echo "Output on the disk of $work:"
header
for map in "${maps[@]}"; do
  time_map "$map" "$work"
done

if [ -n "$shm" ]; then
  echo
  echo "Output in memory ($shm, tmpfs):"
  header
  for map in "${synthetic[@]}"; do
    time_map "$map" "$shm"
  done
fi
