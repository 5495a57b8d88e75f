#!/bin/bash
# Authors two DVD folders whose one titleset menu holds the same pictures, cut
# into few or into many cells, for the cost-per-cell part of the job
# benchmark (not committed):
#   OUTDIR/few/dvd/VIDEO_TS/VTS_01_0.VOB    2 cells (2 menu PGCs of 1 cell)
#   OUTDIR/many/dvd/VIDEO_TS/VTS_01_0.VOB   1000 cells (20 menu PGCs of 50)
# The pictures: 500 s of NTSC 720x480 MPEG-2 at a forced 8 Mbit/s (noisy test
# patterns, closed GOPs), encoded once in pieces of 5 s and joined into one
# video stream per PGC (so both menus show the same pictures), with AC-3 audio and 3 spumux
# buttons with jump commands (dvdauthor puts them in every nav pack, so every
# cell is a menu cell with buttons). Both menus are about 525 MB. Each PGC's
# video is cut into cells of about equal length at its I-frames (each starts a
# VOBU).
#
# Usage: make_cell_count_menus.sh OUTDIR
# Smaller menus (for a quick check) with CELL_MENU_PIECES (pieces of 5 s, 100
# by default; a multiple of the PGC count of either menu) and CELL_MENU_MANY
# (cells of the many-cell menu, at most 10 per piece); use another OUTDIR for
# them. A DVD authored with the same
# settings is reused. Prints both VOBs' paths, sizes and cell counts.
#
# Debian packages needed (same set as tests/fixtures/make_fixtures.sh):
#   apt-get install -y dvdauthor ffmpeg imagemagick fonts-dejavu-core
set -euo pipefail

# shellcheck source=authoring_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/authoring_lib.sh"

PIECES=${CELL_MENU_PIECES:-100}
MANY=${CELL_MENU_MANY:-1000}
FEW=2
# A PGC holds at most 255 cells, but dvdauthor 0.7.2 crashes on a menu PGC of
# 99 cells or more.
MAX_CELLS_PER_PGC=50
FRAMES_PER_PIECE=150
PIECE_SECONDS=5.005   # 150 frames at 29.97 frames per second

case "$PIECES:$MANY" in
    *[!0-9:]*|:*|*:|0:*|*:0) echo "CELL_MENU_PIECES and CELL_MENU_MANY are positive numbers" >&2; exit 2 ;;
esac
# The few-cell menu has one cell per PGC; the many-cell one as few PGCs as it
# can.
pgcs_for() {
    if [ "$1" -eq "$FEW" ]; then echo "$FEW"; else echo $(( ($1 + MAX_CELLS_PER_PGC - 1) / MAX_CELLS_PER_PGC )); fi
}
for cells in "$FEW" "$MANY"; do
    p=$(pgcs_for "$cells")
    if [ $(( cells % p )) -ne 0 ] || [ $(( PIECES % p )) -ne 0 ] || [ "$cells" -gt $(( 10 * PIECES )) ]; then
        echo "$cells cells in $p PGCs do not fit $PIECES pieces" >&2
        exit 2
    fi
done
# The settings that decide the content; a change re-authors both DVDs.
STAMP_TEXT="v1 pieces=$PIECES frames=$FRAMES_PER_PIECE few=$FEW many=$MANY per-pgc=$MAX_CELLS_PER_PGC size=$SIZE rate=$RATE gop=$GOP video=8M-cbr audio=ac3-192k buttons=3"
STAMP="$OUTDIR/cell_count_menus.stamp"

vob_of() { echo "$OUTDIR/$1/dvd/VIDEO_TS/VTS_01_0.VOB"; }

report() {
    local kind cells v
    for kind in few many; do
        v=$(vob_of "$kind")
        cells=$([ "$kind" = few ] && echo "$FEW" || echo "$MANY")
        echo "$v $(stat -c %s "$v") bytes ($(( $(stat -c %s "$v") / 2048 )) sectors, $cells cells)"
    done
}

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ] &&
   [ -s "$(vob_of few)" ] && [ -s "$(vob_of many)" ]; then
    echo "reusing the authored menus"
    report
    exit 0
fi

require_authoring_tools

rm -f "$STAMP"
rm -rf "$OUTDIR/few" "$OUTDIR/many"
enter_authoring_folder

