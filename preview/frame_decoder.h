// The decoder behind the preview: turns one indexed I-frame of a menu VOB into
// a picture. The preview holds it through this interface only, so that another
// decoder can take libmpeg2's place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vob_index.h"

struct PreviewPicture {
    int width = 0;  // pixels of the decoded picture
    int height = 0;
    int aspect = kAspectSquare;         // display aspect ratio code of the sequence header
    std::vector<std::uint32_t> pixels;  // 0xffRRGGBB, rows of `width` pixels
    int sector = -1;                    // the pack in which the I picture's header begins
    std::vector<HighlightButton> buttons;
    int decodeErrors = 0;  // decoder states that reported broken data

    bool HasPicture() const { return width > 0 && height > 0; }
};

class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Decodes I-frame `k` of `index` into `out` (sector and buttons included).
    // False when it cannot be decoded; `out` then holds no picture.
    virtual bool Decode(const VobIndex& index, int k, PreviewPicture& out) = 0;
};

// The libmpeg2 decoder.
std::unique_ptr<FrameDecoder> CreateMpeg2FrameDecoder();

// The display aspect code at byte 7 of a sequence header (from its start code).
int SequenceAspect(const std::vector<std::uint8_t>& sequenceHeader);
