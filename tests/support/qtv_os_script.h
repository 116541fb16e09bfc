// Scripted answers for the boxes, dialogs and key states of QTV_OS.
//
// While a QTV_OSScript lives, every box, file/folder/colour dialog and live key
// query of QTV_OS is answered from its queues and recorded, so that tests never
// wait for a person. Scripts nest; the destructor restores the slots it found.
//
//   QTV_OSScript script;
//   script.QueueBoxAnswers({QTV_Box::Yes});
//   EXPECT_TRUE(QTV_OS::Confirm("Replace?"));
//   ASSERT_EQ(script.Boxes().size(), 1u);
#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/QTV_OS.h"

class QTV_OSScript {
 public:
  struct Box {
    std::string caption, text;
    long style;
  };
  struct FileDialog {
    std::string message, folder, defaultFileName, defaultExtension, wildcard;
    long style;
    int filterIndex = 0;
  };

  QTV_OSScript()
      : previous_(current_),
        box_(QTV_OS::GetBoxHandler()),
        file_(QTV_OS::GetFileDialogHandler()),
        folder_(QTV_OS::GetFolderDialogHandler()),
        colour_(QTV_OS::GetColourDialogHandler()),
        key_(QTV_OS::GetKeyStateHandler()),
        mouse_(QTV_OS::GetMouseStateHandler()) {
    current_ = this;
    QTV_OS::SetBoxHandler(&OnBox);
    QTV_OS::SetFileDialogHandler(&OnFile);
    QTV_OS::SetFolderDialogHandler(&OnFolder);
    QTV_OS::SetColourDialogHandler(&OnColour);
    QTV_OS::SetKeyStateHandler(&OnKey);
    QTV_OS::SetMouseStateHandler(&OnMouse);
  }
  ~QTV_OSScript() {
    QTV_OS::SetBoxHandler(box_);
    QTV_OS::SetFileDialogHandler(file_);
    QTV_OS::SetFolderDialogHandler(folder_);
    QTV_OS::SetColourDialogHandler(colour_);
    QTV_OS::SetKeyStateHandler(key_);
    QTV_OS::SetMouseStateHandler(mouse_);
    current_ = previous_;
  }
  QTV_OSScript(const QTV_OSScript&) = delete;
  QTV_OSScript& operator=(const QTV_OSScript&) = delete;

  // Answers for the next boxes, in order (QTV_Box::Ok, Yes, No, Cancel, or 0 for "closed").
  // With the queue empty a box gets the cautious answer: Cancel, else No, else Ok.
  void QueueBoxAnswers(std::initializer_list<long> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxAnswers_.insert(boxAnswers_.end(), answers);
  }
  // Answers for the next file or folder dialogs: a path, or std::nullopt for Cancel (the default).
  void QueueFileAnswer(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileAnswers_.push_back(std::move(path));
  }
  void QueueFolderAnswer(std::optional<std::string> folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folderAnswers_.push_back(std::move(folder));
  }
  // A colour (0..255 each) for the next colour dialog; without one it is cancelled.
  void QueueColourAnswer(unsigned char r, unsigned char g, unsigned char b) {
    std::lock_guard<std::mutex> lock(mutex_);
    colourAnswers_.push_back({r, g, b});
  }
  void SetKeyDown(QTV_Key key, bool down) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (down) keysDown_.insert(key); else keysDown_.erase(key);
  }
  void SetMouseButtons(int bits) { mouseBits_ = bits; }

  std::vector<Box> Boxes() const { std::lock_guard<std::mutex> lock(mutex_); return boxes_; }
  std::vector<FileDialog> FileDialogs() const { std::lock_guard<std::mutex> lock(mutex_); return fileDialogs_; }
  std::vector<std::string> FolderDialogs() const { std::lock_guard<std::mutex> lock(mutex_); return folderDialogs_; }
  int ColourDialogCount() const { std::lock_guard<std::mutex> lock(mutex_); return colourDialogs_; }

 private:
  struct Rgb { unsigned char v[3]; };

  static long OnBox(const QTV_String& text, const char* caption, long style) {
    QTV_OSScript* s = current_;
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->boxes_.push_back({caption ? caption : "", text.GetData(), style});
    if (!s->boxAnswers_.empty()) {
      long answer = s->boxAnswers_.front();
      s->boxAnswers_.pop_front();
      return answer;
    }
    if (style & QTV_Box::Cancel) return QTV_Box::Cancel;
    if (style & QTV_Box::No) return QTV_Box::No;
    return QTV_Box::Ok;
  }
  static bool OnFile(const QTV_FileDialogRequest& r, QTV_String& outPath) {
    QTV_OSScript* s = current_;
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->fileDialogs_.push_back({Text(r.message), Text(r.folder), Text(r.defaultFileName), Text(r.defaultExtension),
                               Text(r.wildcard), r.style, r.filterIndex});
    return Pop(s->fileAnswers_, outPath);
  }
  static bool OnFolder(const char* message, const char* startFolder, QTV_String& outFolder) {
    QTV_OSScript* s = current_;
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->folderDialogs_.push_back(Text(startFolder));
    return Pop(s->folderAnswers_, outFolder);
  }
  static bool OnColour(const unsigned char*, unsigned char out[3]) {
    QTV_OSScript* s = current_;
    std::lock_guard<std::mutex> lock(s->mutex_);
    ++s->colourDialogs_;
    if (s->colourAnswers_.empty()) return false;
    memcpy(out, s->colourAnswers_.front().v, 3);
    s->colourAnswers_.pop_front();
    return true;
  }
  static bool OnKey(QTV_Key key) {
    QTV_OSScript* s = current_;
    std::lock_guard<std::mutex> lock(s->mutex_);
    return s->keysDown_.count(key) != 0;
  }
  static int OnMouse() { return current_->mouseBits_; }

  static std::string Text(const char* t) { return t ? t : ""; }
  static bool Pop(std::deque<std::optional<std::string>>& queue, QTV_String& out) {
    if (queue.empty()) return false;
    std::optional<std::string> answer = queue.front();
    queue.pop_front();
    if (!answer) return false;
    out.AssignStdString(*answer);
    return true;
  }

  static inline QTV_OSScript* current_ = nullptr;
  QTV_OSScript* previous_;
  QTV_OS::BoxHandler box_;
  QTV_OS::FileDialogHandler file_;
  QTV_OS::FolderDialogHandler folder_;
  QTV_OS::ColourDialogHandler colour_;
  QTV_OS::KeyStateHandler key_;
  QTV_OS::MouseStateHandler mouse_;

  mutable std::mutex mutex_;
  std::deque<long> boxAnswers_;
  std::deque<std::optional<std::string>> fileAnswers_, folderAnswers_;
  std::deque<Rgb> colourAnswers_;
  std::set<QTV_Key> keysDown_;
  std::atomic<int> mouseBits_{0};
  std::vector<Box> boxes_;
  std::vector<FileDialog> fileDialogs_;
  std::vector<std::string> folderDialogs_;
  int colourDialogs_ = 0;
};
