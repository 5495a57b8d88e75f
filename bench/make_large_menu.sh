#!/bin/bash
# Authors a large animated titleset menu for the rewrite benchmark:
#   OUTDIR/dvd/VIDEO_TS/VTS_01_0.VOB  (about 300 MB, not committed)
# One menu PGC of 12 cells, each 25 s of NTSC 720x480 MPEG-2 at a forced
# 8 Mbit/s (noisy test patterns, so the bitrate is really spent), closed GOPs
# of 15, AC-3 audio and 3 spumux buttons with jump commands in every cell.
#
# Usage: make_large_menu.sh OUTDIR
# If OUTDIR already holds a VOB authored with the same settings it is reused.
# Prints the VOB's path and size on the last line.
#
# Debian packages needed (same set as tests/fixtures/make_fixtures.sh):
#   apt-get install -y dvdauthor ffmpeg imagemagick fonts-dejavu-core
set -euo pipefail

# shellcheck source=authoring_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/authoring_lib.sh"

# A smaller menu (for profiling) can be asked for with LARGE_MENU_CELLS and
# LARGE_MENU_SECONDS; use another OUTDIR for it.
CELLS=${LARGE_MENU_CELLS:-12}
SECONDS_PER_CELL=${LARGE_MENU_SECONDS:-25}
# The settings that decide the content; a change re-authors the VOB.
STAMP_TEXT="v1 cells=$CELLS seconds=$SECONDS_PER_CELL size=$SIZE rate=$RATE gop=$GOP video=8M-cbr audio=ac3-192k buttons=3"

VOB="$OUTDIR/dvd/VIDEO_TS/VTS_01_0.VOB"
STAMP="$OUTDIR/large_menu.stamp"

report() {
    echo "$VOB $(stat -c %s "$VOB") bytes ($(( $(stat -c %s "$VOB") / 2048 )) sectors)"
}

