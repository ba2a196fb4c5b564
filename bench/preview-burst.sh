#!/usr/bin/env bash
# The Windows preview under Wine: 20 slider steps queued at once, as a quick
# drag queues them, on the sample map and the largest real map, at two screen
# sizes (on 1024x768 the preview is shrunk to stay clear of the main dialog;
# on 1920x1080 it has its full 640x480). Prints, per run, how many pictures
# were shaded and how long the preview took to settle on the last step.
#
#   bench/preview-burst.sh [BUILD_WIN_DIR] [RUNS]
#
# BUILD_WIN_DIR is a build of `make test-windows` (default build-win).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-win}" && pwd)
runs=${2:-5}
real=${REAL_MAPS:-../shared/corpus/real}
maps=(samples/sample.bsp)
largest=$(ls -S "$real"/*.bsp 2> /dev/null | head -n1 || true)
[ -n "$largest" ] && maps+=("$largest")

for screen in 1024x768x24 1920x1080x24; do
  (
    export LUMIVEX_WINE_SCREEN=$screen
    source scripts/wine-session
    start_wine_session "$build"
    for map in "${maps[@]}"; do
      for _ in $(seq "$runs"); do
        LUMIVEX_BURST_MAP=$(realpath "$map") scripts/wine-run "$build/bin/win32_dialog_tests.exe" \
          --gtest_filter='*QuickBurst*' 2> /dev/null | sed -n "s/^burst of/$screen: burst of/p"
      done
    done
  )
done
