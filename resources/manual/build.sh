#!/usr/bin/env bash
# Builds the Quorvane user manual, resources/manual/UserManual.pdf, from
# UserManual.ms with groff -ms -Tpdf (Debian package groff, which provides
# gropdf).
#
#   bash resources/manual/build.sh [OUTPUT.pdf]
#
# Window screenshots: every docs/screenshots/NAME.png is placed where the
# manual has a line ".SHOT NAME ...". ImageMagick's convert flattens it to
# RGB (and scales it down when it is wider or higher than 1100 pixels), and
# png2pdf.pl wraps it in a one-page PDF for gropdf (Debian's ImageMagick is
# not allowed to write PDF or EPS itself). Without any PNG the manual is
# built without pictures and ImageMagick is not needed.
#
# The contents: a first pass collects the headings and their pages, a second
# pass prints the manual with them. The body's pages are numbered from 1
# after the contents, so the contents' length does not move them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
source=$here/UserManual.ms
output=${1:-$here/UserManual.pdf}
shots=${QUORVANE_SCREENSHOTS:-$top/docs/screenshots}

if ! command -v groff >/dev/null || ! command -v gropdf >/dev/null; then
  echo "build.sh: groff with gropdf is needed (Debian: apt-get install groff)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- screenshots -> $work/shots.ms ------------------------------------
: >"$work/shots.ms"
count=0
for png in "$shots"/*.png; do
  [ -e "$png" ] || continue
  if ! command -v convert >/dev/null || ! command -v identify >/dev/null; then
    echo "build.sh: ImageMagick is needed for the screenshots (apt-get install imagemagick)" >&2
    exit 1
  fi
  name=$(basename "$png" .png)
  case $name in
    *[!A-Za-z0-9_-]*) echo "build.sh: skipping $png (name not made of letters, digits, - and _)" >&2
                      continue ;;
  esac
  flat=$work/$name.png
  convert "$png" -background white -alpha remove -alpha off -resize '1100x1100>' \
    -type TrueColor -depth 8 -interlace none "PNG24:$flat"
  perl "$here/png2pdf.pl" "$flat" "$work/$name.pdf" 96
  read -r w h < <(identify -format '%w %h\n' "$flat")
  # On the page: 96 pixels to the inch, at most 6 inches wide and 4.2 high,
  # in groff's basic units for -Tpdf (72000 to the inch).
  read -r pw ph < <(awk -v w="$w" -v h="$h" 'BEGIN {
      s = 72000 / 96; mw = 6 * 72000; mh = 4.2 * 72000
      if (w * s > mw) s = mw / w
      if (h * s > mh) s = mh / h
      printf "%d %d\n", w * s, h * s }')
  {
    echo ".ds shot*$name $work/$name.pdf"
    echo ".nr shot*$name*w $pw"
    echo ".nr shot*$name*h $ph"
  } >>"$work/shots.ms"
  count=$((count + 1))
done

# Every warning of groff is an error here: the manual builds clean.
run_groff() {
  groff -k -t -ms -Tpdf -ww -dpaper=a4 -P-pa4 -dshotfile="$work/shots.ms" "$@" "$source"
}

# ---- pass 1: the headings and their pages -> $work/toc.ms ------------
run_groff -z 2>"$work/pass1.err" || { cat "$work/pass1.err" >&2; exit 1; }
if grep -v '^toc ' "$work/pass1.err" | grep -q .; then
  grep -v '^toc ' "$work/pass1.err" >&2
  echo "build.sh: groff gave warnings" >&2
  exit 1
fi
awk '/^toc / {
    level = $2; number = $3; page = $4
    title = $0; sub(/^toc [0-9]+ [^ ]+ [0-9]+ /, "", title)
    printf ".TOC%d \"%s\" \"%s\" \"%s\"\n", level, number, page, title
  }' "$work/pass1.err" >"$work/toc.ms"

# ---- pass 2: the manual -----------------------------------------------
run_groff -dtocfile="$work/toc.ms" >"$work/manual.pdf" 2>"$work/pass2.err"
if grep -v '^toc ' "$work/pass2.err" | grep -q .; then
  grep -v '^toc ' "$work/pass2.err" >&2
  echo "build.sh: groff gave warnings" >&2
  exit 1
fi
# The page numbers of both passes must agree, or the contents would lie.
if ! diff <(grep "^toc " "$work/pass1.err") <(grep "^toc " "$work/pass2.err") >&2; then
  echo "build.sh: the headings moved between the two passes" >&2
  exit 1
fi
mv "$work/manual.pdf" "$output"
echo "Built $output ($(wc -c <"$output") bytes, $count screenshot(s))"
