#!/usr/bin/env bash
# Runs each fuzz target for a set time: run.sh BUILD_DIR SECONDS [REAL_MAPS_DIR]
# Working corpora and any crashing inputs stay under BUILD_DIR; the seeds,
# the sample map and the real maps are read where they are.
set -euo pipefail
build=$1
seconds=$2
real=${3:-}
root="$(cd "$(dirname "$0")/.." && pwd)"

maps=("$root/samples")
if [ -n "$real" ] && [ -d "$real" ]; then
  maps+=("$real")
fi

run_target() {  # one target for the set time; its log and artifacts under $build
  local target=$1 corpus="$build/corpus/$1"
  mkdir -p "$corpus" "$build/artifacts"
  local extra=("$build/seeds/$target")
  # Maps are inputs of the map targets only; the importer and the sky
  # reader read pictures.
  if [ "$target" != entity_text ] && [ "$target" != lightmap_import ] && [ "$target" != sky_image ]; then
    extra+=("${maps[@]}")
  fi
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=1048576 -timeout=10 \
    -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" "${extra[@]}" > "$build/fuzz_$target.log" 2>&1
}

# The targets are single-threaded: they run side by side, and are reported in
# a fixed order.
targets=(map_image entity_text save_path render lightmap_import sky_image)
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  echo "fuzz_$target: ${seconds}s"
  if ! wait "${pids[$i]}"; then
    echo "fuzz_$target FAILED; see $build/fuzz_$target.log and $build/artifacts/" >&2
    tail -40 "$build/fuzz_$target.log" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$build/fuzz_$target.log" || true
done
exit $status
