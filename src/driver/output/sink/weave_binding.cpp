// The real weave engine behind BandWriter.  Kept apart from the writer so
// that the writer can be linked and tested against an engine of the test's own.
#include "driver/output/sink/band_sink.h"

namespace inkdrv {

const WeaveEngineApi& DefaultWeaveEngine() {
    static const WeaveEngineApi engine = {&QV_Open2, &QV_PutLines, &QV_Close, &weave_open_kept};
    return engine;
}

}  // namespace inkdrv
