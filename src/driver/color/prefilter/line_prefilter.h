// Line pre-filters: the last touch a line of the host's image gets before it
// is halftoned.  A pre-filter optionally corrects reddish tones (correction
// modes 1 and 2) and converts the pixel layout of the host's rows into the
// layout the colour tables expect (byte swap, rotation, grey from RGB, grey
// from the fourth byte).  The band processor makes one per page with
// CreatePreFilter and runs every line through Filter.
//
// Pixel layouts (source formats and colour kinds): 0 grey, one byte; 1 R, G, B;
// 2 B, G, R; 3 four bytes with R, G, B in bytes 1 to 3; 7 four bytes with
// R, G, B in bytes 0 to 2; 4 four bytes.
//
// The reddish-tone correction reads a line as R, G, B triples, so it only runs
// where the line holds exactly that: rows of source format 1, and the rows of
// format 2 once they are swapped.  BGR and four-byte lines are never
// corrected, whatever mode the filter was made with.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/color/builder/color_results.h"

namespace inkdrv {

enum class PreFilterKind {
    kLine,        // the correction alone
    kSwap,        // B, G, R -> R, G, B
    kGray,        // four bytes -> one grey byte, 255 after the last
    kRotate,      // (a, b, c, d) -> (d, a, b, c)
    kFourthByte,  // four bytes -> byte 3, 0 after the last
};

class LinePreFilter {
public:
    // mode: 1 and 2 choose the reddish-tone correction, anything else none.
    // rgb_triples: whether the lines this filter sees (after its own
    // conversion) are R, G, B triples, the only data the correction touches.
    explicit LinePreFilter(int32_t mode, bool rgb_triples = true)
        : mode_(mode), rgb_triples_(rgb_triples) {}
    virtual ~LinePreFilter() = default;

    LinePreFilter(const LinePreFilter&) = delete;
    LinePreFilter& operator=(const LinePreFilter&) = delete;

    // Filters a line of n pixels in place.  The packing filters write one byte
    // beyond their n output bytes, which lies inside the line for n >= 1 (and
    // is byte 0 for n = 0).
    virtual void Filter(uint8_t* line, uint32_t n);

    virtual PreFilterKind Kind() const { return PreFilterKind::kLine; }
    // Whether Filter can change a line's bytes.  A filter that cannot is
    // skipped, and the host's rows are handed on as they are.
    virtual bool ChangesLine() const { return Corrects(); }
    // Bytes a filtered line holds per pixel, or 0 when the filter keeps the
    // pixel size of its input.
    virtual int OutputBytesPerPixel() const { return 0; }

    int32_t GetMode() const { return mode_; }
    bool Corrects() const { return rgb_triples_ && (mode_ == 1 || mode_ == 2); }

protected:
    // The correction of the filter's mode over n R, G, B triples.
    void Correct(uint8_t* line, uint32_t n) const;

private:
    int32_t mode_;
    bool rgb_triples_;
};

class SwapPreFilter : public LinePreFilter {
public:
    explicit SwapPreFilter(int32_t mode) : LinePreFilter(mode, true) {}
    void Filter(uint8_t* line, uint32_t n) override;
    PreFilterKind Kind() const override { return PreFilterKind::kSwap; }
    bool ChangesLine() const override { return true; }
};

class GrayPreFilter : public LinePreFilter {
public:
    explicit GrayPreFilter(int32_t mode) : LinePreFilter(mode, false) {}
    void Filter(uint8_t* line, uint32_t n) override;
    PreFilterKind Kind() const override { return PreFilterKind::kGray; }
    bool ChangesLine() const override { return true; }
    int OutputBytesPerPixel() const override { return 1; }
};

class RotatePreFilter : public LinePreFilter {
public:
    explicit RotatePreFilter(int32_t mode) : LinePreFilter(mode, false) {}
    void Filter(uint8_t* line, uint32_t n) override;
    PreFilterKind Kind() const override { return PreFilterKind::kRotate; }
    bool ChangesLine() const override { return true; }
};

class FourthBytePreFilter : public LinePreFilter {
public:
    explicit FourthBytePreFilter(int32_t mode) : LinePreFilter(mode, false) {}
    void Filter(uint8_t* line, uint32_t n) override;
    PreFilterKind Kind() const override { return PreFilterKind::kFourthByte; }
    bool ChangesLine() const override { return true; }
    int OutputBytesPerPixel() const override { return 1; }
};

// The pre-filter for a page: source format of the host's rows, the band
// processor's colour kind, correction mode and grey widening flag.  Grey
// widening turns the correction off.  Throws std::bad_alloc only.
std::unique_ptr<LinePreFilter> CreatePreFilter(int32_t source_format, int32_t color_kind,
                                               int32_t correction_mode, int32_t grey_widening);

// Reddish-tone corrections of n R, G, B pixels from src into dst (which may
// be the same line).  0, or kPrefilterNullSource, kPrefilterNullDestination,
// kPrefilterNoPixels for n = 0; on a refusal nothing is written.
int red_tone_correct_1(const uint8_t* src, uint8_t* dst, uint32_t n);
int red_tone_correct_2(const uint8_t* src, uint8_t* dst, uint32_t n);

// Saturation of a triple in 1/256: 0 for equal extremes, else
// (max - min) x 256 / s with s = max + min up to 255, else 510 - max - min.
int rgb_saturation(int r, int g, int b);

// The correction curves (256 bytes each): set 1 or 2, channel 0 R, 1 G, 2 B.
const uint8_t* red_tone_curve(int set, int channel);

}  // namespace inkdrv
