// Image files written through the safe writer. The toolkit's image handlers
// pick the file type from the extension, so a picture is first saved to a
// scratch file beside the writer's temporary one that carries the target's
// extension; this takes it from there.
#pragma once

#include <cstdint>
#include <string>

class QTV_SafeFileWriter;

// The picture saved at `scratch` must read back as width x height (not every
// handler reports a short write); its bytes then become the temporary file's,
// which replaces the target. The scratch file is removed either way; false,
// the previous file kept, on any failure, and the writer's Error() says why.
bool QTV_CommitScratchImage(QTV_SafeFileWriter& writer, const std::string& scratch, int32_t width, int32_t height);

// Gives the write up once the toolkit failed to save the picture at
// `scratch` (`error` the errno it left, 0 when none): the scratch file is
// removed, and the writer's Error() says "a write failed" with the system's
// reason: the one the next write to the picture meets (a full disk, a
// file-size limit), else `error`.
void QTV_AbandonScratchImage(QTV_SafeFileWriter& writer, const std::string& scratch, int error);

// The same without the read-back, for a picture the caller has already
// checked: the scratch file's bytes become the temporary file's, which
// replaces the target; the scratch file is removed either way.
bool QTV_CommitScratchFile(QTV_SafeFileWriter& writer, const std::string& scratch);
