// The page analyser: takes one scanned page held in memory as an RGB raster
// and reports what it holds: its page kind (text, photos, pictures, or text
// with pictures), the photo areas of a photo page as rotated rectangles with
// a colour flag each, and for any other page one rectangle that boxes the
// page content, rotated by the page skew on text pages.
//
// Usage: construct one object per page with the page's parameters and edge
// margins; optionally call the setters; call Analyze once; then, when the
// result's kind is kPagePhotos, read areas 1..count with GetArea and their
// colour flags with GetAreaColor (result.count = index); otherwise GetArea(0)
// gives the page record and GetAreaColor with count 0 its colour flag.
//
// The class is delivered as three relocatable objects linked together:
// pagescout (construction, setters, getters, pixel readers), zonesort (the
// analysis chain, binarisation, labelling and classification) and tiltfind
// (rotated rectangles and page skew).  It throws nothing, prints nothing,
// starts no thread and keeps no global state: separate objects may analyse
// separate pages on separate threads.
//
// Memory: the working maps cost 10 bytes per pixel (label map and
// foreground-or-edge map 4 bytes each, grey image and saturation levels 1
// byte each) plus 1 byte per pixel for the labelling's equivalence table
// while it runs; an A4 page at 600 dpi (34.8 M pixels) needs about 385 MB,
// at 300 dpi about 96 MB.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define PAGE_ANALYZER_API __attribute__((visibility("default")))
#else
#define PAGE_ANALYZER_API
#endif

namespace inkdrv {

// Byte layout of one pixel of the raster.
enum PixelLayout : int16_t {
    kLayoutRGB = 0,   // 3 bytes R, G, B (also every code other than 1 and 2)
    kLayoutBGR = 1,   // 3 bytes B, G, R
    kLayoutXRGB = 2,  // 4 bytes: unused, R, G, B
};

enum PageKind : int16_t {
    kPageTextWithPictures = 0,
    kPagePhotos = 1,
    kPagePictures = 2,  // pictures or graphics with little or no text
    kPageText = 3,
};

enum RegionKind : int16_t {
    kRegionPhoto = 1,
    kRegionPicture = 2,
    kRegionText = 4,     // a text-like object
    kRegionSparse = 5,
    kRegionRule = 6,     // a long thin line
    kRegionIgnored = 7,  // ignored or erased
};

// Status codes of Analyze and of the analysis steps.
enum AnalyzerStatus : int16_t {
    kAnalyzeOk = 0,
    kAnalyzeNoRecord = 1,     // GetArea / GetAreaColor: no such area record
    kAnalyzeNoMemory = 2,
    kAnalyzeNothingFound = 3,
    kAnalyzeBadInput = 4,     // null result or parameters, bad raster description
};

// The caller's parameter record, copied whole by the constructor.
struct AnalyzerParams {
    double sparseDensityLimit;  // regions less dense than this are sparse
    double correlationLimit;    // agreement limit of channel and grey histograms
    double photoDensityLimit;   // a grey region is a photo only above this density
    double smallObjectMm;       // objects smaller than this both ways are erased
    const uint8_t* image;       // row 0, column 0 of the raster; read only
    int32_t width;              // pixels per row
    int32_t height;             // rows
    int32_t bytesPerRow;
    int32_t dpi;
    int32_t minAreaWidthMm;     // smallest sparse, picture or photo region
    int32_t minAreaHeightMm;
    int32_t photoPercentLimit;  // photo share above which the page is a photo page
    int32_t edgeThreshold;      // edge strength above which a light pixel is an edge
    int32_t maxEdgeTrim;        // widest band of edge pixels trimmed from a photo side
    int16_t pixelLayout;        // a PixelLayout code
};

// One margin strip along a page edge.
struct MarginEntry {
    double mm;          // width of the strip in millimetres
    uint8_t threshold;  // binarisation threshold inside it, when lower
};

struct EdgeMargins {
    MarginEntry top;
    MarginEntry bottom;
    MarginEntry left;
    MarginEntry right;
};

struct AnalysisResult {
    int16_t count;  // photo areas of a photo page; the area to test for GetAreaColor
    int16_t kind;   // PageKind
    int16_t color;  // 1 when the tested area holds colour
};

// Rows top..bottom and columns left..right, both ends included.
struct PixelRect {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
};

// One rotated rectangle.  A point (u, v), 0 <= u < rotWidth, 0 <= v <
// rotHeight, lies on the page at column left + cornerX + u cos(angle) -
// v sin(angle) and row top + cornerY + u sin(angle) + v cos(angle).
struct AreaRecord {
    int32_t id;         // label of the region it boxes; 0 for the page record
    int32_t top;        // axis-aligned box around the rectangle, clipped to the page
    int32_t left;
    int32_t width;
    int32_t height;
    int32_t rotWidth;   // sides of the rotated rectangle
    int32_t rotHeight;
    int32_t cornerX;    // origin corner relative to (left, top)
    int32_t cornerY;
    double angle;       // radians
};

// One labelled region; entry L - 2 describes label L.
struct RegionRecord {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
    int32_t width;   // set by the region classification
    int32_t height;
    int32_t pixels;  // 0 for an absorbed or erased region
};

class PAGE_ANALYZER_API PageAnalyzer {
public:
    // Largest raster accepted: each side at most kMaxSide pixels, at most
    // kMaxPixels pixels in all, rows at most 4 x kMaxSide bytes apart.
    static constexpr int32_t kMaxSide = 65535;
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    // params may not be null for a usable object (Analyze then answers
    // kAnalyzeBadInput).  The raster is not copied: it must stay readable
    // until Analyze returns.
    PageAnalyzer(const AnalyzerParams* params, EdgeMargins margins);
    ~PageAnalyzer();
    PageAnalyzer(const PageAnalyzer&) = delete;
    PageAnalyzer& operator=(const PageAnalyzer&) = delete;

