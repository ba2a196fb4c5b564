#!/usr/bin/env bash
# Every program imports only DLLs that come with Windows itself, so that the
# zip runs as unpacked: no MinGW runtime, no C++ library, no pthread DLL.
# Usage: system_dlls_only.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
system='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  if ! grep -qx kernel32.dll <<< "$dlls"; then
    echo "$program: no import table read (no kernel32.dll among: $dlls)"
    status=1
  fi
  while read -r dll; do
    if ! grep -Eq "$system" <<< "$dll"; then
      echo "$program needs $dll, which Windows does not have"
      status=1
    fi
  done <<< "$dlls"
  echo "$(basename "$program"): $(tr '\n' ' ' <<< "$dlls")"
done
exit $status
