// The map source's text block: the body of the project's "map" block with the
// size, file name, default colour, pixels (a compressed binary block, or an
// embedded PNG picture), the mask, and one nested "layer" block per layer copy.
//
// A body comes from outside: its size is checked (each side 1..kMaxMapSize,
// counted in 64 bits) before anything is allocated, and a refused size drops
// the body's pixel and mask blocks whole, so nothing is written through a
// buffer of another size.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/QTV_Memory.h"
#include "files/QTV_FileHandling.h"
#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "platform/QTV_OS.h"

namespace {

struct FreeDeleter {
  void operator()(void* block) const { QTV_Free(block); }
};
using OwnedBytes = std::unique_ptr<char, FreeDeleter>;

// A decimal number of the value; values that do not fit 64 bits saturate and
// text that is no number gives -1 (refused by every range check).
int64_t ParseSide(const QTV_String& value) {
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text) return -1;
  return static_cast<int64_t>(parsed);
}

// Deflate gives at most about 1032 bytes for one; pixels that the rest of the
// file cannot hold even at that ratio are not allocated.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr int64_t kInflateSlack = 1024;

// The bytes after the read position; -1 when the file is no regular file.
int64_t BytesLeftInFile(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int64_t position = ftello(file);
  if (position < 0) return -1;
  return st.st_size > position ? st.st_size - position : 0;
}

// The width and height of a PNG file's header, or false when the bytes are no
// PNG file. The "data" block always holds a PNG file; no other type is decoded.
bool ReadPngSize(const char* bytes, int64_t length, int64_t& width, int64_t& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
  auto word = [bytes](int at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes + at);
    return (static_cast<int64_t>(b[0]) << 24) | (static_cast<int64_t>(b[1]) << 16) | (static_cast<int64_t>(b[2]) << 8) |
           static_cast<int64_t>(b[3]);
  };
  width = word(16);
  height = word(20);
  return true;
}

// Passes over the binary data block that follows without keeping its bytes.
void SkipBinaryDataBlock(FILE* file) { QTV_ReadBinaryDataBlockOfSize(file, nullptr, 0); }

// The whole content of a file, or null.
OwnedBytes ReadWholeFile(const char* path, int64_t& length) {
  length = 0;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  OwnedBytes bytes;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const int64_t size = ftello(file);
    if (size > 0 && size <= INT32_MAX && fseeko(file, 0, SEEK_SET) == 0) {
      bytes.reset(static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(size))));
      if (bytes && std::fread(bytes.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size))
        length = size;
      else
        bytes.reset();
    }
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

bool QTV_MaterialMapSource::ShouldSave() {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  bool hasCopies = false;
  for (const auto& entry : GetLayerDataMap()) {
    if (entry.second == GetID()) continue;
    auto* copy = dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(entry.second));
    if (!copy) continue;
    hasCopies = true;
    if (!copy->GetCustomPropertyBool("excludeFromSaving")) return true;
  }
  return !hasCopies;
}

// ---------------------------------------------------------------------------
// Writing

