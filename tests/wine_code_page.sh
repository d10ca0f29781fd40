#!/usr/bin/env bash
# tests/wine_code_page.sh WINE_RUN LOCALE CODE_PAGE PREFIX PROGRAM_TESTS: the
# tests of names, run under Wine with the ANSI code page that LOCALE gives, in a
# Wine prefix of that code page's own. A locale the system lacks is made from
# the sources of Debian's locales package, in a folder beside the prefix.
set -euo pipefail
wine_run=$1 locale=$2 code_page=$3 prefix=$4 tests=$5
if ! locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}"; then
  export LOCPATH="$prefix.locales"
  if [[ ! -d $LOCPATH/$locale ]]; then
    mkdir -p "$LOCPATH"
    localedef -i "${locale%%.*}" -f "${locale#*.}" "$LOCPATH/$locale" ||
      { echo "cannot make the locale $locale (the locales package has its sources)"; exit 1; }
  fi
fi
export LANG=$locale LC_ALL=$locale SYMCONV_WINEPREFIX=$prefix SYMCONV_EXPECT_CODE_PAGE=$code_page
# A start that Wine refuses while its server is busy (a new prefix, many starts
# at once) prints nothing at all: tried again, up to three times; a test that
# ran is the test's to judge.
for try in 1 2 3; do
  status=0
  output=$("$wine_run" "$tests" --gtest_filter='Program.NamesOpenTheFilesNamed' 2>&1) || status=$?
  if [[ $output == *"Running main"* || $try == 3 ]]; then
    printf '%s\n' "$output"
    exit "$status"
  fi
  echo "Wine did not start the tests (status $status): trying again" >&2
  sleep 1
done
