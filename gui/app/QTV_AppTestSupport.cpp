// The test seams of program runs. Nothing here acts unless
// TERNVALE_TEST_AUTOCLOSE is set: boxes are answered from a script (standard
// error shows them), reports go to standard output, and a step file drives
// the program through the toolkit's input simulator.
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "platform/QTV_OS.h"

namespace QTV::GUI {

namespace {

// Set by QTV_TestSupportStart; while it is false, QTV_TestReport prints nothing and no script
// runner is created.
bool g_testRun = false;
// A file whose existence permits the closing of the main frame. When empty, the frame may close as
// soon as the script has run out.
std::string g_closeTrigger;
std::deque<std::string> g_answers;
std::deque<std::string> g_script;
// The handlers that the two echo functions pass their text on to; null until QTV_TestEchoMessages
// fills them, hence the checks before the calls.
QTV_OS::TextHandler g_messageHandler = nullptr;
QTV_OS::TextHandler g_warningHandler = nullptr;

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void EchoMessage(const QTV_String& text) {
  QTV_TestReport("Message: %s", text.GetData());
  if (g_messageHandler) g_messageHandler(text);
}

void EchoWarning(const QTV_String& text) {
  QTV_TestReport("Warning: %s", text.GetData());
  if (g_warningHandler) g_warningHandler(text);
}

// Table names must match in upper case. Any other single character gives its own byte, so "a" is
// 97 and "A" is 65; a longer unknown name such as "F10" gives 0.
int KeyCodeOf(const std::string& name) {
  static const struct {
    const char* name;
    int code;
  } kNamed[] = {{"ESCAPE", WXK_ESCAPE}, {"SPACE", WXK_SPACE},   {"SHIFT", WXK_SHIFT},   {"CONTROL", WXK_CONTROL},
                {"ALT", WXK_ALT},       {"BACK", WXK_BACK},     {"RETURN", WXK_RETURN}, {"F4", WXK_F4},
                {"F5", WXK_F5},         {"F9", WXK_F9}};
  for (const auto& k : kNamed)
    if (name == k.name) return k.code;
  return name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
}

// A plain frame with a text field and a button: a window of the program's own
// kind to type into and click.
class ScriptDialog : public wxFrame {
 public:
  ScriptDialog() : wxFrame(nullptr, wxID_ANY, "Script dialog", wxPoint(200, 200), wxSize(300, 160)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    text = new wxTextCtrl(this, wxID_ANY);
    button = new wxButton(this, wxID_ANY, "Button");
    sizer->Add(text, 0, wxEXPAND | wxALL, 10);
    sizer->Add(button, 0, wxALL, 10);
    SetSizer(sizer);
    button->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { QTV_TestReport("Button clicked"); });
  }
  wxTextCtrl* text = nullptr;
  wxButton* button = nullptr;
};

// Throws from an action handler run through the application, as a named action would.
class ScriptHandler : public wxEvtHandler {
 public:
  void Throw(wxCommandEvent&) { throw std::runtime_error("scripted failure"); }
};

// Plays g_script on the interface thread, driven by timer ticks. Steps run back to back within one
// tick until a "wait" ends it; once the queue is empty, the same ticks look for the moment to
// close the frame.
class ScriptRunner : public wxTimer {
 public:
  explicit ScriptRunner(wxFrame* frame) : frame_(frame) {}

  void Notify() override {
    if (std::chrono::steady_clock::now() < waitUntil_) return;
    while (!g_script.empty()) {
      // The line is copied and removed before it runs: a step that opens a nested event loop can
      // let the timer tick again, and that tick must go on with the next line, not repeat this
      // one.
      const std::string line = g_script.front();
      g_script.pop_front();
      if (!RunStep(line)) return;  // a wait: go on at a later tick
    }
    if (!g_closeTrigger.empty() && !FileExists(g_closeTrigger)) return;
    if (closeRequested_ || !frame_ || !frame_->IsShown()) return;
    // Marked and stopped before Close, whose handlers may run an event loop of their own. A vetoed
    // close is not tried again.
    closeRequested_ = true;
    Stop();
    frame_->Close();
  }