bool QTV_MaterialMapSource::SaveToStream_Text(FILE* file, bool) {
  if (!ShouldSave()) return false;
  if (!QTV_UserAsset::SaveToStream_Text(file, false)) return false;
  if (GetCustomPropertyBool(kMapSourceIsFixedAsset)) return true;

  QTV_WriteKeyInt(file, "Width", GetWidth());
  QTV_WriteKeyInt(file, "Height", GetHeight());
  QTV_WriteKeyText(file, "MapFileName", mapFileName_.c_str());
  QTV_WriteKeyVector3(file, "DefaultColor", defaultColor_);

  // The copies in layer order whose layer lives and is saved.
  struct Saved {
    QTV_MapLayer* layer;
    QTV_MaterialMapSource* copy;
  };
  std::vector<Saved> copies;
  bool hasCopies = false;
  {
    ThreadLockerGuard guard(&GetLock());
    for (const OrderedEntry& entry : GetOrderedLayerData()) {
      if (entry.dataID == GetID()) continue;
      QTV_MaterialMapSource* copy = GetEntryMapSource(entry);
      if (!copy) continue;
      hasCopies = true;
      QTV_MapLayer* layer = QTV_MapLayer_FromId(entry.layerID);
      if (!layer || layer->GetCustomPropertyBool("excludeFromSaving")) continue;
      copies.push_back({layer, copy});
    }
  }

  // A layered source's own pixels are the composite, built again after loading.
  if (!hasCopies) WritePixels(file);

  // The mask of a layer copy, and of a source without copies (its picture's
  // transparency); a layered source's mask is the composite's alpha.
  if (IsLayerData() || !hasCopies) {
    ThreadLockerGuard guard(&GetLock());
    const uint8_t* mask = GetMaskPixels();
    const uint64_t bytes = static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight());
    if (mask && bytes > 0 && mask_.GetByteCount() == bytes) {
      if (QTV_GetUseBinaryData())
        QTV_WriteBinaryDataBlock(file, mask, bytes, "maskBinary");
      else if (bytes <= static_cast<uint64_t>(INT32_MAX))
        QTV_WriteBinaryTextBlock(file, mask, static_cast<int32_t>(bytes), "mask");
    }
  }

  for (const Saved& saved : copies) {
    TStartTextFileBlock block("layer", saved.layer->GetName().c_str(), file, true);
    saved.copy->SaveToStream_Text(file, false);
  }
  return true;
}

void QTV_MaterialMapSource::WritePixels(FILE* file) {
  ThreadLockerGuard guard(&GetLock());
  const uint8_t* pixels = GetPixels();
  if (!pixels || GetBytesPerPixel() != 3) return;
  if (QTV_GetUseBinaryData()) {
    QTV_WriteBinaryDataBlock(file, pixels, GetByteCount(), "binaryData");
    return;
  }
  // The PNG picture of the map, by way of a file of this process's own.
  std::string path;
  int fd = -1;
  if (!QTV_CreateTempFile("PNG", path, &fd)) {
    QTV_OS::PrintWarning("Cannot create a temporary file for the map.");
    return;
  }
  close(fd);
  if (QTV_WriteImageFile(path.c_str(), pixels, nullptr, GetWidth(), GetHeight())) {
    int64_t length = 0;
    OwnedBytes bytes = ReadWholeFile(path.c_str(), length);
    if (bytes) QTV_WriteBinaryTextBlock(file, bytes.get(), static_cast<int32_t>(length), "data");
  }
  unlink(path.c_str());
}

// ---------------------------------------------------------------------------
// Reading

bool QTV_MaterialMapSource::LoadFromStream_Text(FILE* file, bool rewind) {
  readWidth_ = -1;
  readRefused_ = false;
  return QTV_UserAsset::LoadFromStream_Text(file, rewind);
}

bool QTV_MaterialMapSource::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key,
                                                                const QTV_String& value) {
  if (QTV_UserAsset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("layer")) {
    return ReadLayerBlock(file, value);
  } else if (line.IsKey("Width")) {
    readWidth_ = ParseSide(value);
  } else if (line.IsKey("Height")) {
    ReadHeight(file, value);
  } else if (line.IsKey("MapFileName")) {
    SetMapFileName(value.c_str());
  } else if (line.IsKey("FileFormat")) {
    fileFormat_ = value.c_str();
    std::string base = GetName();
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    SetName("%s.%s", base.c_str(), value.c_str());
  } else if (line.IsKey("DefaultColor")) {
    line.GetFloat3(defaultColor_);
  } else if (line.IsKey("binaryData")) {
    ReadBinaryPixels(file);
  } else if (line.IsKey("data")) {
    ReadPicturePixels(file);
  } else if (line.IsKey("maskBinary")) {
    ReadMask(file, true);
  } else if (line.IsKey("mask")) {
    ReadMask(file, false);
  } else {
    return false;
  }
  return true;
}

