#!/usr/bin/env bash
# tests/build_examples.sh SYMCONV BUILD_DIR: the Makefile (its rule for one
# listing, its pattern rule and its rule that takes a warning for an error)
# and the CMake project in examples/ (through the CMake package, laid out as
# an install lays it, from BUILD_DIR's files) convert the listings they ship
# with; a listing that warns fails the checked rules and leaves no output; a
# run that fails (a file-size limit strikes mid-write) leaves no output, and
# the next build runs the conversion again.
set -euo pipefail
command -v make >/dev/null || { echo "no make here: skipped"; exit 77; }
program=$(realpath "$1")
build=$(realpath "$2")
source=$(cd "$(dirname "$0")/.." && pwd)
examples=$source/examples
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "$*"; exit 1; }

# The CMake package as an install lays it out.
prefix=$dir/prefix
mkdir -p "$prefix/bin" "$prefix/share/cmake/symconv"
ln -s "$program" "$prefix/bin/symconv"
cp "$build/packaging/symconvConfig.cmake" "$build/packaging/symconvConfigVersion.cmake" \
  "$source/packaging/cmake/symconv-checked-run.cmake" "$prefix/share/cmake/symconv/"

# Each example as it is shipped, with the listings it has.
shipped=$dir/shipped
mkdir -p "$shipped"
cp -r "$examples/make" "$examples/cmake" "$shipped/"
(cd "$shipped/make" && make -s SYMCONV="$program")
cmp "$shipped/make/firmware.sym" "$examples/sample.sym"
cmp "$shipped/make/bootloader.sym" "$examples/sample.sym"  # by the pattern rule
(cd "$shipped/make" && make -s SYMCONV="$program" firmware.checked.sym)
cmp "$shipped/make/firmware.checked.sym" "$examples/sample.sym"
cmake -S "$shipped/cmake" -B "$shipped/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$shipped/cmake/build" >/dev/null
cmp "$shipped/cmake/build/firmware.sym" "$examples/sample.sym"

# A listing checked out with LF line ends: a warning, status 0 from symconv;
# the checked rules fail and leave no output, and the warning is seen.
tr -d '\r' <"$examples/sample.lst" >"$shipped/make/lf.lst"
(cd "$shipped/make" && make -s SYMCONV="$program" lf.checked.sym) 2>"$dir/make.err" &&
  fail "make: a listing that warns did not fail the checked rule"
[[ ! -e $shipped/make/lf.checked.sym ]] || fail "make: the checked rule left lf.checked.sym"
grep -q '^symconv: warning:' "$dir/make.err" || fail "make: the warning was not shown"
tr -d '\r' <"$examples/sample.lst" >"$shipped/cmake/firmware.lst"
cmake --build "$shipped/cmake/build" >"$dir/cmake.out" 2>&1 &&
  fail "cmake: a listing that warns did not fail WARNINGS_AS_ERRORS"
[[ ! -e $shipped/cmake/build/firmware.sym ]] || fail "cmake: WARNINGS_AS_ERRORS left firmware.sym"
grep -q 'symconv: warning:' "$dir/cmake.out" || fail "cmake: the warning was not shown"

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
cmake -S "$dir/cmake" -B "$dir/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
(ulimit -f 16 && trap '' XFSZ && cmake --build "$dir/cmake/build") >/dev/null 2>&1 &&
  fail "cmake: a run past the file-size limit succeeded"
[[ ! -e $dir/cmake/build/firmware.sym ]] || fail "cmake: the failed run left firmware.sym"
cmake --build "$dir/cmake/build" >/dev/null
cmp "$dir/cmake/build/firmware.sym" "$dir/big.sym"
echo "make and CMake: a failed run leaves nothing, the next build converts"
