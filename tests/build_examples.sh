#!/usr/bin/env bash
# tests/build_examples.sh SYMCONV: the Makefile (its rule for one listing and
# its pattern rule) and the CMake project in examples/ convert the listings
# they ship with; a run that fails (a file-size limit strikes
# mid-write) leaves no output, and the next build runs the conversion again.
set -euo pipefail
command -v make >/dev/null || { echo "no make here: skipped"; exit 77; }
program=$(realpath "$1")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$*"; exit 1; }

# Each example as it is shipped, with the listings it has.
shipped=$dir/shipped
mkdir -p "$shipped"
cp -r "$examples/make" "$examples/cmake" "$shipped/"
(cd "$shipped/make" && make -s SYMCONV="$program")
cmp "$shipped/make/firmware.sym" "$examples/sample.sym"
cmp "$shipped/make/bootloader.sym" "$examples/sample.sym"  # by the pattern rule
cmake -S "$shipped/cmake" -B "$shipped/cmake/build" -DSYMCONV="$program" >/dev/null
cmake --build "$shipped/cmake/build" >/dev/null
cmp "$shipped/cmake/build/firmware.sym" "$examples/sample.sym"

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
(cd "$dir/make" && ulimit -f 16 && trap '' XFSZ && make -s SYMCONV="$program" firmware.sym) >/dev/null 2>&1 &&
  fail "make: a run past the file-size limit succeeded"
[[ ! -e $dir/make/firmware.sym ]] || fail "make: the failed run left firmware.sym"
(cd "$dir/make" && make -s SYMCONV="$program" firmware.sym)
cmp "$dir/make/firmware.sym" "$dir/big.sym"
[[ $(cd "$dir/make" && make -q SYMCONV="$program" firmware.sym; echo $?) == 0 ]] || fail "make: not up to date"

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