    // Runs the analysis: 0 success, 2 memory exhausted, 3 nothing found, 4
    // bad input (null result, no parameters, null image, a side of 0 or
    // beyond the limits, bytes per row too small for a row or
    // beyond the limit, dpi not above 0,
    // a raster larger than the size declared with SetImageSize).  A second
    // call starts again from the state the setters left.
    int16_t Analyze(AnalysisResult* result);

    // Copies every field but id of area record index; 1 when there is no
    // such record (or before Analyze).
    int16_t GetArea(int16_t index, AreaRecord* out) const;
    // Sets result->color for area record result->count (0: every labelled
    // pixel of the page record's box); 1 when there is no such record.
    int16_t GetAreaColor(AnalysisResult* result);

    void SetThreshold(int16_t level);  // clamped to 0..255
    void SetColorThreshold(double value);
    void SetMinTextPercent(long percent);
    void SetMinTextPercentSparse(long percent);
    // Optional: the number of readable bytes at params->image.  When set (not
    // 0), Analyze refuses a raster whose rows reach beyond it.
    void SetImageSize(size_t bytes);

    static int32_t MmToPixels(double mm, long dpi);
    int32_t GetBytesPerPixel() const;
    // Channel bytes of the pixel starting offset bytes after the image; 0 for
    // an offset outside the raster.
    uint8_t GetRed(long offset) const;
    uint8_t GetGreen(long offset) const;
    uint8_t GetBlue(long offset) const;

    // Owned by the object, valid until it is destroyed; null before Analyze.
    const int32_t* GetLabelMap(long* size) const;
    const int16_t* GetAreaKinds(long* size) const;
    int32_t GetAreaCount(int16_t kind) const;
    int32_t IsUniformBackground() const;

protected:
    // The analysis steps.  They are reachable from a derived class so the
    // steps can be driven one by one; they are not the analyser's interface.
    uint16_t GetLuminance(ptrdiff_t offset) const;
    int16_t MakeGrayImage();
    int16_t CheckBackground();
    int16_t BinarizeFixed();
    int16_t BinarizeAdaptive();
    static int32_t BrightSplit(const int64_t* histogram);  // 256 levels; -1: no split
    bool TestEdge(int32_t row, int32_t col) const;
    bool IsEdgePixel(ptrdiff_t offset, int32_t bytesPerPixel) const;

    int16_t LabelRegions();
    void RelabelRegion(int32_t from, int32_t to);
    int32_t DropSmallRegion(int32_t label);
    void AbsorbAround(int32_t label);
    void AbsorbAroundRotated(AreaRecord area, int32_t label);

    int16_t ClassifyPage(int16_t* kind);
    int16_t PhotoAreaPass();
    static bool RectContains(PixelRect outer, PixelRect inner);