if [ -f "$VOB" ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
    echo "reusing the authored menu"
    report
    exit 0
fi

require_authoring_tools

rm -f "$STAMP"
rm -rf "$OUTDIR/dvd"
enter_authoring_folder

# MPEG-2 MP@ML, 4:3, closed GOPs, no scene-cut I-frames, constant 8 Mbit/s.
VENC=(-c:v mpeg2video -pix_fmt yuv420p -g "$GOP" -bf 2 -flags:v +cgop
      -sc_threshold 1000000000 -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k
      -dc 8 -intra_vlc 1 -threads 0)

# Video source for cell $1: alternating patterns, temporal noise on top so the
# encoder cannot save bits, and a moving caption.
vsrc() {
    local src
    if [ $(( $1 % 2 )) -eq 1 ]; then
        src="testsrc2=size=$SIZE:rate=$RATE:duration=$SECONDS_PER_CELL"
    else
        src="mandelbrot=size=$SIZE:rate=$RATE,trim=duration=$SECONDS_PER_CELL"
    fi
    echo "$src,noise=alls=24:allf=t+u,setdar=4/3,drawtext=fontfile=$FONT:text='MENU CELL $1':fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:x=40+mod(n*4\,200):y=60"
}

# mkcell N: cellN_raw.mpg, muxed by ffmpeg's DVD program-stream muxer.
mkcell() {
    "${FF[@]}" -f lavfi -i "$(vsrc "$1")" \
        -f lavfi -i "sine=frequency=$(( 300 + 40 * $1 )):sample_rate=48000:duration=$SECONDS_PER_CELL" \
        -map 0:v "${VENC[@]}" -map 1:a -c:a ac3 -b:a 192k -ac 2 \
        -f dvd -muxrate 10080000 -packetsize 2048 "cell$1_raw.mpg"
}

# Button overlays (outlined rectangles, as the fixtures make them).
BUTTONS=("play 100 300 300 350" "again 100 360 300 410" "chapter 400 300 600 350")
mkbuttons() {
    local c r name x0 y0 x1 y1
    for c in hl:'#ffff00' sel:'#ff0000'; do
        local draw=()
        for r in "${BUTTONS[@]}"; do
            read -r name x0 y0 x1 y1 <<< "$r"
            draw+=(-fill none -stroke "${c#*:}" -strokewidth 4 -draw "rectangle $x0,$y0 $x1,$y1")
        done
        $CONVERT -size "$SIZE" xc:none +antialias "${draw[@]}" \
            -define png:color-type=6 "btn_${c%%:*}.png"
    done
    local n=${#BUTTONS[@]} i names=()
    for r in "${BUTTONS[@]}"; do names+=("${r%% *}"); done
    {
        echo "<subpictures format=\"NTSC\"><stream>"
        echo "<spu start=\"00:00:00.00\" force=\"yes\" highlight=\"btn_hl.png\" select=\"btn_sel.png\">"
        for ((i = 0; i < n; i++)); do
            read -r name x0 y0 x1 y1 <<< "${BUTTONS[$i]}"
            local up=${names[$(( (i + n - 1) % n ))]} down=${names[$(( (i + 1) % n ))]}
            echo "<button name=\"$name\" x0=\"$x0\" y0=\"$y0\" x1=\"$x1\" y1=\"$y1\" up=\"$up\" down=\"$down\"/>"
        done
        echo "</spu></stream></subpictures>"
    } > btn.xml
}

# spucell N: cellN.mpg = cellN_raw.mpg with the button subpicture.
spucell() {
    spumux -m dvd btn.xml < "cell$1_raw.mpg" > "cell$1.mpg" 2> "cell$1.spumux.log" || {
        cat "cell$1.spumux.log" >&2; return 1; }
    rm -f "cell$1_raw.mpg"
}

echo "authoring $CELLS cells of $SECONDS_PER_CELL s (about a minute on a few cores)"
mkbuttons

# Encode and add buttons to the cells in parallel, one job per core at most.
JOBS=$(nproc)
pids=()
for ((k = 1; k <= CELLS; k++)); do
    ( mkcell "$k" && spucell "$k" ) &
    pids+=($!)
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for ((k = 1; k <= CELLS; k++)); do [ -s "cell$k.mpg" ] || failed=1; done
if [ "$failed" -ne 0 ]; then
    echo "encoding a cell failed" >&2
    exit 1
fi

encode_short_title title1.mpg

{
    echo "<dvdauthor dest=\"$OUTDIR/dvd\">"
    echo "  <vmgm>"
    echo "    <fpc>jump titleset 1 menu;</fpc>"
    echo "    <menus><video format=\"ntsc\"/></menus>"
    echo "  </vmgm>"
    echo "  <titleset>"
    echo "    <menus>"
    echo "      <video format=\"ntsc\"/>"
    echo "      <audio format=\"ac3\" lang=\"en\"/>"
    echo "      <pgc entry=\"root\">"
    for ((k = 1; k <= CELLS; k++)); do
        echo "        <vob file=\"cell$k.mpg\"/>"
    done
    echo "        <button name=\"play\">jump title 1;</button>"
    echo "        <button name=\"again\">jump menu 1;</button>"
    echo "        <button name=\"chapter\">jump title 1 chapter 1;</button>"
    echo "        <post>jump cell 1;</post>"
    echo "      </pgc>"
    echo "    </menus>"
    echo "    <titles>"
    echo "      <video format=\"ntsc\"/>"
    echo "      <audio format=\"ac3\" lang=\"en\"/>"
    echo "      <pgc>"
    echo "        <vob file=\"title1.mpg\"/>"
    echo "        <post>call menu;</post>"
    echo "      </pgc>"
    echo "    </titles>"
    echo "  </titleset>"
    echo "</dvdauthor>"
} > large_menu.xml

dvdauthor -x large_menu.xml > dvdauthor.log 2>&1 || { tail -n 20 dvdauthor.log >&2; exit 1; }
cp dvdauthor.log "$OUTDIR/dvdauthor.log"
# dvdauthor 0.7.2 warns "Too many button streams ... ignoring buttons" for
# every VOB of a PGC after the third that carries spumux buttons; the nav
# packs still get their highlight information (checked below), so those
# warnings are not shown.
grep -E "^(WARN|ERR)" dvdauthor.log |
    grep -vE "^WARN: (Previous|Current) sector|^WARN: Too many button streams" >&2 || true
[ -s "$VOB" ] || { echo "dvdauthor wrote no $VOB" >&2; exit 1; }

# Every cell must be a menu cell with its 3 buttons.
if command -v python3 >/dev/null 2>&1 && [ -f "$NAVTOOL" ]; then
    scan="$(python3 "$NAVTOOL" scan "$VOB")"
    good=$(grep -c "BTN_NS \[${#BUTTONS[@]}\]" <<< "$scan" || true)
    if [ "$good" -ne "$CELLS" ]; then
        echo "$scan" >&2
        echo "expected $CELLS cells with ${#BUTTONS[@]} buttons, found $good" >&2
        exit 1
    fi
fi

echo "$STAMP_TEXT" > "$STAMP"
report
