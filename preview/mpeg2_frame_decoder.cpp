// The preview's decoder on libmpeg2: a sequence header, then the elementary
// stream from the I picture's start code on, until libmpeg2 has decoded that
// picture; its Y'CbCr planes are turned into RGB here.
#include <algorithm>
#include <cstring>

#include "format/layout.h"
#include "frame_decoder.h"

extern "C" {
#include <mpeg2dec/mpeg2.h>
}

namespace {

// A sequence header with its quantiser matrices and extensions is well under
// this; more than that is not a sequence header.
constexpr std::size_t kMaxSequenceBytes = 512;
constexpr std::size_t kSequenceAspectByte = 7;
// An I-frame of a DVD is far smaller: 4 MB of stream without the end of the
// picture means broken data.
constexpr int kMaxPacksPerPicture = 2048;
constexpr std::uint8_t kCodeExtension = 0xB5;
constexpr std::uint8_t kCodeUserData = 0xB2;

struct DecoderCloser {
    void operator()(mpeg2dec_t* d) const { mpeg2_close(d); }
};

// The sequence header at `at` with the extensions and user data that follow it,
// cut before the next other start code.
std::vector<std::uint8_t> SequenceHeaderAt(const VobIndex& index, EsPosition at) {
    std::vector<std::uint8_t> bytes = index.ReadEs(at, kMaxSequenceBytes);
    for (std::size_t p = 4; p + 4 <= bytes.size(); ++p) {
        if (bytes[p] != 0 || bytes[p + 1] != 0 || bytes[p + 2] != 1) continue;
        std::uint8_t code = bytes[p + 3];
        if (code == kCodeExtension || code == kCodeUserData) continue;
        bytes.resize(p);
        return bytes;
    }
    return {};
}

std::uint8_t Clamp(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// ITU-R BT.601 studio range to full-range RGB, in 16.16 fixed point.
void ConvertToRgb(const mpeg2_sequence_t& seq, const mpeg2_fbuf_t& fbuf, PreviewPicture& out) {
    const int width = static_cast<int>(seq.picture_width);
    const int height = static_cast<int>(seq.picture_height);
    const int stride = static_cast<int>(seq.width);
    const int chromaStride = static_cast<int>(seq.chroma_width);
    const int xShift = seq.chroma_width < seq.width ? 1 : 0;
    const int yShift = seq.chroma_height < seq.height ? 1 : 0;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* lumaRow = fbuf.buf[0] + static_cast<std::ptrdiff_t>(y) * stride;
        const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(y >> yShift) * chromaStride;
        const std::uint8_t* cbRow = fbuf.buf[1] + c;
        const std::uint8_t* crRow = fbuf.buf[2] + c;
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int l = 76309 * (lumaRow[x] - 16);
            const int cb = cbRow[x >> xShift] - 128;
            const int cr = crRow[x >> xShift] - 128;
            const std::uint8_t r = Clamp((l + 104597 * cr + 32768) >> 16);
            const std::uint8_t g = Clamp((l - 25675 * cb - 53279 * cr + 32768) >> 16);
            const std::uint8_t b = Clamp((l + 132201 * cb + 32768) >> 16);
            dst[x] = 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
        }
    }
}

class Mpeg2FrameDecoder final : public FrameDecoder {
public:
    bool Decode(const VobIndex& index, int k, PreviewPicture& out) override {
        out = PreviewPicture{};
        if (k < 0 || k >= index.IFrameCount()) return false;
        const IndexedIFrame& frame = index.IFrame(k);
        out.sector = frame.sector;
        out.buttons = index.ButtonsAt(frame.navSector);
        std::vector<std::uint8_t> sequence = SequenceHeaderAt(index, frame.sequence);
        if (sequence.empty()) return false;
        out.aspect = SequenceAspect(sequence);
        std::unique_ptr<mpeg2dec_t, DecoderCloser> decoder(mpeg2_init());
        if (!decoder) return false;
        return Run(decoder.get(), index, frame, sequence, out);
    }

private:
    static bool Run(mpeg2dec_t* decoder, const VobIndex& index, const IndexedIFrame& frame,
                    std::vector<std::uint8_t>& sequence, PreviewPicture& out) {
        const mpeg2_info_t* info = mpeg2_info(decoder);
        std::uint8_t flush[] = {0, 0, 1, kCodeSequenceEnd};
        std::vector<std::uint8_t> chunk;
        int pack = frame.picture.pack;
        int offset = frame.picture.offset;
        bool sequenceFed = false, flushed = false;
        int packsFed = 0;
        for (;;) {
            const mpeg2_state_t state = mpeg2_parse(decoder);
            switch (state) {
                case STATE_BUFFER:
                    if (!sequenceFed) {
                        mpeg2_buffer(decoder, sequence.data(), sequence.data() + sequence.size());
                        sequenceFed = true;
                    } else if (pack < index.VideoPackCount() && packsFed < kMaxPacksPerPicture) {
                        chunk = index.PackPayload(pack++, offset);
                        offset = 0;
                        ++packsFed;
                        mpeg2_buffer(decoder, chunk.data(), chunk.data() + chunk.size());
                    } else if (!flushed) {
                        mpeg2_buffer(decoder, flush, flush + sizeof flush);
                        flushed = true;
                    } else {
                        return false;
                    }
                    break;
                case STATE_INVALID:
                case STATE_INVALID_END:
                    ++out.decodeErrors;
                    break;
                case STATE_SLICE:
                case STATE_END: {
                    const mpeg2_picture_t* picture = info->current_picture;
                    if (picture == nullptr || info->current_fbuf == nullptr ||
                        info->sequence == nullptr)
                        break;
                    // The first picture after the sequence header is the I
                    // picture this starts at; anything else means the index and
                    // the stream disagree.
                    if ((picture->flags & PIC_MASK_CODING_TYPE) != PIC_FLAG_CODING_TYPE_I)
                        return false;
                    ConvertToRgb(*info->sequence, *info->current_fbuf, out);
                    return true;
                }
                default:
                    break;
            }
        }
    }
};

}  // namespace

int SequenceAspect(const std::vector<std::uint8_t>& sequenceHeader) {
    if (sequenceHeader.size() <= kSequenceAspectByte) return kAspectSquare;
    return sequenceHeader[kSequenceAspectByte] >> 4;
}

std::unique_ptr<FrameDecoder> CreateMpeg2FrameDecoder() {
    return std::make_unique<Mpeg2FrameDecoder>();
}
