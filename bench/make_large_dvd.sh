#!/bin/bash
# Authors a DVD folder with several large animated menus for the whole-job
# benchmark:
#   OUTDIR/dvd/VIDEO_TS/  VIDEO_TS.VOB and VTS_01..03_0.VOB, about 125 MB each
#                         (not committed)
# The VMG menu and the menu of each of the 3 titlesets is one menu PGC of
# 6 cells, each 20 s of NTSC 720x480 MPEG-2 at a forced 8 Mbit/s (noisy test
# patterns, so the bitrate is really spent), closed GOPs of 15, AC-3 audio and
# 3 spumux buttons with jump commands in every cell. Each titleset has a tiny
# title of 1 s. Each menu holds about 1.05 MB per second of its cells.
#
# Usage: make_large_dvd.sh OUTDIR
# If OUTDIR already holds a DVD authored with the same settings it is reused.
# Prints the menu VOBs' total size on the last line.
#
# Debian packages needed (same set as tests/fixtures/make_fixtures.sh):
#   apt-get install -y dvdauthor ffmpeg imagemagick fonts-dejavu-core
set -euo pipefail

# shellcheck source=authoring_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/authoring_lib.sh"

# Other sizes can be asked for with LARGE_DVD_CELLS, LARGE_DVD_SECONDS and
# LARGE_DVD_TITLESETS (1 to 3; the menus are the VMG's and one per titleset);
# use another OUTDIR for each. 12 cells of 25 s make menus of about 313 MB.
CELLS=${LARGE_DVD_CELLS:-6}
SECONDS_PER_CELL=${LARGE_DVD_SECONDS:-20}
TITLESETS=${LARGE_DVD_TITLESETS:-3}
case "$CELLS:$SECONDS_PER_CELL:$TITLESETS" in
    *[!0-9:]*|0:*|*:0:*|*:0) echo "LARGE_DVD_CELLS, _SECONDS and _TITLESETS are positive numbers" >&2; exit 2 ;;
esac
[ "$TITLESETS" -le 3 ] || { echo "LARGE_DVD_TITLESETS is at most 3" >&2; exit 2; }
# The settings that decide the content; a change re-authors the DVD.
STAMP_TEXT="v1 menus=vmg+$TITLESETS cells=$CELLS seconds=$SECONDS_PER_CELL size=$SIZE rate=$RATE gop=$GOP video=8M-cbr audio=ac3-192k buttons=3 title=1s"

VIDEO_TS="$OUTDIR/dvd/VIDEO_TS"
STAMP="$OUTDIR/large_dvd.stamp"

menu_vobs() {
    local t
    echo "$VIDEO_TS/VIDEO_TS.VOB"
    for ((t = 1; t <= TITLESETS; t++)); do printf '%s/VTS_%02d_0.VOB\n' "$VIDEO_TS" "$t"; done
}

report() {
    local total=0 v
    while read -r v; do total=$(( total + $(stat -c %s "$v") )); done < <(menu_vobs)
    echo "$VIDEO_TS: $(( TITLESETS + 1 )) menu VOBs, $total bytes ($(( total / 2048 )) sectors)"
}

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ] &&
   [ -z "$(while read -r v; do [ -s "$v" ] || echo missing; done < <(menu_vobs))" ]; then
    echo "reusing the authored DVD"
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

# Menus are numbered 0 (VMG) to $TITLESETS; cells 1 to $CELLS.
menu_label() { if [ "$1" -eq 0 ]; then echo "MAIN MENU"; else echo "TITLESET $1 MENU"; fi; }

# Video source for cell $2 of menu $1: patterns by turn, temporal noise on top
# so the encoder cannot save bits, and a moving caption.
vsrc() {
    local src
    case $(( ($1 + $2) % 3 )) in
        0) src="testsrc2=size=$SIZE:rate=$RATE:duration=$SECONDS_PER_CELL" ;;
        1) src="mandelbrot=size=$SIZE:rate=$RATE,trim=duration=$SECONDS_PER_CELL" ;;
        2) src="smptehdbars=size=$SIZE:rate=$RATE:duration=$SECONDS_PER_CELL" ;;
    esac
    echo "$src,noise=alls=24:allf=t+u,setdar=4/3,drawtext=fontfile=$FONT:text='$(menu_label "$1") CELL $2':fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:x=40+mod(n*4\,200):y=60"
}

