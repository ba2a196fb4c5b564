#!/usr/bin/env bash
# Checks the release packages as a user gets them: what each holds, the
# .deb's computed dependencies, the .deb as lintian and desktop-file-validate
# judge it, the programs run from the extracted packages (version, and a save
# of the sample map: the zip's under Wine, byte for byte the .deb's), and the
# zip's programs' import tables.
# Usage: check_packages.sh VERSION DEB ZIP
set -euo pipefail
version=$1
deb=$(realpath "$2")
zip=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # description, then the command that must succeed
  local what=$1
  shift
  if "$@" > "$work/check.out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    sed 's/^/  /' "$work/check.out"
  fi
}
holds() {  # listing file, then each path it must hold
  local listing=$1
  shift
  for path in "$@"; do
    grep -qx -- "$path" "$listing" || { echo "missing: $path"; return 1; }
  done
}

# The Debian package.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/deb.list"
check "the .deb holds the programs, the desktop entry, its file type, the icon, the man pages, the changelog and the licence" \
  holds "$work/deb.list" /usr/bin/lumivex /usr/bin/lumivex-cli /usr/share/applications/lumivex.desktop \
  /usr/share/mime/packages/lumivex.xml /usr/share/icons/hicolor/scalable/apps/lumivex.svg \
  /usr/share/man/man1/lumivex.1.gz /usr/share/man/man1/lumivex-cli.1.gz \
  /usr/share/doc/lumivex/changelog.gz /usr/share/doc/lumivex/copyright
# Every error and warning of Debian's own checker, none overridden (as root,
# as CI runs, it also says that it would rather not be).
lintian_finds_nothing() {
  local report status=0
  report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
  report=$(grep -vx "running with root privileges is not recommended!" <<< "$report" || true)
  [ -n "$report" ] && echo "$report"
  [ "$status" -eq 0 ] && [ -z "$report" ]
}
check "lintian finds nothing in the .deb" lintian_finds_nothing
check "the .deb is lumivex $version" test "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: lumivex\nVersion: %s' "$version")"
depends=$(dpkg-deb -f "$deb" Depends)
check "the .deb's Depends come from the programs' libraries (libc6, Qt 6 widgets): $depends" \
  bash -c '[[ $1 == *libc6* && $1 == *libqt6widgets6* ]]' _ "$depends"
dpkg-deb -x "$deb" "$work/deb"
check "the extracted lumivex-cli --version" test "$("$work/deb/usr/bin/lumivex-cli" --version)" = "lumivex-cli $version"
check "the extracted lumivex --version" test "$("$work/deb/usr/bin/lumivex" --version)" = "lumivex $version"
check "the extracted lumivex-cli saves the sample map" \
  "$work/deb/usr/bin/lumivex-cli" -p 7 -s night -o "$work/night.bsp" "$root/samples/sample.bsp"
check "the saved copy has the new sky name" grep -q 'Sky name: *"night"' <("$work/deb/usr/bin/lumivex-cli" --info "$work/night.bsp")
for page in lumivex.1.gz lumivex-cli.1.gz; do
  check "the man page $page renders with its exit statuses" \
    bash -c 'zcat "$1" | grep -q "^\.SH \"*EXIT STATUS"' _ "$work/deb/usr/share/man/man1/$page"
  check "the man page $page typesets without a warning" \
    bash -c '[ -z "$(zcat "$1" | groff -man -Tutf8 -ww -z 2>&1)" ]' _ "$work/deb/usr/share/man/man1/$page"
done
check "the copyright file is the MIT licence" grep -q "^MIT License" "$work/deb/usr/share/doc/lumivex/copyright"
check "the changelog's latest entry is lumivex $version" \
  bash -c 'zcat "$1" > "$2" && [ "$(dpkg-parsechangelog -l "$2" -S Source) $(dpkg-parsechangelog -l "$2" -S Version)" = "lumivex $3" ]' _ \
  "$work/deb/usr/share/doc/lumivex/changelog.gz" "$work/changelog" "$version"
