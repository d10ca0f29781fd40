#!/usr/bin/env bash
# tests/wine_crash.sh WINE_RUN SYMCONV_FAULTS_EXE: the Windows program crashed
# (its stack overflowed) right before each of its system calls in turn, under
# Wine: each crash ends the run with the code of a stack overflow, says so on
# standard error (no shell on Windows does), and leaves no output but the
# whole one, once it was kept. abort() (std::terminate, the C runtime's own
# checks) is a crash too: status 3, the output dealt with the same way.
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
# One run with a fault. A run that Wine never began (its server too busy to
# start it, under load: status 1 and the program's start never seen) is
# started again, up to three times: what the test waits for is the program's
# start, not a time.
run_with() {
  local tries
  for ((tries = 0; tries < 3; tries++)); do
    rm -f out.sym out.sym.at_end started
    status=0
    SYMCONV_FAULT_STARTED=started SYMCONV_FAULT_AT_END=out.sym SYMCONV_FAULT="$1" \
      "$wine_run" "$program" in.lst out.sym \
      >/dev/null 2>err || status=$?
    [[ -e started ]] && return 0
  done
  echo "Wine did not start the program, three times ($1, status $status)"
  exit 1
}
# A run with the fault ends with the status, and leaves no output but the
# whole one: not by the time it has ended, nor as it ends its process (before
# the system closes what the process left open, which Wine's server may do
# after the run is seen to end).
expect_end() {
  local fault=$1 want=$2 what=$3
  run_with "$fault"
  [[ $status == "$want" ]] || { echo "$what: status $status, not $want"; exit 1; }
  if [[ -e out.sym.at_end ]] && ! cmp -s out.sym.at_end whole.sym; then
    if [[ $(tr -d '\r' <out.sym.at_end) == held ]]; then
      echo "$what: as the process ended, a handle was still open on out.sym"
    else
      echo "$what: as the process ended, out.sym was not the whole output"
    fi
    exit 1
  fi
  if [[ -e out.sym ]] && ! cmp -s out.sym whole.sym; then
    echo "$what left out.sym, not the whole output"
    exit 1
  fi
}
for ((n = 1; n <= calls; n++)); do
  expect_end "overflow:$n" 253 "crash before call $n (0xC00000FD)"
done
# The line a crash writes, and abort() at every few calls.
run_with "overflow:$((calls - 3))"
tr -d '\r' <err | grep -q '^symconv: the run ended by exception 0xC00000FD$' ||
  { echo "a crash said: $(cat err)"; exit 1; }
for ((n = 1; n <= calls; n += 4)); do
  expect_end "abort:$n" 3 "abort() before call $n"
done
echo "$calls crashes, none left a cut output; abort() the same"
