// Results of the six exported functions (see include/libinkdrv.h).
#pragma once

namespace inkdrv {

enum InterfaceResult : int {
    kResultOk = 0,
    kResultNoMemory = 1,     // the handle or the job could not be allocated
    kResultUnknownWord = 2,  // an unknown keyword, no matching mode row, a halftone the row refuses
    kResultWrongState = 3,   // a call in the wrong state
    kResultFailed = 4,       // any other failure
};

}  // namespace inkdrv
