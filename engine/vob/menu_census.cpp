#include "vob/menu_census.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "format/layout.h"
#include "format/sector.h"
#include "vob/vob_io.h"

namespace {

constexpr std::size_t kPesHeaderFixed = 6;  // start code and PES_packet_length
constexpr std::size_t kSpuSizeField = 2;    // SPDSZ
constexpr int kSubpictureStreamCount = 32;
constexpr std::uint8_t kSubpictureIdFirst = 0x20;
// Display control sequence commands and the bytes of parameters after each.
constexpr std::uint8_t kSpuCmdForcedStart = 0x00;
constexpr std::uint8_t kSpuCmdStart = 0x01;
constexpr std::uint8_t kSpuCmdColour = 0x03;
constexpr std::uint8_t kSpuCmdContrast = 0x04;
constexpr std::uint8_t kSpuCmdArea = 0x05;
constexpr std::uint8_t kSpuCmdPixelAddresses = 0x06;
constexpr std::uint8_t kSpuCmdChangeColours = 0x07;
// No real unit chains more sequences than this; a chain that does is read no further.
constexpr int kMaxSequences = 64;

// The end of the PES packet at kFirstPacket, inside the sector.
std::size_t PacketEnd(ByteSpan sector) {
    std::size_t end = kFirstPacket + kPesHeaderFixed + ReadBe16(sector, kPesLength);
    return end < sector.size() ? end : sector.size();
}

// Picture start codes and sequence end codes of a video elementary stream fed
// in pieces (the payloads of its packs), codes cut by a piece's end included.
class VideoScan {
public:
    explicit VideoScan(CensusCell* cell) : cell_(cell) {}

    void Feed(ByteSpan d) {
        std::size_t i = 0;
        const std::size_t n = d.size();
        while (i < n) {
            std::uint8_t b = d[i++];
            if (afterPrefix_) {
                // The code's own byte starts no prefix.
                afterPrefix_ = false;
                zeros_ = 0;
                OnCode(b);
                continue;
            }
            if (typeIn_ > 0 && --typeIn_ == 0) {
                int type = b >> kCodingTypeShift & kCodingTypeMask;
                ++cell_->pictures[type <= 3 ? type : 0];
            }
            if (b == 0) {
                if (zeros_ < 2) ++zeros_;
                continue;
            }
            afterPrefix_ = b == 1 && zeros_ >= 2;
            zeros_ = 0;
            // Every start code begins with a zero byte: nothing before the
            // next one can start one.
            if (!afterPrefix_ && typeIn_ <= 0) {
                const void* zero = std::memchr(d.data() + i, 0, n - i);
                i = zero == nullptr ? n
                                    : static_cast<std::size_t>(
                                          static_cast<const std::uint8_t*>(zero) - d.data());
            }
        }
    }

private:
    // The picture coding type lies in the second byte after the code.
    static constexpr int kTypeByte = 2;
    static constexpr int kCodingTypeShift = 3;
    static constexpr int kCodingTypeMask = 7;

    void OnCode(std::uint8_t code) {
        if (code == kCodePicture) {
            typeIn_ = kTypeByte;
            cell_->endedBySequenceEnd = false;
        } else if (code == kCodeSequenceEnd) {
            cell_->endedBySequenceEnd = true;
        }
    }

    CensusCell* cell_;
    int zeros_ = 0;
    bool afterPrefix_ = false;
    int typeIn_ = 0;
};

// The subpicture units of each stream of a cell, put together from their
// packs: a pack whose PES header carries a PTS starts a unit.
class SubpictureUnits {
public:
    explicit SubpictureUnits(CensusCell* cell) : cell_(cell) {}