 private:
  wxPoint Centre(wxWindow* window) const {
    // For a window at (200, 200) of size 300 by 160 this is (350, 280).
    const wxRect r = window->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  // Answers false when the script waits.
  bool RunStep(const std::string& line) {
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb >> arg;
    App* app = App::Get();
    if (verb == "wait") {
      // The pause ends at the first tick at or after this time, so "wait 25" with ticks of 10 ms
      // lasts somewhat longer than 25. Text that is no number counts as 0 and merely yields until
      // the next tick.
      waitUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(arg.c_str()));
      return false;
    }
    if (verb == "keydown" || verb == "keyup" || verb == "key") {
      // Stays 0 when the line has no third word.
      int modifiers = 0;
      in >> modifiers;
      const int code = KeyCodeOf(arg);
      // "key" passes both tests and so presses and releases; "keydown" leaves the key held until a
      // later "keyup".
      if (verb != "keyup") sim_.KeyDown(code, modifiers);
      if (verb != "keydown") sim_.KeyUp(code, modifiers);
    } else if (verb == "focus") {
      wxWindow* target = arg == "dialogtext" && dialog_ ? static_cast<wxWindow*>(dialog_->text) : nullptr;
      // Any argument but "main" means the script dialog, which is null before the first "dialog"
      // step; the step is then skipped.
      wxWindow* top = arg == "main" ? static_cast<wxWindow*>(frame_) : static_cast<wxWindow*>(dialog_);
      if (!top) return true;
      top->Raise();
      sim_.MouseMove(Centre(top));
      if (target)
        target->SetFocus();
      else if (app)
        app->CreateHiddenFocusWidget(top);
    } else if (verb == "dialog") {
      dialog_ = new ScriptDialog;
      dialog_->Show();
    } else if (verb == "click" && dialog_) {
      // The simulated click lands wherever the pointer is, so the move must come first.
      sim_.MouseMove(Centre(dialog_->button));
      sim_.MouseClick();
    } else if (verb == "print" && arg == "dialogtext" && dialog_) {
      QTV_TestReport("Dialog text: %s", dialog_->text->GetValue().utf8_str().data());
    } else if (verb == "arm") {
      ArmHotkeyAssignmentForCommand("", arg, -1, false);
    } else if (verb == "throw" && app) {
      ScriptHandler handler;
      wxCommandEvent event(wxEVT_BUTTON);
      app->HandleEvent(&handler, wxCommandEventHandler(ScriptHandler::Throw), event);
    } else if (verb == "report") {
      std::string rest;
      // The rest keeps its leading blank, so "report a b c" splits into "a" and " b c" and prints
      // as "a b c".
      std::getline(in, rest);
      QTV_TestReport("%s%s", arg.c_str(), rest.c_str());
    }
    return true;
  }

  wxFrame* frame_;
  ScriptDialog* dialog_ = nullptr;
  wxUIActionSimulator sim_;
  std::chrono::steady_clock::time_point waitUntil_;
  bool closeRequested_ = false;
};

ScriptRunner* g_runner = nullptr;

}  // namespace

// Must run before the other functions here, which rely on the flag and queues it fills. A value
// such as "1" closes the frame after the script; one that starts with "/" also names the file to
// wait for.
void QTV_TestSupportStart() {
  const char* autoClose = getenv("TERNVALE_TEST_AUTOCLOSE");
  g_testRun = autoClose && *autoClose;
  if (!g_testRun) return;
  if (autoClose[0] == '/') g_closeTrigger = autoClose;
  if (const char* answers = getenv("TERNVALE_TEST_ANSWERS")) {
    std::istringstream in(answers);
    // Empty entries count: "No,,Yes" queues three answers, and the middle one answers its box with
    // Ok.
    for (std::string a; std::getline(in, a, ',');) g_answers.push_back(a);
  }
  if (const char* script = getenv("TERNVALE_TEST_SCRIPT")) {
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') g_script.push_back(line);
  }
}

bool QTV_IsTestRun() { return g_testRun; }

void QTV_TestReport(const char* format, ...) {
  if (!g_testRun) return;
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  putchar('\n');
  // Standard output into a pipe is buffered in blocks; without the flush a reader would not see
  // the line when it is reported.
  fflush(stdout);
}

// Each box uses up one queued answer, compared exactly and without regard to the box's style; any
// unlisted word gives Ok. With the queue empty, the style decides: Yes where the box offers it,
// else Ok.
long QTV_TestAnswerBox(const QTV_String& text, const char* caption, long style) {
  fprintf(stderr, "Box [%s]: %s\n", caption ? caption : "", text.GetData());
  fflush(stderr);
  if (!g_answers.empty()) {
    const std::string answer = g_answers.front();
    g_answers.pop_front();
    if (answer == "Cancel") return QTV_Box::Cancel;
    if (answer == "No") return QTV_Box::No;
    if (answer == "Yes") return QTV_Box::Yes;
    return QTV_Box::Ok;
  }
  return (style & QTV_Box::Yes) ? QTV_Box::Yes : QTV_Box::Ok;
}

void QTV_TestEchoMessages() {
  if (!g_testRun || g_messageHandler == &EchoMessage) return;
  // Read before the setters below replace them, so the handlers to be wrapped must be installed by
  // now.
  QTV_OS::Handlers handlers = QTV_OS::GetHandlers();
  g_messageHandler = handlers.messageHandler;
  g_warningHandler = handlers.warningHandler;
  QTV_OS::SetMessageHandler(&EchoMessage);
  QTV_OS::SetWarningHandler(&EchoWarning);
}

void QTV_TestReady(wxFrame* mainFrame) {
  if (!g_testRun || g_runner) return;
  printf("Ternvale ready: %s\n", mainFrame->GetTitle().utf8_str().data());
  fflush(stdout);
  // Kept in g_runner, which makes later calls return early.
  g_runner = new ScriptRunner(mainFrame);
  g_runner->Start(10);
}

}  // namespace QTV::GUI
