// An IFO file read into memory, with room to grow, and checked big-endian
// access to its fields.
//
// The image holds the IFO's own bytes followed by kIfoSpareSectors zeroed
// sectors into which the menu VOBU map may grow. Reads outside the IFO's own
// bytes give 0 and writes outside the image change nothing; either is an
// overrun, which the image remembers (Overran) until it is gone. The patchers
// check every offset, count and length they take from the image against
// `length` before use and refuse a malformed IFO with a message; each patch
// also ends by refusing an image that overran, whatever read or write it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "status.h"

constexpr std::size_t kIfoSectorSize = 2048;
constexpr std::size_t kIfoSpareSectors = 40;
constexpr std::size_t kIfoSpareBytes = kIfoSpareSectors * kIfoSectorSize;

// IFO header fields (offsets from the start of the file). Where the video
// manager and a titleset use an offset for different tables, both names are
// given.
constexpr std::size_t kIfoIdentifier = 0x00;  // 12 ASCII bytes: "DVDVIDEO-VMG" or "DVDVIDEO-VTS"
constexpr std::size_t kIfoIdentifierSize = 12;
constexpr std::size_t kIfoLastSectorOfSet = 0x0C;
constexpr std::size_t kIfoLastSectorOfIfo = 0x1C;
constexpr std::size_t kIfoMenuVobStart = 0xC0;
constexpr std::size_t kVmgTtSrpt = 0xC4;          // title search pointer table
constexpr std::size_t kVtsTitleVobStart = 0xC4;   // first title VOB
constexpr std::size_t kVmgMenuPgciUt = 0xC8;      // VMGM_PGCI_UT
constexpr std::size_t kVtsPartOfTitle = 0xC8;     // VTS_PTT_SRPT
constexpr std::size_t kVmgParental = 0xCC;        // VMG_PTL_MAIT
constexpr std::size_t kVtsTitlePgci = 0xCC;       // VTS_PGCIT
constexpr std::size_t kVmgTitlesetAttr = 0xD0;    // VMG_VTS_ATRT
constexpr std::size_t kVtsMenuPgciUt = 0xD0;      // VTSM_PGCI_UT
constexpr std::size_t kVmgTextData = 0xD4;        // VMG_TXTDT_MG
constexpr std::size_t kVtsTimeMap = 0xD4;         // VTS_TMAPTI
constexpr std::size_t kIfoMenuCellAdt = 0xD8;     // VMGM_C_ADT / VTSM_C_ADT
constexpr std::size_t kIfoMenuVobuAdmap = 0xDC;   // VMGM_VOBU_ADMAP / VTSM_VOBU_ADMAP
constexpr std::size_t kVtsTitleCellAdt = 0xE0;    // VTS_C_ADT
constexpr std::size_t kVtsTitleVobuAdmap = 0xE4;  // VTS_VOBU_ADMAP
// The smallest IFO that holds every header field above.
constexpr std::size_t kIfoHeaderSize = 0xE8;
// No DVD IFO comes near 1 GiB (and the engine's counters could not hold a
// length past 2 GiB): an IFO of this length or more is not one.
constexpr std::size_t kIfoMaxLength = 0x40000000;

// Title search pointer table (TT_SRPT) of VIDEO_TS.IFO.
constexpr std::size_t kTtSrptCount = 0;  // 16 bits
constexpr std::size_t kTtSrptHeader = 8;
constexpr std::size_t kTtSrptEntrySize = 12;
constexpr std::size_t kTtSrptTitleset = 6;     // 8 bits: titleset number, 1..99
constexpr std::size_t kTtSrptStartSector = 8;  // 32 bits: the titleset's start sector

// The header pointers that follow the tables when the menu VOBU map changes
// its sector span.
constexpr std::array<std::size_t, 6> kVmgShiftedPointers = {
    kVmgTtSrpt, kVmgMenuPgciUt, kVmgParental, kVmgTitlesetAttr, kVmgTextData, kIfoMenuCellAdt};
constexpr std::array<std::size_t, 7> kVtsShiftedPointers = {
    kVtsPartOfTitle, kVtsTitlePgci,    kVtsMenuPgciUt,    kVtsTimeMap,
    kIfoMenuCellAdt, kVtsTitleCellAdt, kVtsTitleVobuAdmap};

