#!/bin/bash
# The processed fixtures, byte for byte: every fixture DVD is processed with
# each option set below, and the SHA-256 of every file of the result (the
# backup folder left out) and the exit status are compared with the recorded
# table. A change of any output byte fails here, whatever else still passes.
#   check_outputs.sh CLI FIXTURES_DIR TABLE          compare
#   check_outputs.sh CLI FIXTURES_DIR TABLE --update  record a new table
set -u
cli=$1 fixtures=$2 table=$3 mode=${4:-}
option_sets=(
  ""
  "--keep-audio"
  "--largest"
  "--frame-select 0"
  "--frame-select 100"
  "--keep-audio --largest"
  "--keep-audio --no-skip-clips --one-second-still"
  "--infinite-stills --no-fix-subpic --min-button-size 0"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/table
: > "$out"
for dvd in "$fixtures"/*/; do
  name=$(basename "$dvd")
  for opts in "${option_sets[@]}"; do
    rm -rf "$work/dvd"
    cp -a "$dvd" "$work/dvd"
    # shellcheck disable=SC2086 # the option sets are word lists
    "$cli" --lang en --quiet process $opts "$work/dvd" > /dev/null 2>&1
    rc=$?
    (cd "$work/dvd" && find . -type f -not -path '*/QuorvaneBackup/*' | LC_ALL=C sort |
       xargs -d '\n' sha256sum) | sed "s|^|$name [$opts] exit=$rc |" >> "$out"
  done
done
if [ "$mode" = "--update" ]; then
  cp "$out" "$table"
  echo "recorded $(wc -l < "$table") files in $table"
  exit 0
fi
if diff -u "$table" "$out"; then
  echo "every output byte as recorded ($(wc -l < "$table") files)"
  exit 0
fi
echo "the outputs differ from the recorded table (above: - recorded, + now)"
exit 1
