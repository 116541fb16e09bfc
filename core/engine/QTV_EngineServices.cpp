// Small services of the engine: very large reallocations through a temporary
// file, giving memory back, the preset view matrices, colour conversions, the
// interface names of material channels, the window title and user messages.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "files/QTV_FileHandling.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "base/QTV_Memory.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "files/QTV_VirtualMemory.h"
#include "base/String_Functions.h"

namespace {

uint32_t g_largeBufferThreshold = 100u * 1024u * 1024u;  // 104,857,600 bytes

constexpr int32_t kProgramVersion[4] = {8, 0, 0, 0};

// Row-major fixed matrices of the six preset views.
constexpr float kFront[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kBack[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
constexpr float kLeft[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
constexpr float kRight[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
constexpr float kTop[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
constexpr float kBottom[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

void Multiply(const float s[16], const float f[16], float out[16]) {
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += s[row * 4 + k] * f[k * 4 + col];
      out[row * 4 + col] = sum;
    }
}

struct ChannelName {
  const char* channel;
  int displayText;
  int shortText;
};
constexpr ChannelName kChannelNames[] = {
    {"Color", 587, 1129},    {"Bump", 589, 1130},     {"Transparency", 593, 1127},
    {"Displacement", 603, 1128}, {"Specular", 595, 1131}, {"Ambient", 601, 1132},
};

const ChannelName* FindChannel(const char* channel) {
  if (!channel) return nullptr;
  for (const ChannelName& c : kChannelNames)
    if (std::strcmp(c.channel, channel) == 0) return &c;
  return nullptr;
}

// Reads `size` bytes at the file's start into `block`; true when all arrived.
bool ReadBack(FILE* file, void* block, size_t size) {
  if (fseek(file, 0, SEEK_SET) != 0) return false;
  return fread(block, 1, size, file) == size;
}

}  // namespace

// The fatal ends below run the process-end handler, which ends the process
// unless a test installed one that returns.
namespace qtv_engine_detail {
void EndAfterError();
}

uint32_t QTV_Engine::SetLargeBufferThreshold(uint32_t bytes) {
  const uint32_t previous = g_largeBufferThreshold;
  g_largeBufferThreshold = bytes;
  return previous;
}

void* QTV_Engine::ReallocateLargeBuffer(void* old, uint32_t oldSize, uint32_t newSize, bool nullAllowed) {
  QTV_TRACE("QTV_Engine::ReallocateLargeBuffer", 1);
  if (newSize == 0) {
    QTV_Free(old);
    return nullptr;
  }
  if (newSize < g_largeBufferThreshold || oldSize == 0 || !old) {
    void* block = QTV_Realloc(old, oldSize, newSize);
    if (!block) block = QTV_Realloc(old, oldSize, newSize);
    return block;
  }

  // Park the old contents in a new private temporary file, so that the old
  // and the new block never have to fit in memory together.
  std::string name;
  int fd = -1;
  FILE* file = nullptr;
  if (QTV_CreateTempFile("DAT", name, &fd)) {
    file = fdopen(fd, "w+b");
    if (!file) close(fd);
  }
  if (!file) {
    QTV_OS::ShowError("Critical error... cannot create the temporary file %s", name.c_str());
    qtv_engine_detail::EndAfterError();
    return nullptr;
  }
  const size_t written = fwrite(old, 1, oldSize, file);
  if (written != oldSize || fflush(file) != 0) {
    QTV_OS::ShowError("Critical error... cannot create the temporary file %s of size %d", name.c_str(),
                      static_cast<int>(written));
    fclose(file);
    QTV_OS::DeleteFile(name.c_str(), false);
    qtv_engine_detail::EndAfterError();
    return nullptr;
  }

  QTV_Free(old);
  void* block = QTV_Malloc(newSize);
  if (!block) block = QTV_Malloc(newSize);
  if (!block) {
    fclose(file);
    if (nullAllowed) return nullptr;  // the parked contents stay on disk
    // The caller cannot go on without the block: end as after the other critical errors.
    QTV_OS::ShowError("Critical error... cannot allocate %u bytes; the data stays in the temporary file %s",
                      newSize, name.c_str());
    qtv_engine_detail::EndAfterError();
    return nullptr;
  }

  const size_t kept = std::min(oldSize, newSize);
  if (!ReadBack(file, block, kept) && !ReadBack(file, block, kept)) {
    QTV_OS::ShowError("Critical error... retrieve data from temporary file %s", name.c_str());
    fclose(file);
    QTV_Free(block);
    qtv_engine_detail::EndAfterError();
    return nullptr;
  }
  fclose(file);
  QTV_OS::DeleteFile(name.c_str(), false);
  return block;
}

void QTV_Engine::PageOutUntouchedMaps() {
  QTV_TRACE("QTV_Engine::PageOutUntouchedMaps", 1);
  QTV_VirtualMemory_Flush();
  // This engine's own registry: the allocator's release hook runs this on any thread.
  QTV_Managers::Get<QTV_MapManagerInterface>(managers, QTV_Managers::eMap).PageOutUntouchedMaps();
  QTV_VirtualMemory_Flush();
}

void QTV_Engine::GetFrontViewMatrix(float out[16]) const { Multiply(sceneOrientation, kFront, out); }
void QTV_Engine::GetBackViewMatrix(float out[16]) const { Multiply(sceneOrientation, kBack, out); }
void QTV_Engine::GetLeftViewMatrix(float out[16]) const { Multiply(sceneOrientation, kLeft, out); }
void QTV_Engine::GetRightViewMatrix(float out[16]) const { Multiply(sceneOrientation, kRight, out); }
void QTV_Engine::GetTopViewMatrix(float out[16]) const { Multiply(sceneOrientation, kTop, out); }
void QTV_Engine::GetBottomViewMatrix(float out[16]) const { Multiply(sceneOrientation, kBottom, out); }

void QTV_Engine::GetCheckerColorsRGB8(unsigned char first[3], unsigned char second[3]) const {
  for (int i = 0; i < 3; ++i) {
    first[i] = static_cast<unsigned char>(static_cast<int>(backgroundColours[0][i] * 255.0f));
    second[i] = static_cast<unsigned char>(static_cast<int>(backgroundColours[1][i] * 255.0f));
  }
}

void QTV_Engine::HeatColor(float value, float rgb[3]) {
  const float hue = 240.0f - 240.0f * value;
  const float lightness = 0.4f * (1.0f - value) + 0.5f * value;
  const float saturation = std::clamp(10.0f * value + 0.5f, 0.0f, 1.0f);
  HSLToRGB(hue, lightness, saturation, &rgb[0], &rgb[1], &rgb[2]);
}

const char* QTV_Engine::GetChannelDisplayName(const char* channel) {
  const ChannelName* c = FindChannel(channel);
  return c ? QTV_UITextTable::GetText(c->displayText) : channel;
}

const char* QTV_Engine::GetChannelShortName(const char* channel) {
  const ChannelName* c = FindChannel(channel);
  return c ? QTV_UITextTable::GetText(c->shortText) : channel;
}

std::string QTV_Engine::GetWindowTitle() const {
  return QTV_String::Format("%s - v%d.%d.%d.%d", programName, kProgramVersion[0], kProgramVersion[1],
                            kProgramVersion[2], kProgramVersion[3])
      .c_str();
}

void QTV_Engine::AskForCurrentMorph(bool postEvent) {
  QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(1019));
  if (!postEvent) return;
  if (QTVEvent* event = new QTVEvent(eEventShowManagerPage)) {
    event->A[0] = 1;
    QTV_PostEventObject(event);
  }
}

void QTV_Engine::AskForObject(bool postEvent) {
  QTV_OS::PrintWarningNoRepeat(QTV_UITextTable::GetText(259));
  if (postEvent) QTV_PostEvent(eEventShowManagerPage);
}

void QTV_Engine::ShowOptionSwitchedMessage(bool on, const char* format) {
  QTV_OS::PrintMessageNoRepeat(format ? format : "", QTV_UITextTable::GetText(on ? 1463 : 1464));
}