    int16_t BuildBlockGrid(PixelRect rect, int32_t label, int32_t cell);
    double MeasureRotatedGrid(double angle, double* w, double* h) const;
    double MeasureRotatedPixels(PixelRect rect, int32_t label, double angle, double* w,
                                double* h) const;
    int16_t FindAreaAngle(AreaRecord* record, PixelRect rect, int32_t label);
    void FillAreaRecord(AreaRecord* record, PixelRect rect, int32_t label, double angle);
    void ClipAreaRecord(AreaRecord* record) const;
    int16_t FitContentRect(PixelRect* rect) const;

    int16_t FindPageSkew(AreaRecord* record, PixelRect rect);
    int16_t EstimateSkewCoarse(double* angle, int16_t* axis);
    int16_t EstimateSkewFine(PixelRect rect, double* angle, int16_t* axis);

    int16_t MakeSaturationMap();
    int16_t ClassifyRegions();
    int16_t TestRegionColors(int32_t label, int16_t* agreement, int16_t* color);
    int16_t TestChroma(AreaRecord area, int16_t* color, int16_t mode) const;

    // Memory.  Every buffer goes through Allocate, which a derived class can
    // make fail after a number of successful calls (failAfter_ >= 0).
    void* Allocate(size_t count, size_t size);
    static void Release(void* p);
    void ReleaseAll();
    bool AppendAreaRecord();
    bool RasterIsValid() const;
    void ResetForAnalysis();

    // Pixel access without checks, for the analysis loops.
    ptrdiff_t PixelOffset(int32_t row, int32_t col) const {
        return ptrdiff_t(col) * bpp_ + ptrdiff_t(row) * params_.bytesPerRow;
    }
    size_t MapIndex(int32_t row, int32_t col) const {
        return size_t(row) * size_t(params_.width) + size_t(col);
    }
    // Writes the label map and the foreground-or-edge map from the grey
    // image with per-block thresholds (blockRows x blockCols, blocks bh x bw
    // pixels at steps sh, sw) lowered by the margin strips.
    int16_t WriteBinaryMaps(const int32_t* thresholds, int32_t blockRows, int32_t blockCols,
                            int32_t bh, int32_t sh, int32_t bw, int32_t sw);
    bool Belongs(int32_t value, int32_t label) const {
        return label == 0 ? value != 0 : value == label;
    }
    RegionRecord* Region(int32_t label) { return &regions_[label - 2]; }
    bool IsRegionLabel(int32_t label) const { return label >= 2 && label - 2 < regionCount_; }

    AnalyzerParams params_{};
    bool paramsValid_ = false;
    size_t imageBytes_ = 0;  // 0: not declared
    int32_t bpp_ = 3;
    int32_t offRed_ = 0, offGreen_ = 1, offBlue_ = 2;

    bool edgeTest_ = true;
    uint8_t* gray_ = nullptr;
    int32_t* labels_ = nullptr;
    int32_t* fgEdge_ = nullptr;    // during the photo pass: the first labelling's map
    uint8_t* saturation_ = nullptr;  // trunc(s x 255) of the saturation s, 0..255
    RegionRecord* regions_ = nullptr;
    int32_t regionCount_ = 0;
    int16_t* kinds_ = nullptr;
    AreaRecord* areas_ = nullptr;
    int32_t areaCount_ = 0;
    int32_t areaCapacity_ = 0;
    int32_t* grid_ = nullptr;
    int32_t gridWidth_ = 0;
    int32_t gridHeight_ = 0;

    int32_t countText_ = 0, countPhoto_ = 0, countPicture_ = 0, countSparse_ = 0;
    int64_t pixelsText_ = 0, pixelsPhoto_ = 0, pixelsPicture_ = 0, pixelsSparse_ = 0;
    int32_t uniformBackground_ = 0;
    int32_t photoPass_ = 0;
    int16_t threshold_ = 200;      // working threshold (the background check may lower it)
    int16_t userThreshold_ = 200;  // as the constructor or SetThreshold left it
    double chromaThreshold_ = 0.01;
    double marginWidth_[4] = {0, 0, 0, 0};  // top, bottom, left, right, in pixels
    uint8_t marginThreshold_[4] = {0, 0, 0, 0};
    int16_t smallSize_ = 0;
    int16_t minAreaWidth_ = 0;
    int16_t minAreaHeight_ = 0;
    int32_t minTextPercent_ = 5;
    int32_t minTextPercentSparse_ = 15;

    int64_t failAfter_ = -1;  // allocations left before Allocate fails; -1 never
};

}  // namespace inkdrv
