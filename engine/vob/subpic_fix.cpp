// Subpicture stop-command fix: in the first unit of every subpicture stream
// of a still cell, the second display control sequence is made to execute at
// once and a stop-display command at its head becomes the end-of-commands code,
// so that the buttons do not vanish after a delay.
#include <algorithm>
#include <array>

#include "cell.h"
#include "format/sector_io.h"
#include "log.h"

namespace {

using SectorBuffer = std::array<std::uint8_t, kSectorSize>;

constexpr long kPackEnd = static_cast<long>(kSectorSize);

// The bytes of one subpicture unit as they lie in the pack that holds its
// control sequences and, when the unit goes on, in the pack after it.
// Positions count in the first pack's offsets: p below 2048 is that pack's
// byte p, and from 2048 on the unit continues at the second pack's data start.
// Every access is checked against the unit's end and the data held, so a
// sequence header or command that straddles the two packs is reached safely,
// and one beyond them is simply not there.
class UnitWindow {
public:
    UnitWindow(MutableByteSpan first, MutableByteSpan second, long unitEnd)
        : first_(first), second_(second) {
        long held = static_cast<long>(first.size());
        if (!second.empty()) {
            secondStart_ = kSpuDataBase + ReadU8(second, kPesHeaderLength);
            if (secondStart_ < second.size())
                held += static_cast<long>(second.size() - secondStart_);
        }
        end_ = std::min(unitEnd, held);
    }

    bool Holds(long p) const { return p >= 0 && p < end_; }

    int Get(long p) const {
        std::uint8_t* byte = Locate(p);
        return byte == nullptr ? -1 : *byte;
    }

    int Get16(long p) const {
        int high = Get(p), low = Get(p + 1);
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }

    bool Put(long p, std::uint8_t value) {
        std::uint8_t* byte = Locate(p);
        if (byte == nullptr) return false;
        *byte = value;
        return true;
    }

private:
    // The one place where a unit position becomes a buffer and an offset.
    std::uint8_t* Locate(long p) const {
        if (!Holds(p)) return nullptr;
        std::size_t pos = static_cast<std::size_t>(p);
        if (pos < first_.size()) return &first_[pos];
        pos = secondStart_ + (pos - first_.size());
        return pos < second_.size() ? &second_[pos] : nullptr;
    }