bool QTV_MaterialMapSource::ReadLayerBlock(FILE* file, const QTV_String& value) {
  // A copy has no copies of its own: a "layer" inside a copy's body is passed over.
  if (readAsCopy_) return false;
  QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
  if (!group) return false;
  QTV_MapLayer* layer = nullptr;
  for (QTV_BaseClass* member : group->GetMembers()) {
    if (!member || !member->IsIntact() || strcasecmp(member->GetName().c_str(), value.c_str()) != 0) continue;
    if ((layer = dynamic_cast<QTV_MapLayer*>(member))) break;
  }
  if (!layer) return false;

  RemoveLayerData(layer->GetID());
  auto* copy = new QTV_MaterialMapSource(true);
  if (!copy) return false;  // the block is passed over
  copy->readAsCopy_ = true;
  try {
    copy->LoadFromStream_Text(file, false);
  } catch (...) {
    delete copy;
    throw;
  }
  copy->readAsCopy_ = false;
  copy->SetLayerGroupID(GetLayerGroupID());
  layer->RegisterLayerData(this, copy);
  return true;
}

void QTV_MaterialMapSource::RefusePixels(const char* reason) {
  readRefused_ = true;
  QTV_OS::PrintWarning("The map '%s' is not read: %s", GetName().c_str(), reason);
}

void QTV_MaterialMapSource::ReadHeight(FILE* file, const QTV_String& value) {
  const int64_t height = ParseSide(value);
  if (readWidth_ < 0) {
    RefusePixels("its size has a height without a width");
    return;
  }
  const int64_t width = readWidth_;
  if (width == 0 && height == 0) {  // an empty map
    SetDimensions(0, 0, 3);
    readRefused_ = false;
    return;
  }
  if (width < 1 || width > kMaxMapSize || height < 1 || height > kMaxMapSize) {
    RefusePixels(QTV_String::Format("its size %s x %s lies outside 1 to %d pixels a side",
                                    QTV_String::Format("%d", static_cast<long long>(width)),
                                    QTV_String::Format("%d", static_cast<long long>(height)), kMaxMapSize)
                     .c_str());
    return;
  }
  const int64_t left = BytesLeftInFile(file);
  if (left >= 0 && width * height * 3 > left * kMaxInflateRatio + kInflateSlack) {
    RefusePixels("its size is larger than the rest of the file can hold");
    return;
  }
  const bool resized = width != GetWidth() || height != GetHeight() || GetBytesPerPixel() != 3;
  SetDimensions(static_cast<int32_t>(width), static_cast<int32_t>(height), 3);
  uint8_t* pixels = QTV_ImageMap::GetPixels();
  if (!pixels) {
    RefusePixels("there is not enough memory for its pixels");
    return;
  }
  // New pixels start white, so a pixel block that is missing, short or of
  // another size leaves no undefined bytes behind.
  if (resized) std::memset(pixels, 255, static_cast<size_t>(GetByteCount()));
  readRefused_ = false;
}

void QTV_MaterialMapSource::ReadBinaryPixels(FILE* file) {
  ThreadLockerGuard guard(&GetLock());
  uint8_t* pixels = readRefused_ ? nullptr : QTV_ImageMap::GetPixels();
  const uint64_t bytes = GetByteCount();
  if (!pixels || GetBytesPerPixel() != 3 || bytes > static_cast<uint64_t>(INT32_MAX)) {
    SkipBinaryDataBlock(file);
    return;
  }
  // A block of another size is passed over and leaves the pixels as they
  // were; the loader of the whole file hears of it and refuses the file.
  if (!QTV_ReadBinaryDataBlockOfSize(file, pixels, static_cast<int32_t>(bytes)))
    QTV_NoteDamagedData(QTV_String::Format("the pixels of the map '%s' cannot be read", GetName().c_str()).c_str());
}

