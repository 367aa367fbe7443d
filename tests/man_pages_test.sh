#!/usr/bin/env bash
# Every program has a man page with the usual sections, and the page's
# OPTIONS section describes every option that the program's --help lists.
#   man_pages_test.sh BIN_DIR MAN_DIR PROGRAM...
set -u
bin=$1 man=$2
shift 2
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

for program in "$@"; do
  page=$man/$program.1
  if [[ ! -f $page ]]; then
    fail "$program has no man page: write man/$program.1"
    continue
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^\.SH $section\$" "$page" || fail "man/$program.1 has no $section section"
  done
  # The OPTIONS section with roff's escaped hyphens as plain ones.
  options=$(sed -n '/^\.SH OPTIONS$/,/^\.SH /p' "$page" | sed 's/\\-/-/g')
  if ! help=$(env -u DISPLAY "$bin/$program" --help); then
    fail "$program --help failed"
    continue
  fi
  # CLI11 lists options as "  -j,--jobs N  text": names that start a line or follow a comma.
  for option in $(grep -oE '^ +(-[A-Za-z0-9]|--[A-Za-z0-9][A-Za-z0-9-]*)(,--?[A-Za-z0-9][A-Za-z0-9-]*)*' <<<"$help" |
                  tr ',' '\n' | tr -d ' ' | sort -u); do
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" <<<"$options" ||
      fail "man/$program.1: OPTIONS does not describe $option, which '$program --help' lists"
  done
  if command -v groff > /dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "man/$program.1 does not render cleanly: $warnings"
  fi
done
if ((failures > 0)); then
  echo "$failures problem(s) with the man pages"
  exit 1
fi
echo "the man pages of $* describe every option of their --help"