# Video source of piece N: patterns by turn, temporal noise on top so the
# encoder cannot save bits, and a moving caption.
vsrc() {
    local src
    case $(( $1 % 3 )) in
        0) src="testsrc2=size=$SIZE:rate=$RATE" ;;
        1) src="mandelbrot=size=$SIZE:rate=$RATE" ;;
        2) src="smptehdbars=size=$SIZE:rate=$RATE" ;;
    esac
    echo "$src,trim=end_frame=$FRAMES_PER_PIECE,noise=alls=24:allf=t+u,setdar=4/3,drawtext=fontfile=$FONT:text='PART $1':fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:x=40+mod(n*4\,200):y=60"
}

# mkpiece N: pieceN.mpg, the video of piece N alone in a program stream.
mkpiece() {
    "${FF[@]}" -f lavfi -i "$(vsrc "$1")" -c:v mpeg2video -pix_fmt yuv420p -g "$GOP" -bf 2 \
        -flags:v +cgop -sc_threshold 1000000000 -b:v 8M -minrate 8M -maxrate 8M \
        -bufsize 1835k -dc 8 -intra_vlc 1 -threads 0 \
        -f dvd -muxrate 10080000 -packetsize 2048 "piece$1.mpg"
}

echo "encoding $PIECES pieces of $PIECE_SECONDS s (a minute or two on a few cores)"
JOBS=$(nproc)
pids=()
for ((k = 0; k < PIECES; k++)); do
    mkpiece "$k" &
    pids+=($!)
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for ((k = 0; k < PIECES; k++)); do [ -s "piece$k.mpg" ] || failed=1; done
[ "$failed" -eq 0 ] || { echo "encoding a piece failed" >&2; exit 1; }

# Buttons (outlined rectangles, as the fixtures make them), shown from the
# start of each PGC's video.
BUTTONS=("play 100 300 300 350" "again 100 360 300 410" "other 400 300 600 350")
for c in hl:'#ffff00' sel:'#ff0000'; do
    draw=()
    for r in "${BUTTONS[@]}"; do
        read -r name x0 y0 x1 y1 <<< "$r"
        draw+=(-fill none -stroke "${c#*:}" -strokewidth 4 -draw "rectangle $x0,$y0 $x1,$y1")
    done
    $CONVERT -size "$SIZE" xc:none +antialias "${draw[@]}" -define png:color-type=6 "btn_${c%%:*}.png"