# Hints too: it exits with 0 after them.
check "desktop-file-validate finds nothing in the desktop entry" \
  bash -c 'report=$(desktop-file-validate "$1" 2>&1) && [ -z "$report" ] || { echo "$report"; exit 1; }' _ \
  "$work/deb/usr/share/applications/lumivex.desktop"
# Debian's media-types names .bsp model/vnd.valve.source.compiled-map: a file
# manager that goes by that name must find Lumivex as well.
claims_both_names() {
  local entry=$1 package=$2 database=$work/mime
  grep -qx 'MimeType=application/x-bsp-map;model/vnd.valve.source.compiled-map;' "$entry" || {
    echo "the desktop entry's MimeType: $(grep ^MimeType "$entry")"; return 1; }
  mkdir -p "$database/packages" && cp "$package" "$database/packages/"
  update-mime-database "$database" > /dev/null 2>&1
  grep -qx 'model/vnd.valve.source.compiled-map application/x-bsp-map' "$database/aliases" || {
    echo "the file type's aliases:"; cat "$database/aliases"; return 1; }
  grep -qx 'application/x-bsp-map:\*.bsp' "$database/globs" || { echo "no *.bsp glob"; return 1; }
}
check "the desktop entry and the file type claim model/vnd.valve.source.compiled-map too" \
  claims_both_names "$work/deb/usr/share/applications/lumivex.desktop" "$work/deb/usr/share/mime/packages/lumivex.xml"

# The Windows zip: everything in one folder named like the zip.
folder=lumivex-$version-windows-x86_64
unzip -Z1 "$zip" > "$work/zip.list"
check "the zip holds both programs, the README, the licence and libspng's in $folder/" \
  holds "$work/zip.list" "$folder/lumivex.exe" "$folder/lumivex-cli.exe" "$folder/README.txt" "$folder/LICENSE.txt" \
  "$folder/LICENSE-libspng.txt"
unzip -q "$zip" -d "$work/zip"
check "the Windows README names the version and ends lines as Windows does" \
  bash -c 'grep -q "Lumivex $2 for Windows" "$1" && [ "$(grep -c $'"'"'\r$'"'"' "$1")" = "$(wc -l < "$1")" ]' _ \
  "$work/zip/$folder/README.txt" "$version"
check "the zip's programs are Windows x86-64 programs, stripped" \
  bash -c 'for f in "$@"; do file "$f" | grep -q "PE32+ executable.*x86-64.*stripped" || { file "$f"; exit 1; }; done' _ \
  "$work/zip/$folder/lumivex.exe" "$work/zip/$folder/lumivex-cli.exe"

check "the zip's programs need only DLLs that come with Windows" \
  bash "$root/tests/win32/system_dlls_only.sh" x86_64-w64-mingw32-objdump \
  "$work/zip/$folder/lumivex.exe" "$work/zip/$folder/lumivex-cli.exe"
check "lumivex.exe is a window program, with no console beside it" \
  bash -c 'x86_64-w64-mingw32-objdump -p "$1" > "$1.headers" && grep -q "^Subsystem.*(Windows GUI)" "$1.headers"' _ \
  "$work/zip/$folder/lumivex.exe"
# The zip's command line under Wine (WINEPREFIX from scripts/dist): its
# version, and a save of the sample map byte for byte the .deb's.
cp "$root/samples/sample.bsp" "$work/sample.bsp"
wine_cli() { (cd "$work" && "$root/scripts/wine-run" "$work/zip/$folder/lumivex-cli.exe" "$@"); }
check "the zip's lumivex-cli.exe --version under Wine" \
  test "$(wine_cli --version | tr -d '\r')" = "lumivex-cli $version"
save_under_wine() {
  wine_cli -p 7 -s night -o night-windows.bsp sample.bsp && cmp "$work/night-windows.bsp" "$work/night.bsp"
}
check "the zip's lumivex-cli.exe saves the sample map as the .deb's does" save_under_wine
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
