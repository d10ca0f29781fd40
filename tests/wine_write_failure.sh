#!/usr/bin/env bash
# tests/wine_write_failure.sh WINE_RUN SYMCONV_EXE: a write of the Windows
# program that fails for real under Wine, from a file-size limit with its signal
# ignored (even as root), removes the output through the program's own handle.
set -euo pipefail
wine_run=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
  printf '*** Public symbol list ***\r\n'
  for ((i = 0; i < 20000; i++)); do printf '                     FE%03XH    SYM_%d\r\n' $((i % 4096)) "$i"; done
} >"$dir/big.lst"
status=0
(cd "$dir" && trap '' XFSZ && ulimit -f 100 && "$wine_run" "$program" big.lst out.sym) \
  >"$dir/stdout" 2>"$dir/stderr" || status=$?
grep -q '^symconv: cannot write out.sym: ' "$dir/stderr" || { cat "$dir/stderr"; exit 1; }
[[ $status == 1 ]] || { echo "status $status, not 1"; exit 1; }
[[ ! -e $dir/out.sym ]] || { echo "out.sym is left behind"; exit 1; }