    void Feed(ByteSpan sector, std::uint8_t substream) {
        int stream = (substream - kSubpictureIdFirst) & (kSubpictureStreamCount - 1);
        std::vector<std::uint8_t>& unit = units_[static_cast<std::size_t>(stream)];
        if ((ReadU8(sector, kPesFlags) & kPesPtsFlag) != 0) {
            unit.clear();
            open_[static_cast<std::size_t>(stream)] = true;
        }
        if (!open_[static_cast<std::size_t>(stream)]) return;
        std::size_t from = PayloadStart(sector) + 1;  // after the substream ID
        std::size_t end = PacketEnd(sector);
        if (from < end)
            unit.insert(unit.end(), sector.begin() + static_cast<std::ptrdiff_t>(from),
                        sector.begin() + static_cast<std::ptrdiff_t>(end));
        if (unit.size() < kSpuSizeField) return;
        std::size_t size = ReadBe16(unit, kSpuSize);
        if (unit.size() < size) return;
        if (HasTimedStop(ByteSpan(unit).first(size))) cell_->timedSubpictureStop = true;
        open_[static_cast<std::size_t>(stream)] = false;
        unit.clear();
    }

private:
    CensusCell* cell_;
    std::array<std::vector<std::uint8_t>, kSubpictureStreamCount> units_;
    std::array<bool, kSubpictureStreamCount> open_{};
};

NavPackFacts ReadNavPack(ByteSpan sector, std::int64_t at) {
    NavPackFacts nav;
    nav.sector = at;
    nav.vobId = ReadBe16(sector, kDsiVobuVobIdn);
    nav.cellId = ReadU8(sector, kDsiVobuCIdn);
    nav.pciLbn = ReadBe32(sector, kPciNvPckLbn);
    nav.dsiLbn = ReadBe32(sector, kDsiNvPckLbn);
    nav.vobuEa = ReadBe32(sector, kDsiVobuEa);
    nav.fwdiNext = ReadBe32(sector, kDsiFwdiNext);
    nav.buttons = ReadU8(sector, kBtnNs);
    return nav;
}

// The optional fields of an MPEG-2 PES header, by flag of its second flags
// byte: PTS, DTS, ESCR, ES rate, DSM trick mode, additional copy info, CRC.
constexpr std::array<std::pair<std::uint8_t, std::size_t>, 7> kPesFields = {
    {{0x80, 5}, {0x40, 5}, {0x20, 6}, {0x10, 3}, {0x08, 1}, {0x04, 1}, {0x02, 2}}};
constexpr std::uint8_t kPesExtensionFlag = 0x01;
constexpr std::uint8_t kStuffingByte = 0xFF;
constexpr int kBadPacketsKept = 3;

// A video or private stream 1 packet that fits its pack, and whose header
// holds its fields and stuffing only. A header with an extension (of its own
// variable length) is taken as it is.
bool SoundPacket(ByteSpan sector) {
    std::size_t end = kFirstPacket + kPesHeaderFixed + ReadBe16(sector, kPesLength);
    std::size_t data = PayloadStart(sector);
    if (end > sector.size() || data > end) return false;
    std::uint8_t flags = ReadU8(sector, kPesFlags);
    if ((flags & kPesExtensionFlag) != 0) return true;
    std::size_t fields = kPesHeaderData;
    for (const auto& [flag, size] : kPesFields)
        if ((flags & flag) != 0) fields += size;
    if (fields > data) return false;
    for (std::size_t k = fields; k < data; ++k)
        if (sector[k] != kStuffingByte) return false;
    return true;
}

// The cell being read: its record and the scanners of its streams.
struct OpenCell {
    CensusCell cell;
    VideoScan video{&cell};
    SubpictureUnits subpictures{&cell};
};

}  // namespace

bool HasTimedStop(ByteSpan unit) {
    if (unit.size() < kSpuDcsqTable + 2) return false;
    std::size_t at = ReadBe16(unit, kSpuDcsqTable);
    for (int n = 0; n < kMaxSequences && Fits(unit.size(), at, kDcsqCommands); ++n) {
        std::uint16_t delay = ReadBe16(unit, at + kDcsqStartTime);
        std::size_t next = ReadBe16(unit, at + kDcsqNext);
        for (std::size_t c = at + kDcsqCommands; c < unit.size();) {
            std::uint8_t command = unit[c++];
            if (command == kSpuCmdEnd) break;
            if (command == kSpuCmdStopDisplay && delay > 0) return true;
            if (command == kSpuCmdForcedStart || command == kSpuCmdStart ||
                command == kSpuCmdStopDisplay)
                continue;
            if (command == kSpuCmdColour || command == kSpuCmdContrast) {
                c += 2;
            } else if (command == kSpuCmdArea) {
                c += 6;
            } else if (command == kSpuCmdPixelAddresses) {
                c += 4;
            } else if (command == kSpuCmdChangeColours && Fits(unit.size(), c, 2)) {
                std::size_t size = ReadBe16(unit, c);
                if (size < 2) break;
                c += size;
            } else {
                break;  // a command of no known length ends what can be read
            }
        }
        // The last sequence points to itself; one that points back would loop.
        if (next <= at) break;
        at = next;
    }
    return false;
}

Status CensusMenuVob(std::FILE* file, MenuCensus* census) {
    *census = MenuCensus();
    std::rewind(file);
    VobReader reader(file);
    std::unique_ptr<OpenCell> open;
    auto close = [&](std::int64_t end) {
        if (open == nullptr) return;
        open->cell.last = end - 1;
        census->cells.push_back(open->cell);
        open.reset();
    };
    for (;;) {
        ByteSpan sector;
        Status got = reader.Current(&sector);
        if (got == Status::kEnd) break;
        if (got != Status::kOk) return got;
        std::int64_t at = reader.Position();
        std::uint8_t substream = 0;
        SectorKind kind = Classify(sector, &substream);
        bool packet = kind == kKindVideo || kind == kKindAudio || kind == kKindSubpicture;
        if (packet && !SoundPacket(sector)) {
            if (census->badPacketCount++ < kBadPacketsKept) census->badPackets.push_back(at);
            reader.Advance();
            continue;
        }
        if (kind == kKindNav) {
            NavPackFacts nav = ReadNavPack(sector, at);
            if (open == nullptr || nav.vobId != open->cell.vobId ||
                nav.cellId != open->cell.cellId) {
                close(at);
                open = std::make_unique<OpenCell>();
                open->cell.vobId = nav.vobId;
                open->cell.cellId = nav.cellId;
                open->cell.first = at;
                open->cell.firstNav = static_cast<int>(census->navs.size());
            }
            ++open->cell.navCount;
            census->navs.push_back(nav);
        } else if (open == nullptr) {
            ++census->leadingSectors;
        } else if (kind == kKindVideo) {
            std::size_t from = PayloadStart(sector);
            std::size_t end = PacketEnd(sector);
            if (from < end) open->video.Feed(sector.subspan(from, end - from));
        } else if (kind == kKindSubpicture) {
            open->subpictures.Feed(sector, substream);
        }
        reader.Advance();
    }
    census->sectors = reader.Position();
    close(census->sectors);
    return Status::kOk;
}
