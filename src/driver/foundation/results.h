// Result codes of the procedural modules: the colour-table builder and its
// stages, the halftone selector and both halftone engines.  These are the
// codes every module gives the same meaning; a module whose further codes
// (513 and up) mean something of its own names them in its own enum beside
// its functions.
#pragma once

namespace inkdrv {

enum ResultCode : int {
    kResultOk = 0,
    kResultAllocFailed = 257,    // a memory block could not be allocated
    kResultLockFailed = 258,     // a memory block could not be locked
    kResultUnlockFailed = 259,   // a memory block could not be unlocked
    kResultFreeFailed = 260,     // a memory block could not be freed
    kResultUnsupported = 512,    // a parameter the module does not support
    kResultBadTable = 768,       // bad table data, or a step called out of turn
    kResultNotApplicable = 1024, // the step does not apply to this page
};

}  // namespace inkdrv
