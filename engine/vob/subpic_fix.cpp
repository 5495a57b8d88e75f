// Subpicture stop-command fix: in the first unit of every subpicture stream
// of a still cell, the second display control sequence is made to execute at
// once and a stop-display command at its head becomes the end-of-commands code,
// so that the buttons do not vanish after a delay.
#include <algorithm>
#include <array>
#include <vector>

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
int FirstUnitStart(const CCell& c, const SectorLookup& packs, int id) {
    for (int j = c.FirstSubpicture(id); j >= 0; j = c.NextSubpicture(j, id)) {
        const std::uint8_t* pack = packs(j);
        if (pack != nullptr && (pack[kPesFlags] & kPesPtsFlag) != 0) return j;
    }
    return -1;
}

bool LocateSequences(const CCell& c, const SectorLookup& packs, int id, UnitSequences* u) {
    int j = FirstUnitStart(c, packs, id);
    if (j < 0) return false;
    ByteSpan buf(packs(j), kSectorSize);
    std::size_t h = kSpuDataBase + ReadU8(buf, kPesHeaderLength);
    u->table = ReadBe16(buf, h + kSpuDcsqTable);
    long d = static_cast<long>(h) + u->table;
    long e = static_cast<long>(h) + ReadBe16(buf, h + kSpuSize);
    // Each step lowers D by at least 2048 - 24 - 255, so this ends.
    while (d >= kPackEnd) {
        j = c.NextSubpicture(j, id);
        const std::uint8_t* pack = j < 0 ? nullptr : packs(j);
        if (pack == nullptr) {
            LogPair(ErrorSink, "Some data seems to be missing from subpic stream 0x%x\n",
                    "Il manque des données dans le flux de subpic 0x%x\n", id);
            return false;
        }
        long start = static_cast<long>(kSpuDataBase) + pack[kPesHeaderLength];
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

void FixFirstUnit(const CCell& c, const SectorLookup& packs, int id) {
    UnitSequences u;
    if (!LocateSequences(c, packs, id, &u)) return;
    std::uint8_t* first = packs(u.entry);
    std::uint8_t* second = nullptr;
    if (u.unitEnd > kPackEnd) {
        int j2 = c.NextSubpicture(u.entry, id);
        second = j2 < 0 ? nullptr : packs(j2);
        if (second == nullptr) return;
    }
    // The unit is changed where it lies only when the fix applies whole.
    UnitWindow w(MutableByteSpan(first, kSectorSize),
                 second != nullptr ? MutableByteSpan(second, kSectorSize) : MutableByteSpan(),
                 u.unitEnd);
    StopTimedSequence(w, u, id);
}

}  // namespace

void CCell::FixSubPicStops(const SectorLookup& packs) {
    for (int id = kSubpictureFirst; id < kSubpictureFirst + kSubpictureStreams; ++id)
        FixFirstUnit(*this, packs, id);
}

bool CCell::FixSubPicStops(std::FILE* out) {
    // The cell's subpicture packs as written, fixed in memory and put back.
    std::vector<int> entries;
    for (int j = FirstSubpicture(0); j >= 0; j = NextSubpicture(j, 0))
        entries.push_back(j);
    std::vector<std::uint8_t> held(entries.size() * kSectorSize);
    std::vector<bool> read(entries.size(), false);
    for (std::size_t k = 0; k < entries.size(); ++k)
        read[k] = ReadSectorAt(out, static_cast<std::int64_t>(facts.firstSector) + entries[k],
                               held.data() + k * kSectorSize) == kSectorSize;
    FixSubPicStops([&](int entry) -> std::uint8_t* {
        auto at = std::lower_bound(entries.begin(), entries.end(), entry);
        if (at == entries.end() || *at != entry) return nullptr;
        std::size_t k = static_cast<std::size_t>(at - entries.begin());
        return read[k] ? held.data() + k * kSectorSize : nullptr;
    });
    bool written = true;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!read[k]) continue;
        off_t at =
            static_cast<off_t>(facts.firstSector + entries[k]) * static_cast<off_t>(kSectorSize);
        if (fseeko(out, at, SEEK_SET) != 0 ||
            std::fwrite(held.data() + k * kSectorSize, 1, kSectorSize, out) != kSectorSize)
            written = false;
    }
    if (std::fflush(out) != 0) written = false;
    if (!written)
        LogPair(ErrorSink, "Write failed, exiting\n", "Impossible d'écrire, annulation\n");
    return written;
}
