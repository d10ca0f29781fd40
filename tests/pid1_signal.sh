#!/usr/bin/env bash
# tests/pid1_signal.sh SYMCONV: a run that is the first process of a PID
# namespace (a container's entry point) and gets SIGTERM mid-run removes its
# output and ends as failed, though the kernel ignores a signal's default
# action there. Needs root for the namespace; exit 77 (skipped) without it.
set -uo pipefail
program=$1
unshare --pid --fork true 2>/dev/null || { echo "no PID namespace here: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$dir"' EXIT
cd "$dir"
mkfifo in.fifo
unshare --pid --fork "$program" in.fifo out.sym 2>stderr &
outer=$!
exec 3>in.fifo  # once the run has the FIFO open
{
  printf '*** Public symbol list ***\r\n'
  for ((i = 0; i < 8000; i++)); do printf '                     FE%03XH    SYM_%d\r\n' $((i % 4096)) "$i"; done
} >&3
# The run waits for more input, its output past one block.
for ((i = 0; i < 2000; i++)); do
  [[ -e out.sym && $(stat -c %s out.sym) -ge 65536 ]] && break
  sleep 0.01
done
[[ $(stat -c %s out.sym 2>/dev/null) -ge 65536 ]] || { echo "the run did not write"; exit 1; }
first=$(cat /proc/$outer/task/*/children)  # symconv, PID 1 inside
[[ -n $first ]] || { echo "no first process found"; exit 1; }
kill -TERM "$first"
for ((i = 0; i < 500; i++)); do kill -0 "$first" 2>/dev/null || break; sleep 0.01; done
if kill -0 "$first" 2>/dev/null; then
  echo "the run went on after SIGTERM"
  kill -KILL "$first"
  exit 1
fi
status=0
wait "$outer" || status=$?
[[ $status != 0 ]] || { echo "a run ended by SIGTERM reported success"; exit 1; }
[[ ! -e out.sym ]] || { echo "out.sym is left behind"; exit 1; }
echo "ended with status $status, output removed"
