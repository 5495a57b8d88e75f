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