class IfoImage {
public:
    // The file's bytes followed by the spare sectors. `name` names the file
    // in messages ("VTS_01_0.IFO").
    explicit IfoImage(std::vector<std::uint8_t> fileBytes, std::string name = "IFO");

    const std::string& name() const { return name_; }

    std::size_t length() const { return length_; }  // the IFO's own bytes
    void set_length(std::size_t length) { length_ = length; }
    std::size_t capacity() const { return bytes_.size(); }

    // True when [pos, pos + len) lies inside the IFO's own bytes.
    bool Holds(std::size_t pos, std::size_t len) const { return Fits(length_, pos, len); }
    // True when [pos, pos + len) lies inside the image, spare sectors included.
    bool Reaches(std::size_t pos, std::size_t len) const { return Fits(bytes_.size(), pos, len); }
    // The byte position of `sector` when [sector start, + len) lies inside the
    // IFO's own bytes; false otherwise (also when the position overflows).
    bool HoldsSector(std::uint32_t sector, std::size_t len, std::size_t* pos) const;

    // Reads inside the IFO's own bytes, writes inside the image; outside, an
    // overrun: 0 for a read, no change and false for a write.
    std::uint8_t U8(std::size_t pos) const { return Readable(pos, 1) ? ReadU8(bytes_, pos) : 0; }
    std::uint16_t Be16(std::size_t pos) const {
        return Readable(pos, 2) ? ReadBe16(bytes_, pos) : 0;
    }
    std::uint32_t Be32(std::size_t pos) const {
        return Readable(pos, 4) ? ReadBe32(bytes_, pos) : 0;
    }
    bool PutU8(std::size_t pos, std::uint8_t v) {
        return Writable(pos, 1) && WriteU8(bytes_, pos, v);
    }
    bool PutBe16(std::size_t pos, std::uint32_t v) {
        return Writable(pos, 2) && WriteBe16(bytes_, pos, v);
    }
    bool PutBe32(std::size_t pos, std::uint32_t v) {
        return Writable(pos, 4) && WriteBe32(bytes_, pos, v);
    }
    // Four bytes as they stand (a BCD time); zeros outside the IFO's bytes.
    std::array<std::uint8_t, 4> Get4(std::size_t pos) const;
    bool Put4(std::size_t pos, const std::array<std::uint8_t, 4>& v);

    // Copies `len` bytes from `from` (inside the IFO's own bytes) to `to`
    // (inside the image); the regions may overlap. False, with nothing
    // changed, when either lies outside.
    bool Move(std::size_t to, std::size_t from, std::size_t len);
    // Sets [pos, pos + len) of the image to zero; false when outside.
    bool Zero(std::size_t pos, std::size_t len);

    // True once any read or write above was refused.
    bool Overran() const { return overran_; }

    ByteSpan bytes() const { return bytes_; }
    MutableByteSpan bytes() { return bytes_; }
    // The IFO's own bytes, as they are to be written.
    ByteSpan contents() const { return ByteSpan(bytes_).first(length_); }

private:
    bool Readable(std::size_t pos, std::size_t len) const {
        if (Holds(pos, len)) return true;
        overran_ = true;
        return false;
    }
    bool Writable(std::size_t pos, std::size_t len) {
        if (Reaches(pos, len)) return true;
        overran_ = true;
        return false;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t length_;
    std::string name_;
    mutable bool overran_ = false;
};

// Reads a whole IFO file (of a length below kIfoMaxLength; of a longer one,
// enough for CheckIfoImage to refuse it). kFailed when it is no regular file or
// cannot be opened or read; nothing is said, the caller names the file as the
// user knows it.
Result<std::vector<std::uint8_t>> ReadIfoFile(const std::string& path);

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over the target once complete, so a crash or a full disk never
// leaves a half-written IFO. On a failure (the target is unchanged) it says
// "Couldn't write SHOWN: REASON" and answers kFailed. kByCaller leaves the
// flush to the disk to the caller (a staged file, which the commit syncs with
// the others before its journal).
enum class FileSync { kNow, kByCaller };
Status WriteFileAtomically(const std::string& path, ByteSpan bytes, const std::string& shown,
                           FileSync sync = FileSync::kNow);
// The temporary file WriteFileAtomically writes for `path`. A job killed while
// writing leaves it behind; Restore removes it.
std::string TemporaryPathFor(const std::string& path);