    MutableByteSpan first_;
    MutableByteSpan second_;
    std::size_t secondStart_ = 0;
    long end_ = 0;
};

// Where a stream's first unit keeps its control sequences.
struct UnitSequences {
    int entry = -1;           // output entry of the pack that holds the first sequence
    long sequences = 0;       // D: first sequence, in that pack's offsets
    long unitEnd = 0;         // E: end of the unit, in the same offsets
    std::uint16_t table = 0;  // SP_DCSQTA
};

// The first pack of the stream that starts a unit (its PES header carries a
// PTS). Packs before it continue a unit that began before the cell, and their
// first bytes are no unit header.
int FirstUnitStart(const CCell& c, std::FILE* out, int id) {
    for (int j = c.FirstSubpicture(id); j >= 0; j = c.NextSubpicture(j, id)) {
        int flags = ReadByteAt(out, static_cast<std::int64_t>(c.m_nFirstSector) + j, kPesFlags);
        if (flags >= 0 && (flags & kPesPtsFlag) != 0) return j;
    }
    return -1;
}

bool LocateSequences(const CCell& c, std::FILE* out, int id, UnitSequences* u) {
    int j = FirstUnitStart(c, out, id);
    if (j < 0) return false;
    SectorBuffer buf;
    if (ReadSectorAt(out, static_cast<std::int64_t>(c.m_nFirstSector) + j, buf.data()) !=
        kSectorSize)
        return false;
    std::size_t h = kSpuDataBase + ReadU8(buf, kPesHeaderLength);
    u->table = ReadBe16(buf, h + kSpuDcsqTable);
    long d = static_cast<long>(h) + u->table;
    long e = static_cast<long>(h) + ReadBe16(buf, h + kSpuSize);
    // Each step lowers D by at least 2048 - 24 - 255, so this ends.
    while (d >= kPackEnd) {
        j = c.NextSubpicture(j, id);
        int length = j < 0 ? -1
                           : ReadByteAt(out, static_cast<std::int64_t>(c.m_nFirstSector) + j,
                                        kPesHeaderLength);
        if (length < 0) {
            LogPair(ErrorSink, "Some data seems to be missing from subpic stream 0x%x\n",
                    "Il manque des données dans le flux de subpic 0x%x\n", id);
            return false;
        }
        long start = static_cast<long>(kSpuDataBase) + length;
        d += start - kPackEnd;
        e += start - kPackEnd;
    }
    u->entry = j;
    u->sequences = d;
    u->unitEnd = e;
    return true;
}

// Position of the second sequence's next-sequence field (which points to the
// sequence itself, value n), or -1.
long FindSecondSequenceLink(const UnitWindow& w, const UnitSequences& u, int n) {
    long searchFrom = u.sequences + static_cast<long>(kDcsqCommands);
    // The second sequence begins at unit offset n, so its field lies at n + 2.
    // Looking there first keeps a pair of bytes inside the first sequence's own
    // commands (an area or colour parameter equal to n) from being taken for it.
    long expected = u.sequences - u.table + n + static_cast<long>(kDcsqNext);
    if (expected >= searchFrom && w.Get16(expected) == n) return expected;
    for (long p = searchFrom; w.Holds(p + 1); ++p)
        if (w.Get16(p) == n) return p;
    return -1;
}

// Makes the unit's second sequence start at once; true when bytes changed.
bool StopTimedSequence(UnitWindow& w, const UnitSequences& u, int id) {
    int n = w.Get16(u.sequences + static_cast<long>(kDcsqNext));
    if (n < 0 || n == u.table) return false;  // header not held, or a single sequence
    long m = FindSecondSequenceLink(w, u, n);
    if (m < 0) return false;
    // Start time before the field and command after it must all be held;
    // otherwise the unit stays as it is.
    long startTime = m - static_cast<long>(kDcsqNext - kDcsqStartTime);
    long command = m + static_cast<long>(kDcsqCommands - kDcsqNext);
    int code = w.Get(command);
    if (code < 0 || !w.Holds(startTime) || !w.Holds(startTime + 1)) return false;
    w.Put(startTime, 0);
    w.Put(startTime + 1, 0);
    if (code == kSpuCmdStopDisplay) {
        LogPair(InfoSink, "Fixing subpic timed stop command. Stream 0x%x\n",
                "Enlèvement de la commande de stop avec délai. Flux 0x%x\n", id);
        w.Put(command, kSpuCmdEnd);
    } else if (code != kSpuCmdEnd) {
        LogPair(InfoSink, "Something is strange, found a timed command that isn't a stop...\n",
                "Etrange: une commande avec delai a été trouvée, mais ca n'est pas un stop!...\n");
    }
    return true;
}

void FixFirstUnit(CCell& c, std::FILE* out, int id) {
    UnitSequences u;
    if (!LocateSequences(c, out, id, &u)) return;
    std::int64_t firstSector = static_cast<std::int64_t>(c.m_nFirstSector) + u.entry;
    if (ReadSectorAt(out, firstSector, c.m_Buffer) != kSectorSize) return;
    SectorBuffer second{};
    std::int64_t secondSector = -1;
    if (u.unitEnd > kPackEnd) {
        int j2 = c.NextSubpicture(u.entry, id);
        if (j2 < 0) return;
        secondSector = static_cast<std::int64_t>(c.m_nFirstSector) + j2;
        if (ReadSectorAt(out, secondSector, second.data()) != kSectorSize) return;
    }
    UnitWindow w(c.m_Buffer, secondSector >= 0 ? MutableByteSpan(second) : MutableByteSpan(),
                 u.unitEnd);
    if (!StopTimedSequence(w, u, id)) return;
    if (fseeko(out, static_cast<off_t>(firstSector) * static_cast<off_t>(kSectorSize), SEEK_SET) ==
        0)
        std::fwrite(c.m_Buffer, 1, kSectorSize, out);
    if (secondSector >= 0 &&
        fseeko(out, static_cast<off_t>(secondSector) * static_cast<off_t>(kSectorSize), SEEK_SET) ==
            0)
        std::fwrite(second.data(), 1, kSectorSize, out);
}

}  // namespace

void CCell::FixSubPicStops(std::FILE* out) {
    for (int id = 0x20; id < 0x20 + kSubpictureStreams; ++id)
        FixFirstUnit(*this, out, id);
}
