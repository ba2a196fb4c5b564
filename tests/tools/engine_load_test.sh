#!/usr/bin/env bash
# Loads a map in a real engine, Debian's darkplaces-server, which reads
# version-30 maps, and fails on anything it reports about the map.
#   engine_load_test.sh sample MAP CLI [EMULATOR...]      loads MAP as it is
#   engine_load_test.sh brightened MAP CLI [EMULATOR...]  loads the copy that
#       CLI, run through EMULATOR when given, writes with -b 1.5
# Exits 77 (skipped) when the engine, or for "brightened" the CLI, is missing.
set -u

variant=$1
map=$2
cli=$3
shift 3
emulator=("$@")

engine=$(command -v darkplaces-server || true)
if [ -z "$engine" ] && [ -x /usr/games/darkplaces-server ]; then
  engine=/usr/games/darkplaces-server
fi
if [ -z "$engine" ]; then
  echo "SKIPPED: darkplaces-server is not installed (scripts/install-deps installs it)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/g/maps"
target=$work/g/maps/sample.bsp

case $variant in
  sample)
    cp "$map" "$target" || exit 1
    ;;
  brightened)
    if [ ! -f "$cli" ]; then
      echo "SKIPPED: $cli is not built, so there is no brightened copy to load"
      exit 77
    fi
    if ! "${emulator[@]}" "$cli" -b 1.5 -o "$target" "$map"; then
      echo "FAILED: lumivex-cli could not write the brightened copy"
      exit 1
    fi
    if cmp -s "$map" "$target"; then
      echo "FAILED: the brightened copy is the same as the sample"
      exit 1
    fi
    ;;
  *)
    echo "usage: engine_load_test.sh sample|brightened MAP CLI [EMULATOR...]" >&2
    exit 2
    ;;
esac

# The engine stays off the network: it listens on 127.0.0.1 only, if at all,
# and announces nothing to master servers. -nohome keeps it out of $HOME.
log=$work/engine.log
(cd "$work" && timeout 30 "$engine" -nohome -basedir "$work" -game g -ip 127.0.0.1 \
  +sv_public 0 +developer 1 +modelprecache maps/sample.bsp +modellist +quit) >"$log" 2>&1
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "FAILED: darkplaces-server exited with status $status (124 means it ran past 30 seconds)"
  failed=1
fi
stats=$(grep -F 'Stats for q1bsp model "maps/sample.bsp"' "$log")
if [ -z "$stats" ]; then
  echo "FAILED: no \"Stats for q1bsp model\" line: the engine did not load the map"
  failed=1
fi
# Start-up notes about the empty game folder are expected; anything else that
# reads like a complaint is about the map.
complaints=$(grep -iE 'Host_Error|error|warning|invalid|corrupt|bad |Mod_' "$log" |
  grep -vE '^WARNING: base gamedir .* not found!$|^warning: most mods require full quake data\.$')
if [ -n "$complaints" ]; then
  echo "FAILED: the engine complained:"
  echo "$complaints"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "--- darkplaces-server output ---"
  cat "$log"
  exit 1
fi
echo "$stats"
grep -F 'maps/sample.bsp (' "$log"
exit 0
