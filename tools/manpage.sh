#!/usr/bin/env bash
# Writes a program's man page from its hand-written page and its own "-h"
# help: the line "@OPTIONS@" of the page becomes the help, group by group,
# and "@VERSION@" the release number. So the options of the page are the
# options the program prints, and cannot drift apart from them.
# usage: manpage.sh <program> <page.in> <version> <output page>
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <program> <page.in> <version> <output page>" >&2
  exit 2
fi
program=$1 template=$2 version=$3 output=$4
name=$(basename "$program")

# The help goes to standard error. tiecheck ends "-h" with its complaint
# about the argument (exit code 1): that line is no part of the help.
help=$("$program" -h 2>&1 >/dev/null | grep -v "^ERROR: cannot understand argument '-h'" || true)
if [ -z "$help" ]; then
  echo "ERROR: '$program -h' printed no help" >&2
  exit 1
fi

# Unindented lines are group headings ("usage:" and the program's own usage
# lines aside), indented lines are options with their examples. Option names
# are set in bold; backslashes, minus signs and quotes are escaped for roff.
options=$(printf '%s\n' "$help" | NAME_TEXT=$name awk '
  function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    gsub(/"/, "\\(dq", text)
    if (text ~ /^[.'"'"']/) text = "\\&" text
    return text
  }
  function bold_options(text,   out) {
    out = ""
    while (match(text, /(^| )\\-[A-Za-z][A-Za-z0-9_]*/)) {
      lead = substr(text, RSTART, 1) == " " ? 1 : 0
      out = out substr(text, 1, RSTART - 1 + lead) "\\fB" substr(text, RSTART + lead, RLENGTH - lead) "\\fR"
      text = substr(text, RSTART + RLENGTH)
    }
    return out text
  }
  function line(text) {
    if (!open_group) { print ".PD 0"; open_group = 1 }
    print ".IP \"\" 4"
    print bold_options(roff(text))
  }
  function heading(text) {
    if (open_group) { print ".PD"; open_group = 0 }
    print ".SS " roff(text)
  }
  BEGIN { name = ENVIRON["NAME_TEXT"] }
  /^[ \t]*$/ { next }
  $0 == "usage:" { heading("Usage"); next }
  index($0, name " ") == 1 { line($0); next }
  /^[^ \t]/ { heading($0); next }
  { sub(/^[ \t]+/, ""); line($0) }
  END { if (open_group) print ".PD" }')

# Written under a temporary name and renamed when complete.
tmp="$output.tmp$$"
trap 'rm -f "$tmp"' EXIT
# Through the environment: awk -v would read the backslashes as escapes.
OPTIONS_TEXT=$options VERSION_TEXT=$version awk '
  $0 == "@OPTIONS@" { print ENVIRON["OPTIONS_TEXT"]; next }
  { gsub(/@VERSION@/, ENVIRON["VERSION_TEXT"]); print }' "$template" > "$tmp"
mv "$tmp" "$output"
trap - EXIT
