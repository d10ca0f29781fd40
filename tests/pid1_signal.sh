#!/usr/bin/env bash
# tests/pid1_signal.sh SYMCONV: a run that is the first process of a PID
# namespace (a container's entry point), where the kernel ignores a signal's
# default action, still ends on SIGTERM with status 143 exactly, in every
# phase: waiting for its listing, writing its records to standard output, and
# writing a named output, which it removes. Needs root for the namespace; exit
# 77 (skipped) without it.
set -uo pipefail
program=$(realpath "$1")
if [[ ${2:-OFF} == ON ]]; then
  echo "the program runs under an emulator, whose own re-raise of a signal PID 1 ignores: skipped"
  exit 77
fi
unshare --pid --fork true 2>/dev/null || { echo "no PID namespace here: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$dir"' EXIT
cd "$dir"

listing() {
  printf '*** Public symbol list ***\r\n'
  for ((i = 0; i < 8000; i++)); do printf '                     FE%03XH    SYM_%d\r\n' $((i % 4096)) "$i"; done
}

# phase NAME OUTPUT-ARGUMENT WAIT-FOR: starts the run on in.fifo as PID 1,
# opens and feeds it the listing unless WAIT-FOR is "listing", waits for that phase,
# sends SIGTERM and checks the end.
phase() {
  local name=$1 output=$2 wait_for=$3
  rm -f in.fifo out.sym stdout
  mkfifo in.fifo
  # shellcheck disable=SC2086
  unshare --pid --fork "$program" in.fifo $output >stdout 2>stderr &
  local outer=$!
  # Waiting for its listing: in the open of the FIFO, which has no writer yet.
  if [[ $wait_for != listing ]]; then
    exec 3>in.fifo  # once the run has the FIFO open
    listing >&3
  fi
  local file=out.sym
  [[ $wait_for == stdout ]] && file=stdout
  for ((i = 0; i < 2000; i++)); do
    [[ $wait_for == listing ]] && break
    [[ -e $file && $(stat -c %s "$file") -ge 65536 ]] && break
    sleep 0.01
  done
  local first=
  for ((i = 0; i < 500 && ${#first} == 0; i++)); do
    first=$(cat /proc/$outer/task/*/children 2>/dev/null)  # symconv, PID 1 inside
    [[ -n $first ]] || sleep 0.01
  done
  [[ -n $first ]] || { echo "$name: no first process found"; exit 1; }
  sleep 0.1
  kill -TERM "$first"
  for ((i = 0; i < 500; i++)); do kill -0 "$first" 2>/dev/null || break; sleep 0.01; done
  if kill -0 "$first" 2>/dev/null; then
    echo "$name: the run went on after SIGTERM"
    kill -KILL "$first"
    exit 1
  fi
  exec 3>&-
  local status=0
  wait "$outer" || status=$?
  [[ $status == 143 ]] || { echo "$name: ended with status $status, not 143"; exit 1; }
  [[ ! -e out.sym ]] || { echo "$name: out.sym is left behind"; exit 1; }
  echo "$name: ended with status 143"
}

phase "waiting for its listing" out.sym listing
phase "writing standard output" "" stdout
phase "writing a named output" out.sym out.sym
