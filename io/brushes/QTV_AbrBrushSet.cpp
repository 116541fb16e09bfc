// The ABR brush-set import and its three small readers.
#include "brushes/QTV_AbrBrushSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/QTV_String.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "files/QTV_FileHandling.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "platform/QTV_OS.h"

namespace {

// Longest accepted side in pixels. At two bytes a pixel it caps a sample's buffer at 20000 * 20000
// * 2 = 800,000,000 bytes and a row at 40,000 bytes, which fits the int32_t arguments of the row
// reader.
constexpr int32_t kMaxSampleSide = 20000;
constexpr size_t kPathCapacity = 1000;
constexpr const char* kScanLineError =
    "Negative or zero value for scanLineLength detected. May be an issue with BigEndian conversion";

int ReadByte(FILE* file) { return std::fgetc(file); }

// Two bytes, most significant first; raises "end of stream" when cut.
int32_t ReadBigEndianUInt16(FILE* file) {
  const int hi = ReadByte(file);
  const int lo = ReadByte(file);
  if (hi == EOF || lo == EOF) throw QTV_AbrReadError("end of stream");
  return (hi << 8) | lo;
}

void ReadExactly(FILE* file, void* buffer, size_t count) {
  if (count && std::fread(buffer, 1, count, file) != count) throw QTV_AbrReadError("end of stream");
}

int64_t Position(FILE* file) { return static_cast<int64_t>(ftello(file)); }

void SeekTo(FILE* file, int64_t position) {
  // Seeking beyond the end of a file normally succeeds, so a cut file shows up at the next read or
  // position check, not here.
  if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) throw QTV_AbrReadError("end of stream");
}

int64_t FileSize(FILE* file) {
  const int64_t here = Position(file);
  // If the end can't be reached, the current position stands in for the size. The section check in
  // QTV_ExtractAbrSamples then fails, since the section starts later than that.
  if (fseeko(file, 0, SEEK_END) != 0) return here;
  const int64_t size = Position(file);
  SeekTo(file, here);
  return size;
}

std::string Format(const char* format, int64_t value) {
  char text[160];
  std::snprintf(text, sizeof(text), format, static_cast<long long>(value));
  return text;
}

// The pictures one import wrote, in the folder it made for itself; both go
// when the import ends, however it ends. Nothing else is deleted.
class AbrFolder {
 public:
  // The temporary folder's name is joined without a separator, so it has to end with one. mkdtemp
  // replaces the X characters in place, which is why the pattern is a writable string. On failure
  // path_ stays empty and the destructor removes no folder.
  bool Create() {
    QTV_String temp;
    if (!QTV_OS::GetTempFolder(temp)) return false;
    std::string pattern = std::string(temp.c_str()) + "abr_XXXXXX";
    if (!mkdtemp(pattern.data())) {
      attempted_ = std::string(temp.c_str()) + "abr_XXXXXX/";
      return false;
    }
    path_ = pattern + "/";
    return true;
  }
  void Clear() {
    for (const std::string& file : written_) std::remove(file.c_str());
    written_.clear();
  }
  ~AbrFolder() {
    Clear();
    // rmdir removes only an empty folder, so the pictures have to be deleted first.
    if (!path_.empty()) rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_.empty() ? attempted_ : path_; }
  std::vector<std::string>& Written() { return written_; }

 private:
  std::string path_, attempted_;
  std::vector<std::string> written_;
};

}  // namespace

// A short read answers 0 instead of throwing, so callers must treat 0 as possibly missing data. A
// sample length of 0 is rejected, and missing bounds are caught by the throwing depth read that
// follows them.
int32_t QTV_ReadBigEndianInt32(FILE* file) {
  uint8_t bytes[4];
  if (!file || std::fread(bytes, 1, 4, file) != 4) return 0;
  const uint32_t value = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  return static_cast<int32_t>(value);
}

// Each byte carries seven bits, lowest group first, and its top bit says that another follows. The
// bytes AC 02 give 44 + (2 << 7) = 300. A fifth byte can set the sign bit, so callers have to
// check for a negative result.
int32_t QTV_Read7BitEncodedInt(FILE* file) {
  uint32_t value = 0;
  // Shifts 0, 7, 14, 21 and 28: the last group keeps only its low four bits.
  for (int32_t shift = 0; shift < 35; shift += 7) {
    const int byte = file ? ReadByte(file) : EOF;
    if (byte == EOF) throw QTV_AbrReadError("end of stream");
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return static_cast<int32_t>(value);
  }
  throw QTV_AbrReadError("Invalid 7-bit encoded integer in stream.");
}

