# What the scripts that author the benchmarks' inputs share; sourced by them,
# never run on its own. Takes the script's arguments: exactly one, the folder
# to author into (made if needed); sets OUTDIR to it as an absolute path, and
# HERE, NAVTOOL, CONVERT and FONT.

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
mkdir -p "$1"
OUTDIR="$(cd "$1" && pwd)"

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NAVTOOL="$HERE/../tests/fixtures/navtool.py"
CONVERT=/usr/bin/convert   # /usr/local/bin/convert may be something else
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# The NTSC picture every input is authored in.
SIZE=720x480
RATE=30000/1001
GOP=15
FF=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# A scratch folder in OUTDIR for the pieces, entered, and removed on exit.
enter_authoring_folder() {
    WORK="$OUTDIR/authoring"
    rm -rf "$WORK"
    mkdir -p "$WORK"
    trap 'rm -rf "$WORK"' EXIT
    cd "$WORK"
}

# A one-second title (a test pattern and a tone, AC-3) as a DVD program stream.
encode_short_title() {
    "${FF[@]}" -f lavfi -i "testsrc=size=$SIZE:rate=$RATE:duration=1,setdar=4/3" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" \
        -map 0:v -c:v mpeg2video -pix_fmt yuv420p -g "$GOP" -bf 2 -flags:v +cgop \
        -sc_threshold 1000000000 -b:v 2M \
        -threads 0 -map 1:a -c:a ac3 -b:a 192k -ac 2 \
        -f dvd -muxrate 10080000 -packetsize 2048 "$1"
}

# Stops the script, naming what is missing and the command that installs it,
# unless every authoring tool and the font are there.
require_authoring_tools() {
    local missing=() t
    for t in ffmpeg dvdauthor spumux "$CONVERT"; do
        command -v "$t" >/dev/null 2>&1 || missing+=("$t")
    done
    [ -f "$FONT" ] || missing+=("$FONT")
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing: ${missing[*]}" >&2
        echo "run: apt-get install -y dvdauthor ffmpeg imagemagick fonts-dejavu-core" >&2
        exit 1
    fi
}
