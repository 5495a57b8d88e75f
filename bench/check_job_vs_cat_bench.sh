#!/bin/bash
# Checks that run_job_vs_cat_bench.sh works, never its figures: runs it with
# --quick (small inputs, 3 pairs) on the given quorvane-cli and checks that it
# exits 0 and prints every table row and target line with numbers in them.
# The cold-cache case is made to find the page cache not droppable (it would
# drop the whole machine's), so the check sees it say so.
#
# Usage: check_job_vs_cat_bench.sh QUORVANE_CLI WORKDIR
# Exit status: 0 works, 1 does not, 77 skipped (authoring tools missing).
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 QUORVANE_CLI WORKDIR" >&2; exit 2; }
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for t in ffmpeg ffprobe dvdauthor spumux /usr/bin/convert /usr/bin/time python3; do
    command -v "$t" > /dev/null 2>&1 || { echo "skipped: $t is missing"; exit 77; }
done
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] ||
    { echo "skipped: fonts-dejavu-core is missing"; exit 77; }

out=$(BENCH_DROP_CACHES=/nonexistent/drop_caches \
    "$HERE/run_job_vs_cat_bench.sh" --quick --cli "$1" --work "$2" 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAIL: the benchmark exited with status $status"; exit 1; }

failures=0
# expect DESCRIPTION REGEX [COUNT]: COUNT lines of the output (1 unless
# given) match REGEX.
expect() {
    local want=${3:-1} got
    got=$(grep -Ec -- "$2" <<< "$out")
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: $got lines, not $want, of the $1 (lines matching: $2)"
        failures=$(( failures + 1 ))
    fi
}
num='[0-9]+\.[0-9]+'
expect "filesystem line" '^filesystem: +[^ ]+'
expect "table header" '^case +in_MB +cells +options +cache +job_s +cat_s +ratio +target +speed +peak_KiB +allow_KiB +memory +out_MB$'
for opts in default --keep-audio; do
    expect "rows for the two DVDs of menus, $opts" \
        "^menus [0-9]+MB +[0-9]+ +[0-9]+ +$opts +warm +$num +$num +$num +1\.[0-9]+ +(within|over) +[0-9]+ +[0-9]+ +(within|over) +[0-9]+$" 2
done
expect "row for the 2-cell menu" "^2 cells +[0-9]+ +2 +default +warm +$num +$num +$num +- +- +[0-9]+ +[0-9]+ +(within|over) +[0-9]+$"
expect "row for the many-cell menu" "^many cells +[0-9]+ +40 +default +warm +$num +$num +$num +- +- +[0-9]+ +[0-9]+ +(within|over) +[0-9]+$"
expect "cold-cache line" '^cold cache: not measurable here \(.+\)$'
expect "cost per byte of the 2-cell menu" "^2 cells +[0-9]+ +2 +$num +$num +$num$"
expect "cost per byte of the many-cell menu" "^many cells +[0-9]+ +40 +$num +$num +$num$"
expect "cost comparison" "^many-cell cost per byte over the 2-cell one's: $num"
expect "the many-cell output's durable write" "^many-cell output alone \\([0-9]+ MB\\) written and synced: $num s, $num x the 2-cell job$"
expect "target lines of the menus, default" '^  menus [0-9]+MB \(default, warm\): job/cat [0-9.]+, target <= 1\.15 +(met|NOT met)$' 2
expect "target lines of the menus, --keep-audio" '^  menus [0-9]+MB \(--keep-audio, warm\): job/cat [0-9.]+, target <= 1\.5 +(met|NOT met)$' 2
for t in "many cells: cost per byte" "peak RSS within"; do
    expect "target line '$t'" "^  $t.* (met|NOT met.*)$"
done
expect "target line for the cold cache" '^  cold cache: job/cat target <= 1\.05 +not measurable here$'
targets=$(sed -n '/^targets:$/,$p' <<< "$out" | tail -n +2 | grep -c .)
[ "$targets" -eq 7 ] || { echo "FAIL: $targets target lines, not 7"; failures=$(( failures + 1 )); }

[ "$failures" -eq 0 ] || exit 1
echo "the benchmark ran and printed its tables"