// The data starts with a table of two-byte packed lengths, one for each row, and the packed rows
// follow in the same order. A null `out` still consumes the input. Rows that unpack short leave
// the rest of their bytes as they were, so the buffer should be zeroed beforehand.
void QTV_ReadPackBitsRows(FILE* file, uint8_t* out, int32_t rowCount, int32_t rowWidth) {
  if (!file || rowCount <= 0) return;
  std::vector<int16_t> lengths(static_cast<size_t>(rowCount));
  for (int16_t& length : lengths) {
    const int hi = ReadByte(file);
    const int lo = ReadByte(file);
    length = (hi == EOF || lo == EOF) ? 0 : static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo));
  }
  const int32_t width = std::max(0, rowWidth);
  for (int32_t row = 0; row < rowCount; ++row) {
    const int32_t length = lengths[static_cast<size_t>(row)];
    // A length cut off by the end of the file was stored as 0 above, so it also ends up here.
    if (length <= 0) throw QTV_AbrReadError(kScanLineError);
    uint8_t* rowStart = out ? out + static_cast<size_t>(row) * width : nullptr;
    int32_t written = 0;
    auto put = [&](uint8_t value) {
      // Surplus bytes are counted but not stored, which keeps a long run from spilling into the
      // next row while the input is still read to its end.
      if (rowStart && written < width) rowStart[written] = value;
      ++written;
    };
    for (int32_t consumed = 0; consumed < length;) {
      const int header = ReadByte(file);
      // At the end of the file the header counts as 0, a literal run of one byte. `consumed`
      // therefore keeps growing and the loop ends even on a cut file.
      const int8_t n = static_cast<int8_t>(header == EOF ? 0 : header);
      consumed += 1;
      // A header n from 0 up copies the next n + 1 bytes; a negative one repeats the next byte 1 -
      // n times; -128 does nothing. The packed bytes 02 A B C FE D unpack to A B C D D D and use
      // up 6 of the row's length.
      if (n >= 0) {
        for (int32_t k = 0; k <= n; ++k) {
          const int byte = ReadByte(file);
          put(static_cast<uint8_t>(byte == EOF ? 0 : byte));
        }
        consumed += n + 1;
      } else if (n != -128) {
        const int byte = ReadByte(file);
        for (int32_t k = 0; k < 1 - n; ++k) put(static_cast<uint8_t>(byte == EOF ? 0 : byte));
        consumed += 1;
      }
    }
  }
}

