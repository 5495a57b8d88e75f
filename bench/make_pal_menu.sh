#!/bin/bash
# Authors a PAL menu for the preview benchmark:
#   OUTDIR/dvd/VIDEO_TS/VTS_01_0.VOB  (about 60 MB, not committed)
# One menu PGC of 4 cells, each 15 s of 720x576 MPEG-2 at a forced 8 Mbit/s
# (noisy test patterns), closed GOPs of 12 and AC-3 audio: an I-frame every
# 0.48 s, as PAL discs have them.
#
# Usage: make_pal_menu.sh OUTDIR      (reuses a VOB authored with the same settings)
# Debian packages: dvdauthor ffmpeg
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
OUTDIR="$(cd "$1" && pwd)"
CELLS=4
SECONDS_PER_CELL=15
STAMP_TEXT="v1 pal cells=$CELLS seconds=$SECONDS_PER_CELL gop=12 video=8M audio=ac3"
VOB="$OUTDIR/dvd/VIDEO_TS/VTS_01_0.VOB"
STAMP="$OUTDIR/pal_menu.stamp"
if [ -f "$VOB" ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
    echo "$VOB $(stat -c %s "$VOB") bytes"
    exit 0
fi
for t in ffmpeg dvdauthor; do
    command -v "$t" >/dev/null || { echo "missing $t: apt-get install -y dvdauthor ffmpeg" >&2; exit 1; }
done
rm -rf "$OUTDIR/dvd" "$STAMP"
WORK="$OUTDIR/authoring"
rm -rf "$WORK" && mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FF=(ffmpeg -nostdin -hide_banner -loglevel error -y)
for ((k = 1; k <= CELLS; k++)); do
    if [ $((k % 2)) -eq 1 ]; then src="testsrc2=size=720x576:rate=25:duration=$SECONDS_PER_CELL"
    else src="mandelbrot=size=720x576:rate=25,trim=duration=$SECONDS_PER_CELL"; fi
    "${FF[@]}" -f lavfi -i "$src,noise=alls=24:allf=t+u,setdar=4/3" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$SECONDS_PER_CELL" \
        -map 0:v -c:v mpeg2video -pix_fmt yuv420p -g 12 -bf 2 -flags:v +cgop \
        -sc_threshold 1000000000 -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -threads 0 \
        -map 1:a -c:a ac3 -b:a 192k -ac 2 -f dvd -muxrate 10080000 -packetsize 2048 "cell$k.mpg" &
done
wait
"${FF[@]}" -f lavfi -i "testsrc=size=720x576:rate=25:duration=1,setdar=4/3" \
    -c:v mpeg2video -pix_fmt yuv420p -b:v 2M -f dvd -muxrate 10080000 -packetsize 2048 title1.mpg
{
    echo "<dvdauthor dest=\"$OUTDIR/dvd\"><vmgm><menus><video format=\"pal\"/></menus></vmgm>"
    echo "<titleset><menus><video format=\"pal\"/><audio format=\"ac3\"/><pgc entry=\"root\">"
    for ((k = 1; k <= CELLS; k++)); do echo "<vob file=\"cell$k.mpg\"/>"; done
    echo "<post>jump cell 1;</post></pgc></menus>"
    echo "<titles><video format=\"pal\"/><pgc><vob file=\"title1.mpg\"/></pgc></titles></titleset></dvdauthor>"
} > menu.xml
dvdauthor -x menu.xml > dvdauthor.log 2>&1 || { tail -n 20 dvdauthor.log >&2; exit 1; }
echo "$STAMP_TEXT" > "$STAMP"
echo "$VOB $(stat -c %s "$VOB") bytes"
