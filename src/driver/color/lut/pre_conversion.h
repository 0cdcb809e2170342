// Pre-conversion tables: RGB -> RGB lookup tables (cLUT, eCnv) and a 3 x 3
// matrix with gamma (csMat) that the rebuild applies to every grid node
// before the image adjustment.  The loaders and the release are stages of
// the builder (color_stages.h); these are the conversions themselves.
#pragma once

#include <cstdint>

#include "driver/color/builder/color_table.h"

namespace inkdrv {

// Converts count points in place through a pre-conversion table, the points
// laid out as the context's channel order says.  0; kColorBadArgument for
// null arguments or a bad channel order; kResultBadTable when the table holds
// no usable grid.
int apply_clut(const COLOR_TABLE_STRUCT_tag* ctx, uint8_t* points, uint32_t count, const CLUT_STRUCT_tag* clut);

// linear[i] = 255 (i / 255) ^ (gamma / 100), output[i] = 511 (i / 511) ^ (100 / g2),
// rounded.  0, or kResultBadTable (nothing written) when gamma or g2 is not
// positive.
int build_gamma_tables(int32_t linear[256], int32_t output[512], int32_t gamma, int32_t g2);

// The working matrix: the container's input matrix (1/16384; the identity
// when the container carries none) times the csMat matrix (1/4096), each
// row then brought to a sum of about 4096.
void multiply_matrix(const COLOR_TABLE_STRUCT_tag* ctx, int32_t out[9]);

// Converts count 4-byte points (R, G, B in bytes 1, 2, 3) in place through
// the linear table, the matrix and the output table.  0, or
// kColorBadArgument for null arguments.
int apply_matrix_gamma(const COLOR_TABLE_STRUCT_tag* ctx, uint8_t* points, const int32_t linear[256],
                       const int32_t output[512], const int32_t matrix[9], uint32_t count);

}  // namespace inkdrv