void QTV_MaterialMapSource::ReadPicturePixels(FILE* file) {
  int32_t length = 0;
  OwnedBytes bytes(QTV_ReadBinaryTextBlock(file, &length));
  if (!bytes || length <= 0 || readRefused_) return;
  // The picture's size is checked before it is decoded: each side within the
  // limits, and no more pixels than its compressed bytes can give.
  int64_t width = 0, height = 0;
  if (!ReadPngSize(bytes.get(), length, width, height)) return;
  if (width < 1 || width > kMaxMapSize || height < 1 || height > kMaxMapSize ||
      width * height * 3 > static_cast<int64_t>(length) * kMaxInflateRatio + 64 * kInflateSlack) {
    QTV_OS::PrintWarning("The map '%s' is not read: its picture's size lies outside 1 to %d pixels a side",
                         GetName().c_str(), kMaxMapSize);
    return;
  }

  // The picture goes through a file created only for it, readable by this user only.
  std::string path;
  int fd = -1;
  if (!QTV_CreateTempFile("PNG", path, &fd)) {
    QTV_OS::PrintWarning("Cannot create a temporary file for the map.");
    return;
  }
  bool written = true;
  for (int64_t done = 0; done < length && written;) {
    const ssize_t n = write(fd, bytes.get() + done, static_cast<size_t>(length - done));
    if (n > 0) done += n;
    else if (!(n < 0 && errno == EINTR)) written = false;
  }
  close(fd);
  bytes.reset();
  QTV_ImageFileData picture;
  const bool read = written && QTV_ReadImageFile(path.c_str(), picture, false);
  unlink(path.c_str());
  if (!read || !picture.rgb) return;
  if (picture.width < 1 || picture.width > kMaxMapSize || picture.height < 1 || picture.height > kMaxMapSize) {
    QTV_OS::PrintWarning("The map '%s' is not read: its picture's size lies outside 1 to %d pixels a side",
                         GetName().c_str(), kMaxMapSize);
    return;
  }
  ThreadLockerGuard guard(&GetLock());
  SetDimensions(picture.width, picture.height, 3);
  uint8_t* pixels = QTV_ImageMap::GetPixels();
  if (!pixels) {
    QTV_OS::PrintWarning("The map '%s' is not read: there is not enough memory for its pixels", GetName().c_str());
    return;
  }
  std::memcpy(pixels, picture.rgb, static_cast<size_t>(GetByteCount()));
}

void QTV_MaterialMapSource::ReadMask(FILE* file, bool binary) {
  ThreadLockerGuard guard(&GetLock());
  const uint64_t bytes = static_cast<uint64_t>(GetWidth()) * static_cast<uint64_t>(GetHeight());
  auto wrongSize = [this]() {
    mask_.SetDimensions(0, 0, 1);
    QTV_OS::PrintWarning("The mask in the map '%s' has the wrong dimensions", GetName().c_str());
  };
  if (binary) {
    if (readRefused_ || bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) {
      SkipBinaryDataBlock(file);
      if (!readRefused_) wrongSize();
      return;
    }
    mask_.SetDimensions(GetWidth(), GetHeight(), 1);
    uint8_t* mask = mask_.GetPixels();
    if (!mask) {
      SkipBinaryDataBlock(file);
      QTV_OS::PrintWarning("The map '%s' is not read: there is not enough memory for its mask", GetName().c_str());
      return;
    }
    if (!QTV_ReadBinaryDataBlockOfSize(file, mask, static_cast<int32_t>(bytes))) {
      wrongSize();
      QTV_NoteDamagedData(QTV_String::Format("the mask of the map '%s' cannot be read", GetName().c_str()).c_str());
    }
    return;
  }
  int32_t length = 0;
  OwnedBytes data(QTV_ReadBinaryTextBlock(file, &length));
  if (readRefused_ || length == 0) return;
  if (!data || static_cast<uint64_t>(length) != bytes) {
    wrongSize();
    return;
  }
  mask_.SetDimensions(GetWidth(), GetHeight(), 1);
  if (uint8_t* mask = mask_.GetPixels()) std::memcpy(mask, data.get(), static_cast<size_t>(bytes));
}