done
{
    echo "<subpictures format=\"NTSC\"><stream>"
    echo "<spu start=\"00:00:00.00\" force=\"yes\" highlight=\"btn_hl.png\" select=\"btn_sel.png\">"
    n=${#BUTTONS[@]} names=()
    for r in "${BUTTONS[@]}"; do names+=("${r%% *}"); done
    for ((i = 0; i < n; i++)); do
        read -r name x0 y0 x1 y1 <<< "${BUTTONS[$i]}"
        echo "<button name=\"$name\" x0=\"$x0\" y0=\"$y0\" x1=\"$x1\" y1=\"$y1\" up=\"${names[$(( (i + n - 1) % n ))]}\" down=\"${names[$(( (i + 1) % n ))]}\"/>"
    done
    echo "</spu></stream></subpictures>"
} > btn.xml

# mkpart KIND P FIRST COUNT: KIND_P.mpg, the video of pieces FIRST to
# FIRST+COUNT-1 joined (copied, not encoded again), a continuous AC-3 tone of the same length, and the
# buttons.
mkpart() {
    local kind=$1 p=$2 first=$3 count=$4 k
    for ((k = first; k < first + count; k++)); do echo "file 'piece$k.mpg'"; done > "${kind}_$p.list"
    local seconds
    seconds=$(awk -v n="$count" -v s="$PIECE_SECONDS" 'BEGIN { printf "%.4f", n * s }')
    "${FF[@]}" -f concat -safe 0 -i "${kind}_$p.list" \
        -f lavfi -i "sine=frequency=$(( 300 + 40 * p )):sample_rate=48000:duration=$seconds" \
        -map 0:v -c:v copy -map 1:a -c:a ac3 -b:a 192k -ac 2 \
        -f dvd -muxrate 10080000 -packetsize 2048 "${kind}_${p}_raw.mpg"
    spumux -m dvd btn.xml < "${kind}_${p}_raw.mpg" > "${kind}_$p.mpg" 2> "${kind}_$p.spumux.log" || {
        cat "${kind}_$p.spumux.log" >&2; return 1; }
    rm -f "${kind}_${p}_raw.mpg"
}

# cells_xml FILE CELLS: the <vob> of one PGC, cut into CELLS cells of about
# equal length: each cell starts at an I-frame (dvdauthor starts a VOBU at
# each), the cut given a twentieth of a second after it.
cells_xml() {
    local file=$1 cells=$2
    if [ "$cells" -eq 1 ]; then
        echo "        <vob file=\"$file\"/>"
        return
    fi
    echo "        <vob file=\"$file\">"
    ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$file" |
        awk -F, -v cells="$cells" '
            $2 ~ /K/ && $1 != "N/A" { t[n++] = $1 }
            END {
                if (n < cells) { print "only " n " I-frames for " cells " cells" > "/dev/stderr"; exit 1 }
                printf "          <cell start=\"0\"/>\n"
                for (c = 1; c < cells; c++)
                    printf "          <cell start=\"%.3f\"/>\n", t[int(c * n / cells)] - t[0] + 0.05
            }'
    echo "        </vob>"
}

# author KIND CELLS: OUTDIR/KIND/dvd with one titleset whose menu holds the
# pictures in CELLS cells.
author() {
    local kind=$1 cells=$2 pgcs p
    pgcs=$(pgcs_for "$cells")
    local pieces_per_pgc=$(( PIECES / pgcs ))
    local pids=() failed=0 pid
    for ((p = 0; p < pgcs; p++)); do
        mkpart "$kind" "$p" $(( p * pieces_per_pgc )) "$pieces_per_pgc" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    for ((p = 0; p < pgcs; p++)); do [ -s "${kind}_$p.mpg" ] || failed=1; done
    [ "$failed" -eq 0 ] || { echo "joining the $kind menu's video failed" >&2; return 1; }
    {
        echo "<dvdauthor dest=\"$OUTDIR/$kind/dvd\">"
        echo "  <vmgm>"
        echo "    <fpc>jump titleset 1 menu;</fpc>"
        echo "    <menus><video format=\"ntsc\"/></menus>"
        echo "  </vmgm>"
        echo "  <titleset>"
        echo "    <menus>"
        echo "      <video format=\"ntsc\"/>"
        echo "      <audio format=\"ac3\" lang=\"en\"/>"
        for ((p = 0; p < pgcs; p++)); do
            if [ "$p" -eq 0 ]; then echo "      <pgc entry=\"root\">"; else echo "      <pgc>"; fi
            cells_xml "${kind}_$p.mpg" $(( cells / pgcs ))
            echo "        <button name=\"play\">jump title 1;</button>"
            echo "        <button name=\"again\">jump menu 1;</button>"
            echo "        <button name=\"other\">jump menu $(( (p + 1) % pgcs + 1 ));</button>"
            echo "        <post>jump cell 1;</post>"
            echo "      </pgc>"
        done
        echo "    </menus>"
        echo "    <titles>"
        echo "      <video format=\"ntsc\"/>"
        echo "      <audio format=\"ac3\" lang=\"en\"/>"
        echo "      <pgc>"
        echo "        <vob file=\"title.mpg\"/>"
        echo "        <post>call menu;</post>"
        echo "      </pgc>"
        echo "    </titles>"
        echo "  </titleset>"
        echo "</dvdauthor>"
    } > "$kind.xml" || return 1
    mkdir -p "$OUTDIR/$kind"
    dvdauthor -x "$kind.xml" > "$kind.dvdauthor.log" 2>&1 || { tail -n 20 "$kind.dvdauthor.log" >&2; return 1; }
    cp "$kind.dvdauthor.log" "$OUTDIR/$kind/dvdauthor.log"
    grep -E "^(WARN|ERR)" "$kind.dvdauthor.log" |
        grep -vE "^WARN: (Previous|Current) sector|^WARN: First cell is not marked|^WARN: Do not know how to compute the audio gap" >&2 || true
    local vob
    vob=$(vob_of "$kind")
    [ -s "$vob" ] || { echo "dvdauthor wrote no $vob" >&2; return 1; }
    rm -f "${kind}"_*.mpg
    # Every cell must be a menu cell with its buttons.
    if command -v python3 >/dev/null 2>&1 && [ -f "$NAVTOOL" ]; then
        local scan good
        scan="$(python3 "$NAVTOOL" scan "$vob")"
        good=$(grep -c "BTN_NS \[${#BUTTONS[@]}\]" <<< "$scan" || true)
        if [ "$good" -ne "$cells" ]; then
            echo "$scan" | head -n 20 >&2
            echo "$vob: expected $cells cells with ${#BUTTONS[@]} buttons, found $good" >&2
            return 1
        fi
    fi
}

encode_short_title title.mpg

author few "$FEW"
author many "$MANY"
echo "$STAMP_TEXT" > "$STAMP"
report
