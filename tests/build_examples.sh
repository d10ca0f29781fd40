#!/usr/bin/env bash
# tests/build_examples.sh SYMCONV: the Makefile and the CMake project in
# examples/ convert the sample; a run that fails (a file-size limit strikes
# mid-write) leaves no output, and the next build runs the conversion again.
set -euo pipefail
command -v make >/dev/null || { echo "no make here: skipped"; exit 77; }
program=$(realpath "$1")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$*"; exit 1; }

# A listing whose records outgrow 8 KiB.
{
  cat "$examples/sample.lst"
  for ((i = 0; i < 2000; i++)); do printf '                     FE%03XH    BIG_%d\r\n' $((i % 4096)) "$i"; done
} >"$dir/big.lst"
"$program" "$dir/big.lst" "$dir/big.sym"

# make: first a failed run, then a good one.
mkdir "$dir/make"
cp "$examples/make/Makefile" "$dir/make/"
cp "$dir/big.lst" "$dir/make/firmware.lst"
(cd "$dir/make" && ulimit -f 16 && trap '' XFSZ && make -s SYMCONV="$program") >/dev/null 2>&1 &&
  fail "make: a run past the file-size limit succeeded"
[[ ! -e $dir/make/firmware.sym ]] || fail "make: the failed run left firmware.sym"
(cd "$dir/make" && make -s SYMCONV="$program")
cmp "$dir/make/firmware.sym" "$dir/big.sym"
[[ $(cd "$dir/make" && make -q SYMCONV="$program"; echo $?) == 0 ]] || fail "make: not up to date"

# CMake: the same.
mkdir "$dir/cmake"
cp "$examples/cmake/CMakeLists.txt" "$dir/cmake/"
cp "$dir/big.lst" "$dir/cmake/firmware.lst"
cmake -S "$dir/cmake" -B "$dir/cmake/build" -DSYMCONV="$program" >/dev/null
(ulimit -f 16 && trap '' XFSZ && cmake --build "$dir/cmake/build") >/dev/null 2>&1 &&
  fail "cmake: a run past the file-size limit succeeded"
[[ ! -e $dir/cmake/build/firmware.sym ]] || fail "cmake: the failed run left firmware.sym"
cmake --build "$dir/cmake/build" >/dev/null
cmp "$dir/cmake/build/firmware.sym" "$dir/big.sym"
echo "make and CMake: a failed run leaves nothing, the next build converts"
