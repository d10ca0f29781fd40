#!/usr/bin/env bash
# tests/wine_crash.sh WINE_RUN SYMCONV_FAULTS_EXE: the Windows program crashed
# (its stack overflowed) right before each of its system calls in turn, under
# Wine: each crash ends the run with the code of a stack overflow, and leaves
# no output but the whole one, once it was kept.
set -euo pipefail
wine_run=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
  printf '*** Public symbol list ***\r\n'
  for ((i = 0; i < 20000; i++)); do printf '                     FE%03XH    SYM_%d\r\n' $((i % 4096)) "$i"; done
} >"$dir/in.lst"
cd "$dir"
SYMCONV_FAULT_COUNT='count' "$wine_run" "$program" in.lst whole.sym >/dev/null 2>&1
calls=$(head -1 count | tr -d '\r' | cut -d" " -f1)
((calls > 5)) || { echo "only $calls calls counted"; exit 1; }
for ((n = 1; n <= calls; n++)); do
  rm -f out.sym
  status=0
  SYMCONV_FAULT="overflow:$n" "$wine_run" "$program" in.lst out.sym >/dev/null 2>&1 || status=$?
  [[ $status == 253 ]] || { echo "crash before call $n: status $status, not 253 (0xC00000FD)"; exit 1; }
  if [[ -e out.sym ]] && ! cmp -s out.sym whole.sym; then
    echo "crash before call $n left $(stat -c %s out.sym) bytes in out.sym"
    exit 1
  fi
done
echo "$calls crashes, none left a cut output"
