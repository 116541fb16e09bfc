// The per-texel passes over lookup tables, as plain loops over the table.
#pragma once

#include <cstdint>

#include "engine/QTV_VarnockTransferEngine.h"

// One UV-blurring pass over rows [firstRow, endRow) of a width x height table:
// an occupied entry takes the mean UV of its clipped 3 x 3 window unless an
// entry of the window lies more than 4 texels (in the table's own size) away.
void QTV_FilterLookupRows(const QTV_LookupEntry* input, QTV_LookupEntry* output, int32_t width, int32_t height,
                          int32_t firstRow, int32_t endRow);

// Fills every empty entry (polygon -1) from the nearest entry that was occupied
// before the pass, within a window of +-32 texels; of equally near ones the
// first in row order (above, then left) wins. Rows [firstRow, endRow) are
// written; `source` is the table as it was before the pass (may equal
// `output` only when one thread runs the whole table).
void QTV_BleedLookupRows(const QTV_LookupEntry* source, QTV_LookupEntry* output, int32_t width, int32_t height,
                         int32_t firstRow, int32_t endRow);
