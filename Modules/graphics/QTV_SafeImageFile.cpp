#include "graphics/QTV_SafeImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "files/QTV_SafeFileWriter.h"
#include "graphics/QTV_ImageLoader.h"

bool QTV_CommitScratchFile(QTV_SafeFileWriter& writer, const std::string& scratch) {
  FILE* in = std::fopen(scratch.c_str(), "rb");
  int readError = in ? 0 : errno;
  bool ok = in != nullptr;
  std::vector<char> block(1 << 16);
  while (ok) {
    const size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && std::fwrite(block.data(), 1, got, writer.File()) != got) ok = false;
    if (got < block.size()) {
      if (std::ferror(in)) {
        readError = errno;
        ok = false;
      }
      break;
    }
  }
  if (in) std::fclose(in);
  std::remove(scratch.c_str());
  if (ok) return writer.Commit();
  // The writer's Error() tells why: its own stream's failure, else the scratch file's.
  if (writer.Flush()) writer.Abandon(readError);
  return false;
}

bool QTV_CommitScratchImage(QTV_SafeFileWriter& writer, const std::string& scratch, int32_t width, int32_t height) {
  QTV_ImageFileData check;
  if (QTV_ReadImageFile(scratch.c_str(), check, false) && check.width == width && check.height == height)
    return QTV_CommitScratchFile(writer, scratch);
  // A picture cut short by a handler that did not report its failed write.
  QTV_AbandonScratchImage(writer, scratch, 0);
  return false;
}

void QTV_AbandonScratchImage(QTV_SafeFileWriter& writer, const std::string& scratch, int error) {
  // One more byte at the picture's end meets what its last write met, which
  // is surer than what the toolkit left in errno. It can only pass a
  // file-size limit that the toolkit's writes reached already.
  const int fd = open(scratch.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    if (write(fd, "", 1) != 1) error = errno;
    close(fd);
  }
  std::remove(scratch.c_str());
  writer.Abandon(error);
}
