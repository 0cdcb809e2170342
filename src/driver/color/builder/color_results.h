// Result codes of the colour module beyond the shared ones of
// driver/foundation/results.h.  Their meaning is the colour module's own,
// and two functions may give one number different meanings: each name says
// which.
#pragma once

#include "driver/foundation/results.h"

namespace inkdrv {

enum ColorResult : int {
    // The rebuild: adjusting a row of grid nodes failed.
    kColorLineFailed = 1,
    // A null argument, an unusable channel order, or a device record whose
    // word 0 is not 0 or whose adjustments leave -50..50.
    kColorBadArgument = 513,
    // A node list that is not 2..64 rising positions from 0 to 255.
    kColorBadNodeList = 514,
    // Image adjustment: a sharpening mode above 3 or a gamma outside 100..300.
    kColorBadSetting = 514,
    // A pixel layout the function does not know.
    kColorBadLayout = 515,
    // sharpen_line: a layout other than 1, 2, 3, and a sharpening mode above 3.
    kSharpenBadLayout = 517,
    kSharpenBadMode = 518,
    // The line pre-filters: a null source, a null destination, no pixels.
    kPrefilterNullSource = 513,
    kPrefilterNullDestination = 514,
    kPrefilterNoPixels = 515,
};

}  // namespace inkdrv
