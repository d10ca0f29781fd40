#!/usr/bin/env bash
# tests/wine_no_display.sh WINE SYMCONV_EXE: under Wine with no display and no
# null graphics driver (a prefix of its own), the windows cannot be made: the
# run fails, and its message says what is missing and how to give it.
set -euo pipefail
wine=$1 program=$2
prefix=$(mktemp -d)
trap 'WINEPREFIX="$prefix" "${wine%/*}/wineserver" -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
"$wine" wineboot --init >/dev/null 2>&1 || true
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f >/dev/null 2>&1
# The program says something on every way this run can end. A run that says
# nothing at all is Wine not starting it in the new prefix (seen once, under
# the load of the other tests under Wine): it is run once more.
for try in 1 2; do
  status=0
  "$wine" "$program" --help >/dev/null 2>"$prefix/err" || status=$?
  [[ $status != 0 && ! -s "$prefix/err" ]] || break
  echo "try $try: status $status and nothing said"
done
if [[ $status == 0 ]]; then
  echo "windows were made with no display here: nothing to see"
  exit 77
fi
grep -q "null graphics driver" "$prefix/err" || { echo "status $status, the message: $(cat "$prefix/err")"; exit 1; }
grep -q "Graphics /d null" "$prefix/err" || { echo "no way out given: $(cat "$prefix/err")"; exit 1; }
echo "no display: $(tr -d '\r' <"$prefix/err")"
