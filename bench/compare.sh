#!/usr/bin/env bash
# End-to-end timings of lumivex-cli, each set of commands timed side by side
# in the same rounds of hyperfine runs, so that their ratios are fair:
#  0. Process start alone: lumivex-cli --version against dd --version.
#  1. One save (-b 1.3 -o, over the copy the warm-up left) of every real map
#     against its floor, durable_replace (bench/durable_replace.cpp: one
#     read, one write to a new file beside the target, its flush, the rename
#     over the target and the folder's flush, over the copy its warm-up
#     left), and beside it cp and the faster of `dd bs=1M` and `dd bs=8M`,
#     both with conv=fsync, all timed in the same run (dd overwrites in
#     place, which a safe save may not do, so it is shown but is no floor).
#  2. The same on synthetic maps of 4 to 1024 MB: how the time grows with
#     the file.
#  3. A batch (--out-dir) of all the real maps against saving them one by
#     one, and against its floor: one durable_replace per map, all at once
#     (and one dd conv=fsync per map, all at once, beside it).
#  4. Peak memory (maximum resident set) of a save against the file plus
#     what the process takes by itself (lumivex-cli --version).
#  5. A picture of the largest real map (--render at 1920x1080 from the
#     player start at neutral settings, written as a map is) against
#     --info on the same map; and its peak memory against the file plus a
#     picture of the smallest real map at the same size.
#  6. The lightmap atlas of a 64 MB lit map (cs_awp_kosova's faces and
#     lighting repeated, bench/make_lit_map.cpp): --export-lightmaps and
#     --import-lightmaps of its picture against a save of the map.
# Every command is started without a shell. BEFORE=PATH/lumivex-cli adds
# that build to 1, 2, 4 and 5, for before and after. SIZES="4 16" sets the
# synthetic sizes in MB; a size is skipped when the disk has not room for
# the map and the copies of it. REAL_MAPS names another folder of real maps.
# PARTS="5 6" runs only those parts (all unless told).
# usage: bench/compare.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cli="$(realpath "$build/bin/lumivex-cli")"
maker="$build/bin/make_synthetic_map"
lit_maker="$build/bin/make_lit_map"
floor="$(realpath "$build/bin/durable_replace")"
before=${BEFORE:+$(realpath "$BEFORE")}
sizes=(${SIZES:-4 16 64 256 1024})
parts=" ${PARTS:-0 1 2 3 4 5 6} "
wanted() { [[ $parts == *" $1 "* ]]; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

real=()
corpus=${REAL_MAPS:-"$(dirname "$0")/../../shared/corpus/real"}
if [ -d "$corpus" ]; then
  for m in "$corpus"/*.bsp; do real+=("$(realpath "$m")"); done
else
  echo "compare: $corpus is absent; timing the synthetic maps only" >&2
fi

# Median milliseconds of the named command over every run of the last
# run_hyperfine: on a shared machine the disk's flush now and then takes
# several times as long, and the median keeps those runs from swaying the
# ratios.
median_ms() {
  awk -v n="$1" '$1==n {print $2}' "$work/times" | sort -g |
    awk '{t[NR]=$1} END {printf "%.2f", (NR%2 ? t[(NR+1)/2] : (t[NR/2]+t[NR/2+1])/2)*1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN {print (a < b ? a : b)}'; }
megabytes() { awk -v b="$1" 'BEGIN {printf "%.1f", b/1048576}'; }

# Times the named commands (-n NAME COMMAND ...), started without a shell,
# RUNS times each (32 unless told) in ROUNDS rounds (16), each round with
# its own warm-up and the commands in an order turned by one: the machine's
# speed drifts over seconds as other work comes and goes, and spreading each
# command's runs over the whole time keeps that drift out of the ratios.
# Every run's time goes to $work/times. hyperfine's warnings about short
# commands and outliers would bury the tables, so they are shown only when
# it fails.
run_hyperfine() {
  local names=() commands=() rounds=${ROUNDS:-16} log="$work/hyperfine.log" json="$work/round.json"
  while [ $# -gt 0 ]; do
    names+=("$2")
    commands+=("$3")
    shift 3
  done
  local count=${#names[@]} runs=$(((${RUNS:-32} + rounds - 1) / rounds))
  : > "$work/times"
  for ((round = 0; round < rounds; round++)); do
    local args=()
    for ((i = 0; i < count; i++)); do
      local k=$(((i + round) % count))
      args+=(-n "${names[k]}" "${commands[k]}")
    done
    if ! hyperfine -N --style none --warmup "${WARMUP:-1}" --runs "$runs" --export-json "$json" "${args[@]}" \
      > /dev/null 2> "$log"; then
      cat "$log" >&2
      exit 1
    fi
    jq -r '.results[] | .command as $name | .times[] | "\($name) \(.)"' "$json" >> "$work/times"
  done
}

echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

if wanted 0; then
  echo
  echo "0. Process start alone, median ms"
  run_hyperfine -n cli "'$cli' --version" -n dd "dd --version"
  echo "lumivex-cli --version $(median_ms cli), dd --version $(median_ms dd)"
fi

# A table row: the first cell names the map, the others are right-aligned.
row() {
  printf '%-24s' "$1"
  shift
  printf ' %9s' "$@"
  printf '\n'
}

save_header() {
  if [ -n "$before" ]; then
    row map bytes cp dd1M dd8M floor before cli before/fl cli/fl cli/dd
  else
    row map bytes cp dd1M dd8M floor cli cli/fl cli/dd
  fi
}

# One hyperfine run of cp, both dd, the floor and the save(s) of one map; a
# table row.
save_row() {
  local map=$1
  local commands=(-n cp "cp '$map' '$work/out-cp.bsp'"
    -n floor "'$floor' '$map' '$work/out-floor.bsp'"
    -n dd1M "dd 'if=$map' 'of=$work/out-dd1.bsp' bs=1M conv=fsync status=none"
    -n dd8M "dd 'if=$map' 'of=$work/out-dd8.bsp' bs=8M conv=fsync status=none"
    -n cli "'$cli' -b 1.3 -o '$work/out-cli.bsp' '$map'")
  if [ -n "$before" ]; then
    commands+=(-n before "'$before' -b 1.3 -o '$work/out-before.bsp' '$map'")
  fi
  run_hyperfine "${commands[@]}"
  local cp_ms dd1_ms dd8_ms dd_ms floor_ms cli_ms before_ms
  cp_ms=$(median_ms cp)
  dd1_ms=$(median_ms dd1M)
  dd8_ms=$(median_ms dd8M)
  dd_ms=$(smaller "$dd1_ms" "$dd8_ms")
  floor_ms=$(median_ms floor)
  cli_ms=$(median_ms cli)
  local name bytes
  name=$(basename "$map" .bsp)
  bytes=$(stat -c %s "$map")
  if [ -n "$before" ]; then
    before_ms=$(median_ms before)
    row "$name" "$bytes" "$cp_ms" "$dd1_ms" "$dd8_ms" "$floor_ms" "$before_ms" "$cli_ms" \
      "$(ratio "$before_ms" "$floor_ms")" "$(ratio "$cli_ms" "$floor_ms")" "$(ratio "$cli_ms" "$dd_ms")"
  else
    row "$name" "$bytes" "$cp_ms" "$dd1_ms" "$dd8_ms" "$floor_ms" "$cli_ms" \
      "$(ratio "$cli_ms" "$floor_ms")" "$(ratio "$cli_ms" "$dd_ms")"
  fi
  rm -f "$work"/out-*.bsp
}

if wanted 1 && [ ${#real[@]} -gt 0 ]; then
  echo
  echo "1. One save of each real map: median ms of cp, dd conv=fsync, the floor (durable_replace) and lumivex-cli -b 1.3; cli/dd to the faster dd"
  save_header
  for map in "${real[@]}"; do save_row "$map"; done
fi

# A synthetic map and its six copies must fit, with a tenth of the disk to spare.
room_for() {
  local need_kb=$(($1 * 1024 * 7)) free_kb
  free_kb=$(df -Pk "$work" | awk 'NR==2 {print $4}')
  [ "$free_kb" -gt $((need_kb + need_kb / 10)) ]
}

if wanted 2; then
  echo
  echo "2. One save of synthetic maps, ${sizes[*]} MB: the same commands"
  save_header
  for mb in "${sizes[@]}"; do
    if ! room_for "$mb"; then
      echo "compare: no room on the disk for the $mb MB map and its copies; skipped" >&2
      continue
    fi
    map="$work/synthetic-$mb.bsp"
    "$maker" "$map" "$mb"
    # A run of the largest takes seconds: one run a round.
    if [ "$mb" -ge 256 ]; then
      RUNS=15 ROUNDS=15 save_row "$map"
    else
      save_row "$map"
    fi
    rm -f "$map"
  done
fi

if wanted 3 && [ ${#real[@]} -gt 0 ]; then
  echo
  echo "3. All ${#real[@]} real maps: one by one against one batch (--out-dir), one floor and one dd per map all at once"
  mkdir -p "$work/one" "$work/batch" "$work/floor" "$work/dd1" "$work/dd8"
  # xargs starts each program itself: one argument a line, so that no path
  # is split, and the arguments of one command per group of lines.
  for m in "${real[@]}"; do
    printf '%s\n' -b 1.3 -o "$work/one/$(basename "$m")" "$m" >> "$work/one.args"
    printf '%s\n' "$m" "$work/floor/$(basename "$m")" >> "$work/floor.args"
    for bs in 1 8; do
      printf '%s\n' "if=$m" "of=$work/dd$bs/$(basename "$m")" "bs=${bs}M" conv=fsync status=none \
        >> "$work/dd$bs.args"
    done
  done
  run_hyperfine \
    -n loop "xargs -a '$work/one.args' -d '\n' -n 5 -P 1 '$cli'" \
    -n batch "'$cli' -b 1.3 --out-dir '$work/batch' ${real[*]}" \
    -n floor "xargs -a '$work/floor.args' -d '\n' -n 2 -P 0 '$floor'" \
    -n dd1M "xargs -a '$work/dd1.args' -d '\n' -n 5 -P 0 dd" \
    -n dd8M "xargs -a '$work/dd8.args' -d '\n' -n 5 -P 0 dd"
  loop_ms=$(median_ms loop)
  batch_ms=$(median_ms batch)
  dd1_ms=$(median_ms dd1M)
  dd8_ms=$(median_ms dd8M)
  dd_ms=$(smaller "$dd1_ms" "$dd8_ms")
  floor_ms=$(median_ms floor)
  echo "one by one $loop_ms ms, batch $batch_ms ms, parallel floor $floor_ms ms, parallel dd bs=1M $dd1_ms ms, bs=8M $dd8_ms ms (medians)"
  echo "batch/one by one $(ratio "$batch_ms" "$loop_ms"), batch/parallel floor $(ratio "$batch_ms" "$floor_ms"), batch/parallel dd $(ratio "$batch_ms" "$dd_ms")"
  for m in "${real[@]}"; do
    cmp -s "$work/one/$(basename "$m")" "$work/batch/$(basename "$m")" ||
      echo "compare: the batch wrote $(basename "$m") otherwise" >&2
  done
  rm -rf "$work/one" "$work/batch" "$work/floor" "$work/dd1" "$work/dd8"
fi

peak_mb() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | awk '{printf "%.1f", $1/1024}'; }
process_mb=$(peak_mb "$cli" --version)

largest=""
for map in "${real[@]}"; do
  if [ -z "$largest" ] || [ "$(stat -c %s "$map")" -gt "$(stat -c %s "$largest")" ]; then largest=$map; fi
done
memory_row() {
  local map=$1 file_mb base_mb cli_mb
  file_mb=$(megabytes "$(stat -c %s "$map")")
  base_mb=$(awk -v a="$file_mb" -v b="$process_mb" 'BEGIN {printf "%.1f", a+b}')
  cli_mb=$(peak_mb "$cli" -b 1.3 -o "$work/out-mem.bsp" "$map")
  if [ -n "$before" ]; then
    row "$(basename "$map" .bsp)" "$file_mb" "$base_mb" \
      "$(peak_mb "$before" -b 1.3 -o "$work/out-mem.bsp" "$map")" "$cli_mb" "$(ratio "$cli_mb" "$base_mb")"
  else
    row "$(basename "$map" .bsp)" "$file_mb" "$base_mb" "$cli_mb" "$(ratio "$cli_mb" "$base_mb")"
  fi
  rm -f "$work/out-mem.bsp"
}
if wanted 4; then
  echo
  echo "4. Peak memory of a save (maximum resident set, MB); lumivex-cli --version alone: $process_mb MB"
  if [ -n "$before" ]; then
    row map file file+proc before cli 'cli/(f+p)'
  else
    row map file file+proc cli 'cli/(f+p)'
  fi
  [ -n "$largest" ] && memory_row "$largest"
  for mb in "${sizes[@]}"; do
    room_for "$mb" || continue
    map="$work/synthetic-$mb.bsp"
    "$maker" "$map" "$mb"
    memory_row "$map"
    rm -f "$map"
  done
fi

if wanted 5 && [ -n "$largest" ]; then
  echo
  echo "5. $(basename "$largest" .bsp): --render 1920x1080 at neutral settings against --info, median ms"
  render_args="--render '$work/out.png' --size 1920x1080 '$largest'"
  commands=(-n info "'$cli' --info '$largest'" -n render "'$cli' $render_args")
  if [ -n "$before" ]; then
    commands+=(-n before "'$before' $render_args")
  fi
  run_hyperfine "${commands[@]}"
  info_ms=$(median_ms info)
  render_ms=$(median_ms render)
  line="--info $info_ms ms, --render $render_ms ms: render/info $(ratio "$render_ms" "$info_ms")"
  if [ -n "$before" ]; then
    before_ms=$(median_ms before)
    line+="; before --render $before_ms ms: before/info $(ratio "$before_ms" "$info_ms")"
  fi
  echo "$line"
  # Its peak memory against the file plus what a picture of the smallest
  # real map takes at the same size: what the picture needs beyond the map.
  smallest=""
  for map in "${real[@]}"; do
    if [ -z "$smallest" ] || [ "$(stat -c %s "$map")" -lt "$(stat -c %s "$smallest")" ]; then smallest=$map; fi
  done
  picture() { peak_mb "$1" --render "$work/out.png" --size 1920x1080 "$2"; }
  small_mb=$(picture "$cli" "$smallest")
  base_mb=$(awk -v a="$(megabytes "$(stat -c %s "$largest")")" -v b="$small_mb" 'BEGIN {printf "%.1f", a+b}')
  render_mb=$(picture "$cli" "$largest")
  line="peak MB: --render $render_mb, file + $(basename "$smallest" .bsp)'s picture $base_mb: $(ratio "$render_mb" "$base_mb")"
  if [ -n "$before" ]; then
    line+="; before $(picture "$before" "$largest")"
  fi
  echo "$line"
  rm -f "$work/out.png"
fi
kosova=""
for map in "${real[@]}"; do
  [ "$(basename "$map")" = cs_awp_kosova.bsp ] && kosova=$map
done
if wanted 6 && [ -n "$kosova" ] && room_for 64; then
  echo
  echo "6. The lightmap atlas of a 64 MB lit map (cs_awp_kosova's faces repeated): export and import against a save, median ms"
  lit="$work/lit-64.bsp"
  "$lit_maker" "$kosova" "$lit" 64
  "$cli" --export-lightmaps "$work/lit.png" "$lit" > /dev/null
  commands=(-n save "'$cli' -b 1.3 -o '$work/out-save.bsp' '$lit'"
    -n export "'$cli' --export-lightmaps '$work/out-export.png' '$lit'"
    -n import "'$cli' --import-lightmaps '$work/lit.png' -o '$work/out-import.bsp' '$lit'")
  if [ -n "$before" ]; then
    commands+=(-n before-export "'$before' --export-lightmaps '$work/out-before.png' '$lit'"
      -n before-import "'$before' --import-lightmaps '$work/lit.png' -o '$work/out-before.bsp' '$lit'")
  fi
  RUNS=16 run_hyperfine "${commands[@]}"
  save_ms=$(median_ms save)
  line="save $save_ms ms, export $(median_ms export) ms: export/save $(ratio "$(median_ms export)" "$save_ms"), "
  line+="import $(median_ms import) ms: import/save $(ratio "$(median_ms import)" "$save_ms")"
  if [ -n "$before" ]; then
    line+="; before: export $(median_ms before-export) ms, $(ratio "$(median_ms before-export)" "$save_ms"), "
    line+="import $(median_ms before-import) ms, $(ratio "$(median_ms before-import)" "$save_ms")"
    cmp -s "$work/out-export.png" "$work/out-before.png" || echo "compare: the export differs from the older build's" >&2
    cmp -s "$work/out-import.bsp" "$work/out-before.bsp" || echo "compare: the import differs from the older build's" >&2
  fi
  echo "$line"
  rm -f "$lit" "$work"/lit.png "$work"/out-*
fi
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
