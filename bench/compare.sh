#!/usr/bin/env bash
# End-to-end timings of lumivex-cli, each set of commands in one hyperfine
# run so that their ratios are taken side by side:
#  1. One save (-b 1.3) of every real map and of synthetic maps of 16 and
#     64 MB against `cp` and against `dd bs=8M conv=fsync`, the floor for
#     writing the same bytes durably (a save also syncs and renames).
#  2. A batch (--out-dir) of all the real maps against saving them one by
#     one in a shell loop, and against its floor: a dd conv=fsync of each
#     map, all at once.
#  3. Peak memory (maximum resident set) of a save against the file size.
# BEFORE=PATH/lumivex-cli adds that build to 1 and 3, for before and after.
# usage: bench/compare.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cli="$(realpath "$build/bin/lumivex-cli")"
maker="$build/bin/make_synthetic_map"
before=${BEFORE:+$(realpath "$BEFORE")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

real=()
corpus="$(dirname "$0")/../../shared/corpus/real"
if [ -d "$corpus" ]; then
  for m in "$corpus"/*.bsp; do real+=("$(realpath "$m")"); done
else
  echo "compare: $corpus is absent; timing the synthetic maps only" >&2
fi
synthetic=()
for mb in 16 64; do
  "$maker" "$work/synthetic-$mb.bsp" "$mb"
  synthetic+=("$work/synthetic-$mb.bsp")
done

# Median milliseconds of the named command in hyperfine's CSV: on a shared
# machine the disk's flush now and then takes several times as long, and
# the median keeps those runs from swaying the ratios.
median_ms() { awk -F, -v n="$2" '$1==n {printf "%.2f", $4*1000}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

# Runs hyperfine with the named commands; its warnings about short commands
# and outliers would bury the tables, so they are shown only when it fails.
run_hyperfine() {
  local csv=$1 log="$work/hyperfine.log"
  shift
  if ! hyperfine --style none --warmup 3 --min-runs 20 --export-csv "$csv" "$@" > /dev/null 2> "$log"; then
    cat "$log" >&2
    exit 1
  fi
}

echo "1. One save: median ms of cp, dd conv=fsync (the floor) and lumivex-cli -b 1.3${before:+ (before, after)}; ratios to the floor"
if [ -n "$before" ]; then
  printf '%-24s %9s %7s %7s %8s %8s %8s %7s %8s\n' map bytes cp dd before cli before/dd cli/dd cli/cp
else
  printf '%-24s %9s %7s %7s %8s %7s %8s\n' map bytes cp dd cli cli/dd cli/cp
fi
for map in "${real[@]}" "${synthetic[@]}"; do
  csv="$work/save.csv"
  commands=(-n cp "cp '$map' '$work/out-cp.bsp'"
    -n dd "dd 'if=$map' 'of=$work/out-dd.bsp' bs=8M conv=fsync status=none"
    -n cli "'$cli' -b 1.3 -o '$work/out-cli.bsp' '$map'")
  if [ -n "$before" ]; then
    commands+=(-n before "'$before' -b 1.3 -o '$work/out-before.bsp' '$map'")
  fi
  # Started without a shell, whose start-up (a few ms, subtracted only by
  # an estimate) would swamp the small maps.
  run_hyperfine "$csv" -N "${commands[@]}"
  cp_ms=$(median_ms "$csv" cp)
  dd_ms=$(median_ms "$csv" dd)
  cli_ms=$(median_ms "$csv" cli)
  if [ -n "$before" ]; then
    before_ms=$(median_ms "$csv" before)
    printf '%-24s %9d %7s %7s %8s %8s %8s %7s %8s\n' "$(basename "$map" .bsp)" "$(stat -c %s "$map")" \
      "$cp_ms" "$dd_ms" "$before_ms" "$cli_ms" "$(ratio "$before_ms" "$dd_ms")" \
      "$(ratio "$cli_ms" "$dd_ms")" "$(ratio "$cli_ms" "$cp_ms")"
  else
    printf '%-24s %9d %7s %7s %8s %7s %8s\n' "$(basename "$map" .bsp)" "$(stat -c %s "$map")" \
      "$cp_ms" "$dd_ms" "$cli_ms" "$(ratio "$cli_ms" "$dd_ms")" "$(ratio "$cli_ms" "$cp_ms")"
  fi
done

if [ ${#real[@]} -gt 0 ]; then
  echo
  echo "2. All ${#real[@]} real maps: one by one in a shell loop against one batch (--out-dir), $(nproc) cores"
  mkdir -p "$work/one" "$work/batch" "$work/dd"
  csv="$work/batch.csv"
  # The batch's floor: every map copied durably by a dd of its own, all at once.
  run_hyperfine "$csv" \
    -n loop "for m in ${real[*]}; do '$cli' -b 1.3 -o '$work/one/'\$(basename \$m) \$m; done > /dev/null" \
    -n batch "'$cli' -b 1.3 --out-dir '$work/batch' ${real[*]} > /dev/null" \
    -n dd "for m in ${real[*]}; do dd if=\$m of='$work/dd/'\$(basename \$m) bs=8M conv=fsync status=none & done; wait"
  loop_ms=$(median_ms "$csv" loop)
  batch_ms=$(median_ms "$csv" batch)
  dd_ms=$(median_ms "$csv" dd)
  echo "loop $loop_ms ms, batch $batch_ms ms, parallel dd $dd_ms ms (medians)"
  echo "batch/loop $(ratio "$batch_ms" "$loop_ms"), batch/parallel dd $(ratio "$batch_ms" "$dd_ms")"
  for m in "${real[@]}"; do
    cmp -s "$work/one/$(basename "$m")" "$work/batch/$(basename "$m")" || echo "compare: the batch wrote $(basename "$m") otherwise" >&2
  done
fi

echo
echo "3. Peak memory of a save (maximum resident set, MB); lumivex-cli --version alone: $(
  /usr/bin/time -f %M "$cli" --version 2>&1 > /dev/null | awk '{printf "%.1f", $1/1024}') MB"
if [ -n "$before" ]; then
  printf '%-24s %8s %8s %8s %10s\n' map file before cli cli/file
else
  printf '%-24s %8s %8s %10s\n' map file cli cli/file
fi
largest=""
for map in "${real[@]}"; do
  if [ -z "$largest" ] || [ "$(stat -c %s "$map")" -gt "$(stat -c %s "$largest")" ]; then largest=$map; fi
done
for map in ${largest:+"$largest"} "${synthetic[@]}"; do
  file_mb=$(awk -v b="$(stat -c %s "$map")" 'BEGIN {printf "%.1f", b/1048576}')
  peak_mb() { /usr/bin/time -f %M "$1" -b 1.3 -o "$work/out-mem.bsp" "$map" 2>&1 > /dev/null | awk '{printf "%.1f", $1/1024}'; }
  cli_mb=$(peak_mb "$cli")
  if [ -n "$before" ]; then
    printf '%-24s %8s %8s %8s %10s\n' "$(basename "$map" .bsp)" "$file_mb" "$(peak_mb "$before")" "$cli_mb" \
      "$(ratio "$cli_mb" "$file_mb")"
  else
    printf '%-24s %8s %8s %10s\n' "$(basename "$map" .bsp)" "$file_mb" "$cli_mb" "$(ratio "$cli_mb" "$file_mb")"
  fi
done