// Expects the file just after the two version bytes. Each sample is checked against its section
// before its pixels are allocated. `written` receives the saved pictures as they are made, so the
// caller can delete them even if a later sample throws.
bool QTV_ExtractAbrSamples(FILE* file, const std::string& folder, int32_t& brushCount,
                           std::vector<std::string>& written) {
  brushCount = 0;
  if (!file) return false;
  const int64_t fileSize = FileSize(file);
  const int32_t subVersion = ReadBigEndianUInt16(file);
  // Only sub-versions 1 and 2 say where a sample's bounds lie.
  if (subVersion != 1 && subVersion != 2) throw QTV_AbrReadError(Format("Unsupported sub-version %lld", subVersion));
  char tag[8];
  ReadExactly(file, tag, sizeof(tag));
  if (std::memcmp(tag, "8BIMsamp", sizeof(tag)) != 0) return false;
  const int64_t sectionLength = QTV_ReadBigEndianInt32(file);
  const int64_t sectionStart = Position(file);
  if (sectionLength < 0 || sectionLength > fileSize - sectionStart)
    throw QTV_AbrReadError(Format("Invalid sample section length %lld", sectionLength));
  const int64_t sectionEnd = sectionStart + sectionLength;

  while (Position(file) + 4 <= sectionEnd) {
    const int64_t sampleLength = QTV_ReadBigEndianInt32(file);
    const int64_t sampleStart = Position(file);
    if (sampleLength <= 0 || sampleLength > sectionEnd - sampleStart)
      throw QTV_AbrReadError(Format("Invalid sample length %lld", sampleLength));
    const int64_t sampleEnd = sampleStart + sampleLength;
    // Samples are padded to a multiple of four bytes: a length of 5 puts the next sample 8 bytes
    // after this one's start. The padding lies outside sampleEnd.
    const int64_t next = sampleStart + ((sampleLength + 3) / 4) * 4;

    const int64_t idLength = QTV_Read7BitEncodedInt(file);
    if (idLength < 0 || idLength > sampleEnd - Position(file))
      throw QTV_AbrReadError(Format("Invalid sample identifier length %lld", idLength));
    SeekTo(file, Position(file) + idLength + (subVersion == 1 ? 10 : 264));
    const int64_t top = QTV_ReadBigEndianInt32(file);
    const int64_t left = QTV_ReadBigEndianInt32(file);
    const int64_t bottom = QTV_ReadBigEndianInt32(file);
    const int64_t right = QTV_ReadBigEndianInt32(file);
    const int32_t depth = ReadBigEndianUInt16(file);
    const int compression = ReadByte(file);
    // One check after the last header field covers the identifier, the skipped bytes and the
    // bounds together. It also keeps `remaining` below from going negative.
    if (compression == EOF || Position(file) > sampleEnd) throw QTV_AbrReadError("end of stream");
    // The bounds are held in 64 bits so that subtracting extreme 32-bit values can't overflow.
    const int64_t width = right - left;
    const int64_t height = bottom - top;
    if (width <= 0 || height <= 0 || width > kMaxSampleSide || height > kMaxSampleSide)
      throw QTV_AbrReadError(Format("Invalid sample size %lld", width) + Format(" x %lld", height));
    if (depth != 8 && depth != 16) throw QTV_AbrReadError(Format("Invalid sample depth %lld", depth));
    const int64_t rowBytes = width * (depth / 8);
    const int64_t remaining = sampleEnd - Position(file);
    // A raw sample holds every byte; a PackBits row holds at least two bytes
    // of its length and one run of at most 128 bytes per 2 bytes.
    if (compression ? (height * 2 > remaining || rowBytes * height > remaining * 64 + height * 128)
                    : rowBytes * height > remaining)
      throw QTV_AbrReadError("More sample bytes than remain in the file");

    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * height), 0);
    if (compression)
      QTV_ReadPackBitsRows(file, pixels.data(), static_cast<int32_t>(height), static_cast<int32_t>(rowBytes));
    else
      ReadExactly(file, pixels.data(), pixels.size());

    if (depth == 8) {
      QTV_ImageMap picture;
      picture.SetDimensions(static_cast<int32_t>(width), static_cast<int32_t>(height), 1);
      uint8_t* target = picture.GetPixels();
      if (target) {
        // The map's rows run bottom first; the sample's top first.
        for (int64_t y = 0; y < height; ++y)
          std::memcpy(target + (height - 1 - y) * width, pixels.data() + y * width, static_cast<size_t>(width));
        // The number counts samples, not saved pictures, so a 16-bit sample, which is read but not
        // saved, leaves a gap in the names.
        const std::string name = folder + Format("Brush_%lld.png", brushCount);
        if (picture.SaveToFile(name.c_str())) written.push_back(name);
      }
    }
    ++brushCount;
    // Continues from the computed position, wherever the pixel reader stopped.
    SeekTo(file, next);
  }
  return true;
}

// Unpacks the samples into a temporary folder, lets the user pick one picture there and loads it
// as the brush shape. `folder` is declared first so that every return cleans it up, and only after
// the chosen file has been loaded. An error in any sample abandons the whole import, including
// pictures already saved.
bool QTV_ImportAbrBrushSet(const char* path) {
  AbrFolder folder;
  if (!folder.Create()) {
    QTV_OS::PrintWarning("Could not create temporary path %s", folder.Path().c_str());
    return false;
  }
  FILE* file = path ? QTV_fopen(path, "rb") : nullptr;
  if (!file) return false;

  int32_t brushCount = 0;
  try {
    uint8_t version[2];
    // A different version or a missing sample tag raises no error; brushCount stays 0 and the
    // warning further down reports it.
    if (std::fread(version, 1, 2, file) == 2 && version[0] == 0 && version[1] == 6)
      QTV_ExtractAbrSamples(file, folder.Path(), brushCount, folder.Written());
  } catch (const std::exception& error) {
    QTV_fclose(file);
    // The user hears which file, never a path of the program's own.
    QTV_OS::PrintWarning("Error in ABR import : %s", (std::string(error.what()) + " (" + path + ")").c_str());
    return false;
  } catch (...) {
    QTV_fclose(file);
    QTV_OS::PrintWarning("Unknown error in ABR import (%s)", path);
    return false;
  }
  QTV_fclose(file);

  if (brushCount == 0) {
    QTV_OS::PrintWarning(
        "This ABR file does not have any supported brush shapes. Only bitmap shapes from ABR files v6.1 and v6.2 "
        "are supported");
    return true;
  }

  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  const std::string filter = io.GetImageFileDialogDescription();
  char chosen[kPathCapacity] = "";
  char start[kPathCapacity] = "";
  std::snprintf(start, sizeof(start), "%s", folder.Path().c_str());
  // A dismissed dialog answers false, like a failed import, but without a warning.
  if (!QTV_OS::OpenFileDialog(chosen, start, filter.c_str(), "", false)) return false;
  io.LoadBrushShape(chosen);
  QTV_PostEvent(eEventUpdateInterface);
  return true;
}
