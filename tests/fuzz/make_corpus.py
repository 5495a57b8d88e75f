#!/usr/bin/env python3
"""Cuts the committed DVD fixtures into small seeds for the fuzz targets.

Usage: make_corpus.py FIXTURES_DIR OUTPUT_DIR

Writes OUTPUT_DIR/<target>/<name> for fuzz_vob_rewrite (one- and two-cell
chunks of the menu VOBs, a few VOBUs each), fuzz_ifo_patch (every IFO with a
cell table taken from its own menu cell address table), fuzz_ifo_check (every
IFO as it is), fuzz_subpic_fix (the
subpicture packs of the first unit of each menu VOB), fuzz_profile (a
settings file and a few keys), fuzz_frame_choices (IFrameData.txt files) and
fuzz_dvd_image (small UDF images, made with genisoimage).
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile

SECTOR = 2048
MAX_CHUNK_SECTORS = 24  # a seed keeps at most this many sectors of a cell


def sectors(data):
    return [data[i:i + SECTOR] for i in range(0, len(data) - SECTOR + 1, SECTOR)]


def is_nav(s):
    return s[38:42] == b"\0\0\1\xbf"


def cells_of(secs):
    """(vob id, cell id, [sector indices of the cell's VOBU starts], first, count)."""
    cells = []
    for i, s in enumerate(secs):
        if is_nav(s):
            key = (struct.unpack(">H", s[1055:1057])[0], s[1058])
            if not cells or cells[-1][0] != key:
                cells.append([key, [], i, 0])
            cells[-1][1].append(i)
        if cells:
            cells[-1][3] += 1
    return cells


def head_of_cell(secs, cell, vobus):
    """The first `vobus` VOBUs of a cell, cut to MAX_CHUNK_SECTORS."""
    _, starts, first, count = cell
    end = first + count
    if vobus < len(starts):
        end = starts[vobus]
    end = min(end, first + MAX_CHUNK_SECTORS)
    return b"".join(secs[first:end])


def tail_of_cell(secs, cell):
    _, starts, first, count = cell
    last = starts[-1]
    end = min(first + count, last + MAX_CHUNK_SECTORS // 2)
    return b"".join(secs[last:end])


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def vob_seeds(fixtures, out):
    for path in sorted(glob.glob(os.path.join(fixtures, "*/VIDEO_TS/*.VOB"))):
        base = os.path.basename(path)
        if not (base == "VIDEO_TS.VOB" or base.endswith("_0.VOB")):
            continue
        fixture = path.split(os.sep)[-3]
        secs = sectors(open(path, "rb").read())
        cells = cells_of(secs)
        stem = "%s_%s" % (fixture, base.split(".")[0].lower())
        for n, cell in enumerate(cells[:3]):
            chunk = head_of_cell(secs, cell, 2)
            # Options byte: frame 85 (bits 1-2 = 1); keep audio on the MP2 fixture.
            options = 0x02 | (1 if "mp2" in fixture else 0)
            write(out, "fuzz_vob_rewrite", "%s_cell%d" % (stem, n + 1), bytes([options]) + chunk)
            if n + 1 < len(cells):
                two = tail_of_cell(secs, cell) + head_of_cell(secs, cells[n + 1], 1)
                write(out, "fuzz_vob_rewrite", "%s_cells%d%d" % (stem, n + 1, n + 2),
                      bytes([0x06]) + two)
        # The subpicture packs of the first unit: from the first pack with a
        # PTS to the next one, at most 4 packs.
        units, unit = [], []
        for s in secs[:400]:
            if s[14:18] != b"\0\0\1\xbd":
                continue
            sub = s[23 + s[22]] if 23 + s[22] < SECTOR else 0
            if not 0x20 <= sub < 0x40:
                continue
            if s[21] & 0x80 and unit:
                units.append(unit)
                unit = []
            unit.append(s[14:])
        if unit:
            units.append(unit)
        for n, u in enumerate(units[:2]):
            write(out, "fuzz_subpic_fix", "%s_unit%d" % (stem, n + 1), b"\0" + b"".join(u[:4]))


def spu_unit(pixels):
    """A unit whose second sequence stops the display after a delay."""
    table = 4 + pixels
    second = table + 4 + 2
    body = bytearray(b"\x11" * table)
    body += struct.pack(">HH", 0, second) + b"\x01\xff"
    body += struct.pack(">HH", 0x100, second) + b"\x02\xff"
    body[0:4] = struct.pack(">HH", len(body), table)
    return bytes(body)


def spu_packs(unit, stuffing=0):
    """The unit as PES bodies (from offset 14 on) of subpicture packs."""
    bodies, pos = [], 0
    while pos < len(unit):
        first = not bodies
        header = 5 if first else stuffing
        room = SECTOR - 24 - header
        part = unit[pos:pos + room]
        pos += len(part)
        pes = bytearray(b"\0\0\1\xbd" + struct.pack(">H", SECTOR - 20) +
                        bytes([0x81, 0x80 if first else 0x00, header]))
        pes += (b"\x21\x00\x01\x00\x01" if first else b"\xff" * header) + b"\x20" + part
        pes += b"\xff" * (SECTOR - 14 - len(pes))
        bodies.append(bytes(pes))
    return bodies


def synthetic_subpic_seeds(out):
    write(out, "fuzz_subpic_fix", "synthetic_one_pack", b"\0" + b"".join(spu_packs(spu_unit(40))))
    write(out, "fuzz_subpic_fix", "synthetic_two_packs",
          b"\0" + b"".join(spu_packs(spu_unit(2010), stuffing=3)))
    write(out, "fuzz_subpic_fix", "synthetic_two_streams",
          b"\x04" + b"".join(spu_packs(spu_unit(40)) + spu_packs(spu_unit(100))))


def ifo_seeds(fixtures, out):
    for path in sorted(glob.glob(os.path.join(fixtures, "*/VIDEO_TS/*.IFO"))):
        base = os.path.basename(path)
        fixture = path.split(os.sep)[-3]
        ifo = open(path, "rb").read()
        vmg = base == "VIDEO_TS.IFO"
        cadt = struct.unpack(">I", ifo[0xD8:0xDC])[0] * SECTOR
        count = struct.unpack(">H", ifo[cadt:cadt + 2])[0] if 0 < cadt < len(ifo) else 0
        count = min(count, 64)
        records = b""
        for k in range(count):
            # VOB and cell ID are taken from the IFO (bit 1 of byte 0); a
            # still that dropped its audio, with buttons; 100 sectors, 2 VOBUs.
            records += struct.pack(">HBBHBB", 0, 0, 0x02, 100, 1, 1)
        flags = (0x01 | 0x02 | 0x04) if vmg else 0x02
        if fixture == "ntsc_multi":
            flags |= 0x08
        # Byte 2: skip buttonless clips; for a video manager, as many titlesets
        # that grow or shrink as the fixture has, so the title start sectors
        # move.
        titlesets = len(glob.glob(os.path.join(os.path.dirname(path), "VTS_*_0.IFO")))
        options = 0x01 | ((min(titlesets, 7) << 3) if vmg else 0)
        name = "%s_%s" % (fixture, base.split(".")[0].lower())
        write(out, "fuzz_ifo_patch", name, bytes([flags, count, options]) + records + ifo)
        if vmg:
            # The title table of the unpatched file (bit 4), no cells.
            write(out, "fuzz_ifo_patch", name + "_titles", bytes([0x10, 0, options]) + ifo)
        # The IFO as it is, for the check and the patches it describes.
        write(out, "fuzz_ifo_check", name, ifo)


def verify_seeds(fixtures, out):
    """A video manager and titleset 1 of each fixture: IFOs whole, menu VOBs cut to
    their first cells (at most 12 sectors each)."""
    for folder in sorted(glob.glob(os.path.join(fixtures, "*/VIDEO_TS"))):
        fixture = folder.split(os.sep)[-2]

        def read(name, limit=None):
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                return b""
            data = open(path, "rb").read()
            return data[:limit * SECTOR] if limit else data

        vmg_ifo, vts_ifo = read("VIDEO_TS.IFO"), read("VTS_01_0.IFO")
        vmg_vob, vts_vob = read("VIDEO_TS.VOB", 12), read("VTS_01_0.VOB", 12)
        head = struct.pack(">HHI", len(vmg_ifo), len(vts_ifo), len(vmg_vob))
        write(out, "fuzz_verify", fixture, head + vmg_ifo + vts_ifo + vmg_vob + vts_vob)


def profile_seeds(out):
    settings = (b"[Quorvane]\nVersion=Quorvane Version 2.4\nFrameSelect=85\nKeepAudio=0\n"
                b"FixSubPic=1\nMinButtonSize=5\nLogPos=10,10,400,300\n"
                b"Shrink=/usr/bin/quorvane-cli\n\n[Other]\n; comment\nKey = \"quoted\"\n")
    cases = [
        (b"Quorvane", b"FrameSelect", b"100", b"KeepAudio", 32, settings),
        (b"quorvane", b"NewKey", b"value", b"Version", 8, settings),
        (b"Missing", b"Key", b"1", b"Other", 0, settings.replace(b"\n", b"\r\n")),
        (b"Other", b"key", b"'x'", b"Shrink", 63, b"\xef\xbb\xbf" + settings),
    ]
    for n, (section, key, value, other, size, text) in enumerate(cases):
        head = bytes([len(section), len(key), len(value), len(other), size])
        write(out, "fuzz_profile", "settings%d" % (n + 1),
              head + section + key + value + other + text)


def frame_choice_seeds(out):
    path = b"/media/dvd/VIDEO_TS"
    records = b"1 1 0 258\n2 1 0 -1\n1 1 3 -2\n3 2 1 4096\n"
    cases = [
        ("choices", 16, path, path + b"\n" + records),
        ("choices_crlf", 255, path, path + b"\r\n" + records.replace(b"\n", b"\r\n")),
        ("choices_full", 2, path, path + b"\n" + records),
        ("choices_limits", 8, path, path + b"\n-2147483648 2147483647 +7 0\n1 2 3 2147483648\n"),
        ("choices_other_dvd", 16, b"/other/VIDEO_TS", path + b"\n" + records),
        ("choices_cut_record", 16, path, path + b"\n1 1 0 258\n5 6\n"),
    ]
    for name, capacity, dvd, text in cases:
        write(out, "fuzz_frame_choices", name, bytes([len(dvd), capacity]) + dvd + text)


def image_record_seed(image, flags):
    """The fuzz_dvd_image layout of an image: its size in sectors, then each
    sector that is not all zeros as its number, the length of its bytes up to
    the last one that is not zero, and those bytes."""
    secs = sectors(image)
    seed = bytes([flags]) + struct.pack(">H", len(secs))
    for n, s in enumerate(secs):
        used = len(s.rstrip(b"\0"))
        if used:
            seed += struct.pack(">HH", n, used) + s[:used]
    return seed


def image_seeds(out):
    """Small UDF images made by genisoimage -udf (its timestamps make each run
    differ; the files' contents do not matter to the copy, so they are a few
    bytes): a DVD with a name outside the layout and one in lower case, copied
    whole and for reading, and one without VIDEO_TS.IFO."""
    names = ["VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO",
             "VTS_01_0.BUP", "vts_01_1.vob", "EVIL.TXT"]
    cases = [
        ("dvd", 0, names),
        ("dvd_for_reading", 1, names),
        ("no_ifo", 0, names[1:]),
    ]
    for name, flags, files in cases:
        with tempfile.TemporaryDirectory() as tmp:
            video_ts = os.path.join(tmp, "src", "VIDEO_TS")
            os.makedirs(video_ts)
            for f in files:
                with open(os.path.join(video_ts, f), "wb") as dst:
                    dst.write(f.encode() + b"\n")
            image = os.path.join(tmp, "disc.iso")
            subprocess.run(["genisoimage", "-quiet", "-udf", "-V", "SEED", "-o", image,
                            os.path.join(tmp, "src")], check=True)
            with open(image, "rb") as f:
                write(out, "fuzz_dvd_image", name, image_record_seed(f.read(), flags))


def main():
    fixtures, out = sys.argv[1], sys.argv[2]
    vob_seeds(fixtures, out)
    synthetic_subpic_seeds(out)
    ifo_seeds(fixtures, out)
    verify_seeds(fixtures, out)
    profile_seeds(out)
    frame_choice_seeds(out)
    image_seeds(out)


if __name__ == "__main__":
    main()
