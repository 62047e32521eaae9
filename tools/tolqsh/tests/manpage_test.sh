#!/usr/bin/env bash
# The manual page against the program: `man -l` renders it without warnings,
# and every option that `tolqsh --help` lists has an entry under OPTIONS.
#
#   manpage_test.sh TOLQSH MANPAGE
set -euo pipefail

tolqsh=$1 page=$2

fail() {
  echo "manpage_test: $*" >&2
  exit 1
}

[[ -f "$page" ]] || fail "no manual page at $page"
rendered=$(MANWIDTH=200 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/manpage_test.$$") || {
  cat "${TMPDIR:-/tmp}/manpage_test.$$" >&2
  rm -f "${TMPDIR:-/tmp}/manpage_test.$$"
  fail "man -l $page failed"
}
warnings=$(cat "${TMPDIR:-/tmp}/manpage_test.$$")
rm -f "${TMPDIR:-/tmp}/manpage_test.$$"
[[ -z "$warnings" ]] || fail "man -l $page warns:
$warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "URL AND PROPERTIES" "BACKSLASH COMMANDS" "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no section $section"
done

# The options of --help: the first column of each indented line that starts
# with an option, before the list of commands ("-u, --user NAME" giving -u and
# --user).
help_options=$("$tolqsh" --help | sed '/^Commands/,$d' | grep -oE '^ +-[^ ,]+(, +--[^ ,]+)?' | grep -oE -- '-[^ ,]+')
[[ -n "$help_options" ]] || fail "found no options in tolqsh --help"

# The entries under OPTIONS: their tag lines ("-u, --user NAME"), as man renders them.
page_options=$(awk '/^OPTIONS$/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside && /^       -/' <<<"$rendered" \
  | sed -E 's/^ +//; s/  .*//' | grep -oE -- '(^|, )-[^ ,]+' | sed 's/^, //')

missing=()
while read -r option; do
  grep -qxF -- "$option" <<<"$page_options" || missing+=("$option")
done <<<"$help_options"
if (( ${#missing[@]} )); then
  fail "tolqsh --help lists ${missing[*]}, which tools/tolqsh/tolqsh.1 does not describe: add an entry for each under OPTIONS (.TP, then the option in bold)"
fi
echo "manpage_test: $(wc -l <<<"$help_options") options of --help, all under OPTIONS"
