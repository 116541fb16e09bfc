// The strand copier's action: the strands the press just selected go into
// the copy buffer that Strand Paste plants again.
#include "hair/QTV_HairPickers.h"
#include "hair/QTV_StrandCopyBuffer.h"

void QTV_HairStrandCopier::ApplyToPickedStrands() { QTV_StrandCopyBuffer::CopyStrand(*this); }