# mkcell M N: mM_cN_raw.mpg, muxed by ffmpeg's DVD program-stream muxer.
mkcell() {
    "${FF[@]}" -f lavfi -i "$(vsrc "$1" "$2")" \
        -f lavfi -i "sine=frequency=$(( 300 + 100 * $1 + 20 * $2 )):sample_rate=48000:duration=$SECONDS_PER_CELL" \
        -map 0:v "${VENC[@]}" -map 1:a -c:a ac3 -b:a 192k -ac 2 \
        -f dvd -muxrate 10080000 -packetsize 2048 "m$1_c$2_raw.mpg"
}

# Button names and rectangles of menu M; buttons are chained up/down in order.
buttons() {
    if [ "$1" -eq 0 ]; then
        echo "ts1 100 300 300 350"; echo "ts2 100 360 300 410"; echo "ts3 400 300 600 350"
    else
        echo "play 100 300 300 350"; echo "again 100 360 300 410"; echo "back 400 300 600 350"
    fi
}

# mkbuttons M: button overlays (outlined rectangles, as the fixtures make
# them) and the spumux control file mM_btn.xml.
mkbuttons() {
    local m=$1 c r name x0 y0 x1 y1 rects=()
    mapfile -t rects < <(buttons "$m")
    for c in hl:'#ffff00' sel:'#ff0000'; do
        local draw=()
        for r in "${rects[@]}"; do
            read -r name x0 y0 x1 y1 <<< "$r"
            draw+=(-fill none -stroke "${c#*:}" -strokewidth 4 -draw "rectangle $x0,$y0 $x1,$y1")
        done
        $CONVERT -size "$SIZE" xc:none +antialias "${draw[@]}" \
            -define png:color-type=6 "m${m}_${c%%:*}.png"
    done
    local n=${#rects[@]} i names=()
    for r in "${rects[@]}"; do names+=("${r%% *}"); done
    {
        echo "<subpictures format=\"NTSC\"><stream>"
        echo "<spu start=\"00:00:00.00\" force=\"yes\" highlight=\"m${m}_hl.png\" select=\"m${m}_sel.png\">"
        for ((i = 0; i < n; i++)); do
            read -r name x0 y0 x1 y1 <<< "${rects[$i]}"
            local up=${names[$(( (i + n - 1) % n ))]} down=${names[$(( (i + 1) % n ))]}
            echo "<button name=\"$name\" x0=\"$x0\" y0=\"$y0\" x1=\"$x1\" y1=\"$y1\" up=\"$up\" down=\"$down\"/>"
        done
        echo "</spu></stream></subpictures>"
    } > "m${m}_btn.xml"
}

# spucell M N: mM_cN.mpg = mM_cN_raw.mpg with the button subpicture.
spucell() {
    spumux -m dvd "m$1_btn.xml" < "m$1_c$2_raw.mpg" > "m$1_c$2.mpg" 2> "m$1_c$2.spumux.log" || {
        cat "m$1_c$2.spumux.log" >&2; return 1; }
    rm -f "m$1_c$2_raw.mpg"
}

# mktitle T: titleT.mpg, 1 s at a modest bitrate.
mktitle() {
    "${FF[@]}" -f lavfi -i "testsrc=size=$SIZE:rate=$RATE:duration=1,setdar=4/3,drawtext=fontfile=$FONT:text='TITLE $1':fontsize=48:fontcolor=white:x=60:y=200" \
        -f lavfi -i "sine=frequency=$(( 400 + 40 * $1 )):sample_rate=48000:duration=1" \
        -map 0:v -c:v mpeg2video -pix_fmt yuv420p -g "$GOP" -bf 2 -flags:v +cgop \
        -sc_threshold 1000000000 -b:v 2M \
        -threads 0 -map 1:a -c:a ac3 -b:a 192k -ac 2 \
        -f dvd -muxrate 10080000 -packetsize 2048 "title$1.mpg"
}

echo "authoring $(( TITLESETS + 1 )) menus of $CELLS cells of $SECONDS_PER_CELL s" \
     "(a few minutes on a few cores)"
for ((m = 0; m <= TITLESETS; m++)); do mkbuttons "$m"; done

# Encode and add buttons to all the cells in parallel, one job per core at
# most; the tiny titles go along.
JOBS=$(nproc)
pids=()
throttle() { while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done; }
for ((m = 0; m <= TITLESETS; m++)); do
    for ((k = 1; k <= CELLS; k++)); do
        ( mkcell "$m" "$k" && spucell "$m" "$k" ) &
        pids+=($!)
        throttle
    done
done
for ((t = 1; t <= TITLESETS; t++)); do
    mktitle "$t" &
    pids+=($!)
    throttle
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
for ((m = 0; m <= TITLESETS; m++)); do
    for ((k = 1; k <= CELLS; k++)); do [ -s "m${m}_c$k.mpg" ] || failed=1; done
done
for ((t = 1; t <= TITLESETS; t++)); do [ -s "title$t.mpg" ] || failed=1; done
if [ "$failed" -ne 0 ]; then
    echo "encoding a cell or a title failed" >&2
    exit 1
fi

# The menu PGC's cells of menu M.
menu_cells() {
    local k
    for ((k = 1; k <= CELLS; k++)); do echo "        <vob file=\"m$1_c$k.mpg\"/>"; done
}

{
    echo "<dvdauthor dest=\"$OUTDIR/dvd\">"
    echo "  <vmgm>"
    echo "    <fpc>jump vmgm menu 1;</fpc>"
    echo "    <menus>"
    echo "      <video format=\"ntsc\"/>"
    echo "      <audio format=\"ac3\" lang=\"en\"/>"
    echo "      <pgc entry=\"title\">"
    menu_cells 0
    echo "        <button name=\"ts1\">jump titleset 1 menu;</button>"
    echo "        <button name=\"ts2\">jump titleset 2 menu;</button>"
    echo "        <button name=\"ts3\">jump titleset 3 menu;</button>"
    echo "        <post>jump cell 1;</post>"
    echo "      </pgc>"
    echo "    </menus>"
    echo "  </vmgm>"
    for ((t = 1; t <= TITLESETS; t++)); do
        echo "  <titleset>"
        echo "    <menus>"
        echo "      <video format=\"ntsc\"/>"
        echo "      <audio format=\"ac3\" lang=\"en\"/>"
        echo "      <pgc entry=\"root\">"
        menu_cells "$t"
        echo "        <button name=\"play\">jump title 1;</button>"
        echo "        <button name=\"again\">jump menu 1;</button>"
        echo "        <button name=\"back\">jump vmgm menu 1;</button>"
        echo "        <post>jump cell 1;</post>"
        echo "      </pgc>"
        echo "    </menus>"
        echo "    <titles>"
        echo "      <video format=\"ntsc\"/>"
        echo "      <audio format=\"ac3\" lang=\"en\"/>"
        echo "      <pgc>"
        echo "        <vob file=\"title$t.mpg\"/>"
        echo "        <post>call menu;</post>"
        echo "      </pgc>"
        echo "    </titles>"
        echo "  </titleset>"
    done
    echo "</dvdauthor>"
} > large_dvd.xml

dvdauthor -x large_dvd.xml > dvdauthor.log 2>&1 || { tail -n 20 dvdauthor.log >&2; exit 1; }
cp dvdauthor.log "$OUTDIR/dvdauthor.log"
# dvdauthor 0.7.2 warns "Too many button streams ... ignoring buttons" for
# every VOB of a PGC after the third that carries spumux buttons; the nav
# packs still get their highlight information (checked below), so those
# warnings are not shown.
grep -E "^(WARN|ERR)" dvdauthor.log |
    grep -vE "^WARN: (Previous|Current) sector|^WARN: Too many button streams" >&2 || true
while read -r v; do
    [ -s "$v" ] || { echo "dvdauthor wrote no $v" >&2; exit 1; }
done < <(menu_vobs)

# Every cell of every menu must be a menu cell with its 3 buttons.
if command -v python3 >/dev/null 2>&1 && [ -f "$NAVTOOL" ]; then
    while read -r v; do
        scan="$(python3 "$NAVTOOL" scan "$v")"
        good=$(grep -c "BTN_NS \[3\]" <<< "$scan" || true)
        if [ "$good" -ne "$CELLS" ]; then
            echo "$scan" >&2
            echo "$v: expected $CELLS cells with 3 buttons, found $good" >&2
            exit 1
        fi
    done < <(menu_vobs)
fi

echo "$STAMP_TEXT" > "$STAMP"
report
