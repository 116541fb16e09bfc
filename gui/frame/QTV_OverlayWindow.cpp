// Overlay windows and their fades, and the viewport overlays with the
// orientation and display-mode choices of each viewport.
#include "frame/QTV_OverlayWindow.h"


#include <algorithm>
#include <string>
#include <vector>

#include <strings.h>

#include <gtk/gtk.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_Material.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "widgets/QTV_ComboBox.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

// Created on first use, so it is ready whenever the first overlay is constructed. The pointers are
// not owned: each OverlayWindow adds itself in its constructor and takes itself out in its
// destructor.
std::vector<OverlayWindow*>& OverlayList() {
  static std::vector<OverlayWindow*> list;
  return list;
}

// Null when no viewport manager is registered or when the registered one has another type.
QTV_ViewportManager* ViewportManager() {
  return dynamic_cast<QTV_ViewportManager*>(QTV_Managers::Find(QTV_Managers::eViewport));
}


}  // namespace

int32_t GetOverlayWindowCount() { return static_cast<int32_t>(OverlayList().size()); }

// Gives null for an index outside the list. Indexes shift down when an earlier overlay is
// destroyed, so they shouldn't be kept across that.
OverlayWindow* GetOverlayWindowAt(int32_t index) {
  if (index < 0 || index >= GetOverlayWindowCount()) return nullptr;
  return OverlayList()[index];
}

// Uses the toolkit's current conversion, unlike SetChoices, which reads its labels as UTF-8.
// Passing c_str() means the text ends at its first zero byte.
wxString StdStringToWxString(const std::string& text) { return wxString(text.c_str(), *wxConvCurrent); }

// ---- OverlayWindow ----

OverlayWindow::OverlayWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT, "frame") {
  AttachToWindow(this);
  OverlayList().push_back(this);
  if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(currentAlpha_));
  Bind(wxEVT_ACTIVATE, [](wxActivateEvent& event) { event.Skip(); });
  // The main window keeps its overlays for the whole run: a close asked by the
  // window manager (its close key or button) only hides one, and the next
  // fade-in shows it again. A close that cannot be refused (the program
  // ending) goes on to the toolkit.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    HideWindow(this);
  });
}

OverlayWindow::~OverlayWindow() {
  std::vector<OverlayWindow*>& list = OverlayList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Only sets the goal of the fade; the alpha itself changes in FadeStep, which has to be called
// repeatedly. Without transparency support there is nothing to fade and the window simply appears.
void OverlayWindow::FadeIn() {
  if (!CanSetTransparent()) {
    ShowOnScreen();
    return;
  }
  // Takes back the disabling done by FadeOut.
  Enable(true);
  // A hidden window starts from nothing. One that is still fading out keeps the alpha it has
  // reached and turns round from there without a jump.
  if (!IsShown()) currentAlpha_ = 0;
  ShowOnScreen();
  targetAlpha_ = restingAlpha_;
  fadingOut_ = false;
}

void OverlayWindow::ShowOnScreen() {
  // Under a window manager the toolkit puts a top-level window's first
  // showing off until the manager has told it the size of the window's
  // frame. A hide before that answer (Space pressed while the program is
  // still coming up on a busy machine) leaves the window taken as shown,
  // though it never reached the screen, and a later show did nothing: the
  // side panels did not come back. Such a window is hidden first, so that
  // the show reaches the screen.
  GtkWidget* widget = GetHandle();
  if (IsShown() && widget && !gtk_widget_get_visible(widget)) Show(false);
  Show(true);
}

bool OverlayWindow::Show(bool show) {
  // A window the toolkit has shown before goes back on the screen where it
  // was when it was hidden: a place given to it meanwhile is kept for the
  // next show but not taken by the window manager, and the window stood
  // where it had been (the right panel's arrow, placed while hidden, showed
  // where it had stood with the panels out, a panel's width from the main
  // window's right edge). The window is put at the place given before it is
  // mapped again.
  GtkWidget* widget = GetHandle();
  // Before it is realized the widget has no GdkWindow to move, and wxDefaultPosition means that no
  // place has been recorded.
  if (show && !IsShown() && widget && gtk_widget_get_realized(widget) && place_ != wxDefaultPosition)
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_move(gdk, place_.x, place_.y);
  return wxFrame::Show(show);
}

void OverlayWindow::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
  wxFrame::DoSetSize(x, y, width, height, sizeFlags);
  // Read back from the window and not taken from x and y, because a caller that only resizes
  // passes wxDefaultCoord for them. Move comes through here as well, so place_ follows both.
  place_ = GetPosition();
}

// The window stops taking input at once but stays on screen until FadeStep has brought its alpha
// to 0 and hides it.
void OverlayWindow::FadeOut() {
  if (!CanSetTransparent()) {
    HideWindow(this);
    return;
  }
  Enable(false);
  fadingOut_ = true;
  targetAlpha_ = 0;
}

void OverlayWindow::SetTargetAlpha(int alpha) {
  if (!CanSetTransparent()) return;
  // Keeps the goal between the hover and the resting alpha. With 80 and 200, a request for 40
  // becomes 80 and one for 250 becomes 200. The resting limit is applied last, so it wins if it is
  // the lower of the two.
  targetAlpha_ = std::min(std::max(alpha, hoverAlpha_), restingAlpha_);
}

void OverlayWindow::SetRestingAlpha(int alpha) {
  restingAlpha_ = std::clamp(alpha, 0, static_cast<int>(kOpaque));
  // During a fade-out only the new resting value is stored, so the window doesn't light up again
  // on its way out. The next FadeIn uses it.
  if (!CanSetTransparent() || fadingOut_) return;
  // Current and target move together, so the change takes effect at once and FadeStep finds
  // nothing left to do.
  currentAlpha_ = targetAlpha_ = restingAlpha_;
  SetTransparent(static_cast<wxByte>(restingAlpha_));
}

void OverlayWindow::UpdateHoverAlpha(int x, int y) {
  if (!CanSetTransparent() || !IsShown()) return;
  // Takes x and y as screen coordinates, since a top-level window's position is one. The client
  // rectangle counts as inside up to and including its far edges.
  const wxPoint origin = GetPosition() + GetClientAreaOrigin();
  const wxSize size = GetClientSize();
  const bool inside = x >= origin.x && x <= origin.x + size.x && y >= origin.y && y <= origin.y + size.y;
  SetTargetAlpha(inside ? hoverAlpha_ : restingAlpha_);
}

// Moves the alpha one step towards its target and does nothing once it is there, so it can be
// called on every pass, for hidden overlays too.
void OverlayWindow::FadeStep() {
  if (!CanSetTransparent() || currentAlpha_ == targetAlpha_) return;
  const int step = fadingOut_ ? kFadeOutStep : fadeInStep_;
  const int before = currentAlpha_;
  // The target bounds the step. At 250 with a target of 255, a step of 20 ends at 255 and not at
  // 270.
  int alpha = currentAlpha_ < targetAlpha_ ? std::min(currentAlpha_ + step, targetAlpha_)
                                           : std::max(currentAlpha_ - step, targetAlpha_);
  // Except in a fade-out, the alpha doesn't go below the hover value. A window fading in from 0
  // with a step of 20 and a hover alpha of 80 therefore goes straight to 80 on its first step. A
  // fade-out has to be let through to 0, or the window would not get hidden.
  alpha = std::max(alpha, fadingOut_ ? 0 : hoverAlpha_);
  alpha = std::min(alpha, restingAlpha_);
  currentAlpha_ = alpha;
  SetTransparent(static_cast<wxByte>(alpha));
  // Hides on the one step that arrives at 0.
  if (fadingOut_ && before != 0 && alpha == 0 && IsShown()) HideWindow(this);
}

// ---- ViewportOverlays ----

namespace {

constexpr int kBoxHeight = 26;
constexpr int kOrientationBoxWidth = 85;
constexpr int kMaxDisplayBoxWidth = 150;
constexpr int kMaximizeSize = 20;

std::string Text(int number) { return QTV_UITextTable::GetText(number); }

void FreezeAll() {
  if (App* app = App::Get()) app->FreezeAllWindows();
}

void SetChoices(ComboBox* box, const std::vector<std::string>& labels, const std::string& chosen) {
  wxArrayString items;
  for (const std::string& label : labels) items.Add(wxString::FromUTF8(label));
  box->SetItemsAndValue(items, wxString::FromUTF8(chosen));
}

// Without a manager rect is left untouched, so it may be read only after a non-null answer.
QTV_Viewport* ViewportAt(int index, int32_t rect[4]) {
  QTV_ViewportManager* manager = ViewportManager();
  return manager ? manager->GetShownViewport(index, rect) : nullptr;
}

// Layout runs over windows that are mostly in place already; the comparison spares them a needless
// move.
void PlaceIfMoved(wxWindow* window, const wxPoint& place) {
  if (window->GetPosition() != place) window->Move(place);
}

}  // namespace

// Creates one overlay with two combo boxes for each viewport, and a single maximize overlay that
// all viewports share. All of them start hidden; LayoutOverlays and UpdateVisibility fade them in
// later.
ViewportOverlays::ViewportOverlays(wxFrame* mainWindow, wxWindow* canvas) : canvas_(canvas), mainWindow_(mainWindow) {
  for (int i = 0; i < kViewportCount; ++i) {
    OverlayWindow* overlay = new OverlayWindow(mainWindow);
    overlay->SetSize(200, kBoxHeight);
    overlay->Hide();
    viewportOverlays_[i] = overlay;
    orientationBoxes_[i] = CreateComboBox(overlay, -1, wxPoint(0, 0), wxSize(kOrientationBoxWidth, kBoxHeight));
    SetToolTip(orientationBoxes_[i], QTV_UITextTable::GetText(1344));
    SetFontPixelHeight(orientationBoxes_[i], 12);
    displayModeBoxes_[i] = CreateComboBox(overlay, -1, wxPoint(kOrientationBoxWidth, 0), wxSize(100, kBoxHeight));
    SetToolTip(displayModeBoxes_[i], QTV_UITextTable::GetText(139));
    SetFontPixelHeight(displayModeBoxes_[i], 12);
  }
  maximizeOverlay_ = new OverlayWindow(mainWindow);
  maximizeOverlay_->SetSize(kMaximizeSize, kMaximizeSize);
  maximizeOverlay_->Hide();
  // Has to exist before ShowMaximizeImage, which uses it without a check.
  maximizeButton_ = new ImagePanel(maximizeOverlay_);
  ShowMaximizeImage("arrowRight");
  SetToolTip(maximizeButton_, QTV_UITextTable::GetText(786));
  // If the application, its dispatcher or the action can't be found, the button is still there but
  // has no command.
  if (App* app = App::Get()) {
    if (EventDispatch* dispatch = app->GetEventDispatch()) {
      if (const EventCommand* command = dispatch->FindAction("ToggleMaximizeViewport")) {
        maximizeButton_->SetLeftClickCommand(*command);
        maximizeButton_->AttachHotkeyAssignment(*command);
      }
    }
  }
}

// The overlays were created as children of the main window, and the toolkit destroys them with it.
ViewportOverlays::~ViewportOverlays() = default;

void ViewportOverlays::ShowMaximizeImage(const char* name) {
  // A name without a texture leaves the earlier picture in place.
  if (QTV_GL_Texture* picture = QTV_GL_FindTexture(name))
    maximizeButton_->SetImage(picture->pixels, picture->width, picture->height, picture->hasAlpha);
  maximizeButton_->SetSize(0, 0, kMaximizeSize, kMaximizeSize);
}

bool ViewportOverlays::IsOverlayCollapsed() { return GetCustomPropertyBool(kFlagCollapsed); }

// Works in two passes: the first sizes the boxes and their overlays, the second places the
// overlays on the screen. Fades are only started here; UpdateVisibility carries them on. Sizes and
// places are compared before they are set, so a repeated call with nothing changed leaves the
// windows alone.
void ViewportOverlays::LayoutOverlays() {
  if (!canvas_) return;
  QTV_ViewportManager* manager = ViewportManager();
  if (!manager) return;
  int32_t rect[4];

  // Box sizes: the display-mode box follows the orientation box and ends
  // inside its viewport, never wider than 150.
  for (int i = 0; i < kViewportCount; ++i) {
    if (!ViewportAt(i, rect)) continue;
    ComboBox* orientation = orientationBoxes_[i];
    ComboBox* display = displayModeBoxes_[i];
    PlaceIfMoved(orientation, wxPoint(0, 0));
    const int w = orientation->GetSize().x;
    // With an orientation box of 85, a viewport 200 wide leaves 113, one 400 wide would leave 313
    // and is held to 150, and one 60 wide would give -27 and gets 1, so that the width stays
    // positive.
    const int width = std::max(1, std::min(kMaxDisplayBoxWidth, rect[2] - w - 2));
    const wxRect wanted(w, 0, width, kBoxHeight);
    if (display->GetRect() != wanted) display->SetSize(wanted);
    if (!display->IsShown()) display->Show();
    // GetRight is the last pixel inside the box, so adding 2 makes the overlay one pixel wider
    // than its contents. A box at 85 with a width of 113 has its right at 197 and the overlay
    // becomes 199 wide.
    const wxSize size(wanted.GetRight() + 2, wanted.height + 1);
    if (viewportOverlays_[i]->GetSize() != size) viewportOverlays_[i]->SetSize(size);
  }

  // Viewport rectangles are relative to the canvas, but overlays are top-level windows and are
  // placed in screen coordinates.
  const wxPoint origin = canvas_->ClientToScreen(wxPoint(0, 0));
  const wxSize canvasSize = canvas_->GetClientSize();
  QTV_Viewport* current = manager->GetCurrentViewport();
  // Collapsed overlays, and those of a hidden main window, stay hidden until
  // UpdateVisibility shows them again.
  const bool mayShow = !IsOverlayCollapsed() && mainWindow_ && mainWindow_->IsShown();
  for (int j = 0; j < kViewportCount; ++j) {
    OverlayWindow* overlay = viewportOverlays_[j];
    QTV_Viewport* viewport = ViewportAt(j, rect);
    if (!viewport) {
      if (overlay->IsShown()) HideWindow(overlay);
      continue;
    }
    wxPoint place(origin.x + rect[0] + 2, origin.y + rect[1] + 2);
    // A viewport at the canvas's left or top edge begins underneath the panel there, so its
    // overlay is pushed past it. With the canvas at 100 and a left panel 240 wide, x is 100 + 0 +
    // 2 + 240 = 342.
    if (rect[0] == 0 && holders_.left) place.x += holders_.left->GetClientSize().x;
    if (rect[1] == 0 && holders_.top) place.y += holders_.top->GetClientSize().y;

    // The shared maximize button goes to the top right corner of the current viewport, level with
    // that viewport's own overlay.
    if (viewport == current) {
      int x = origin.x + rect[0] + rect[2] - maximizeOverlay_->GetSize().x - 2;
      // Only a viewport that reaches the canvas's right edge can lie under the right panel. With
      // the canvas at 100, a viewport 800 wide and the button 20 wide, x is 878, or 678 beside a
      // shown panel 200 wide.
      if (rect[0] + rect[2] >= canvasSize.x && holders_.right && holders_.right->IsShown())
        x -= holders_.right->GetClientSize().x;
      PlaceIfMoved(maximizeOverlay_, wxPoint(x, place.y));
      if (!maximizeOverlay_->IsShown() && mayShow) maximizeOverlay_->FadeIn();
    }
    PlaceIfMoved(overlay, place);
    if (!overlay->IsShown() && mayShow) overlay->FadeIn();
  }
}

void ViewportOverlays::RefreshMenus() {
  QTV_ViewportManager* manager = ViewportManager();
  if (!manager) return;
  int32_t rect[4];
  QTV_Viewport* current = manager->GetCurrentViewport();
  for (int i = 0; i < kViewportCount; ++i) {
    QTV_Viewport* viewport = ViewportAt(i, rect);
    if (!viewport) continue;
    // The handler is off while the box is refilled, so an event raised by the refill isn't taken
    // for a choice by the user. It also keeps the handler bound just once: binding again on each
    // refresh would make one choice run several times.
    orientationBoxes_[i]->Unbind(wxEVT_COMBOBOX, &ViewportOverlays::OnOrientationChosen, this);
    FillOrientationChoices(viewport, i);
    // FindBox looks the viewport up by this id, so a choice goes to the viewport the box was last
    // filled for.
    orientationBoxes_[i]->SetQTVID(static_cast<int>(viewport->GetID()));
    orientationBoxes_[i]->Bind(wxEVT_COMBOBOX, &ViewportOverlays::OnOrientationChosen, this);
    displayModeBoxes_[i]->Unbind(wxEVT_COMBOBOX, &ViewportOverlays::OnDisplayModeChosen, this);
    FillDisplayModeChoices(viewport, i);
    displayModeBoxes_[i]->SetQTVID(static_cast<int>(viewport->GetID()));
    displayModeBoxes_[i]->Bind(wxEVT_COMBOBOX, &ViewportOverlays::OnDisplayModeChosen, this);
    if (viewport == current) {
      ShowMaximizeImage(viewport->Maximized ? "arrowDown" : "arrowRight");
      FitFontToWidth(maximizeButton_);
    }
  }
}

void ViewportOverlays::UpdateHoverAlpha(int x, int y) {
  QTV_ViewportManager* manager = ViewportManager();
  QTV_Viewport* current = manager ? manager->GetCurrentViewport() : nullptr;
  // Only the current viewport's overlay and the maximize button follow the mouse. An index of -1,
  // for no current viewport, fails the range test below.
  const int index = current ? current->ViewportIndex : -1;
  if (index >= 0 && index < kViewportCount) viewportOverlays_[index]->UpdateHoverAlpha(x, y);
  maximizeOverlay_->UpdateHoverAlpha(x, y);
}

// Sets the direction of the fades and then advances each by a single step, so a fade moves on only
// as often as this is called.
void ViewportOverlays::UpdateVisibility() {
  const bool shown = mainWindow_ && mainWindow_->IsShown();
  const bool collapsed = IsOverlayCollapsed();
  int32_t rect[4];
  if (!shown || collapsed) {
    for (OverlayWindow* overlay : viewportOverlays_) overlay->FadeOut();
    maximizeOverlay_->FadeOut();
  } else {
    // Slots without a shown viewport are passed over; hiding their overlays is left to
    // LayoutOverlays.
    for (int i = 0; i < kViewportCount; ++i)
      if (ViewportAt(i, rect)) viewportOverlays_[i]->FadeIn();
    maximizeOverlay_->FadeIn();
  }
  for (OverlayWindow* overlay : viewportOverlays_) overlay->FadeStep();
  maximizeOverlay_->FadeStep();
}

// ---- Choices ----

void ViewportOverlays::FillOrientationChoices(QTV_Viewport* viewport, int index) {
  FreezeAll();
  std::vector<std::string> labels;
  // Holds one entry for each label except the "-" separators, in the same order. FindChoice
  // indexes it with the box's selection, so the two lists must be filled together, which is what
  // add is for.
  std::vector<OrientationChoice>& choices = orientationChoices_[index];
  choices.clear();
  const auto add = [&](std::string label, int32_t eventId = 0, bool autoView = false) {
    // The label is compared before it is moved into the list, as it can't be relied on afterwards.
    if (label != "-") choices.push_back({eventId, autoView});
    labels.push_back(std::move(label));
  };
  // Rows added without an event id, like this heading, send no request when chosen.
  add(Text(876));  // "Orientation"
  QTV_ViewportManager* manager = ViewportManager();
  const std::string label = manager ? manager->GetOrientationName(viewport) : std::string();
  if (viewport->IsViewLocked()) {
    add("Unlock", eEventToggleViewLocked);
    add(label);
  } else {
    add(Text(1459), eEventToggleViewLocked);  // "Lock"
    add("-");
    // Texts 874 .. 880 without 876: Front, Back, Left, Right, Top, Bottom.
    const int views[] = {874, 875, 877, 878, 879, 880};
    // Relies on the six view events having consecutive ids in the order of the views array: k = 2
    // pairs text 877, Left, with eEventFrontView + 2.
    for (int k = 0; k < 6; ++k) add(Text(views[k]), eEventFrontView + k);
    // The first viewport gets no copy rows. The automatic rows use the same events as the plain
    // ones and differ only in the flag that OnOrientationChosen passes on.
    if (index > 0) {
      add(Text(1455), eEventCopyMainViewport);  // "Copy Main"
      add("-");
      add(Text(1457), eEventCopyMainViewport, true);  // "Copy Main (Auto)"
      for (int k = 0; k < 6; ++k) add(Text(1352 + k), eEventFrontView + k, true);
    }
    add("-");
    add(Text(873));  // "User"
  }
  SetChoices(orientationBoxes_[index], labels, label);
}

void ViewportOverlays::FillDisplayModeChoices(QTV_Viewport* viewport, int index) {
  FreezeAll();
  ComboBox* box = displayModeBoxes_[index];
  box->Enable(!viewport->IsViewLocked());
  QTV_ViewportManager* manager = ViewportManager();
  // Zero means that no special mode is on. A nonzero value overrides the viewport's own mode,
  // which is why the channel and mode rows further down require special == 0 before they count as
  // chosen.
  const int special = manager ? manager->GetEffectiveSpecialDisplayMode() : 0;
  const int mode = viewport->DisplayMode;

  std::vector<std::string> labels;
  std::vector<DisplayChoice>& choices = displayChoices_[index];
  choices.clear();
  std::string chosen;
  const auto add = [&](std::string label, DisplayChoice choice, bool isChosen) {
    // Copies the label before it is moved away below.
    if (isChosen) chosen = label;
    if (label != "-") choices.push_back(std::move(choice));
    labels.push_back(std::move(label));
  };
  // The special modes, each run by its named action.
  add(Text(1588), {DisplayChoice::kAction, 0, "SetViewportHotSelection"}, special == 1);
  add(Text(1481), {DisplayChoice::kAction, 0, "SetViewportBrushTile"}, special == 2);
  add(Text(1717), {DisplayChoice::kAction, 0, "SetViewportResolutionVisualizer"}, special == 4);
  add(Text(1657), {DisplayChoice::kAction, 0, "SetViewportQuickRender"}, special == 3);
  add("-", {}, false);
  for (const char* channel : QTV_Material::kChannelNames) {
    // Display mode 3 shows a single channel, so the channel's name, compared without regard to
    // case, decides which row is chosen. That is also why the plain mode rows below have 1, 2, 4
    // and 5 but no 3.
    const bool shown = special == 0 && mode == 3 && strcasecmp(viewport->MaterialChannelName.GetData(), channel) == 0;
    add(std::string(QTV_Engine::GetChannelDisplayName(channel)) + " " + Text(1126),
        {DisplayChoice::kChannel, 0, channel}, shown);
  }
  add("-", {}, false);
  add(Text(1133), {DisplayChoice::kMode, 1, {}}, special == 0 && mode == 1);
  add(Text(1134), {DisplayChoice::kMode, 2, {}}, special == 0 && mode == 2);
  add(Text(1135), {DisplayChoice::kMode, 4, {}}, special == 0 && mode == 4);
  add(Text(1806), {DisplayChoice::kMode, 5, {}}, special == 0 && mode == 5);
  // If no row matched, chosen is still empty and no label is given as the current one.
  SetChoices(box, labels, chosen);
}

// Returns the index of the box that sent the event and sets the viewport. The result is -1 if the
// box isn't in the array, has no positive id, or its id doesn't lead to a viewport, so a valid
// index implies a non-null viewport.
int ViewportOverlays::FindBox(ComboBox* const boxes[], const wxCommandEvent& event, QTV_Viewport*& viewport) const {
  viewport = nullptr;
  for (int i = 0; i < kViewportCount; ++i) {
    if (boxes[i] != event.GetEventObject()) continue;
    // The box's engine id, as the event's source carries it.
    const int id = boxes[i]->GetQTVID();
    viewport = id > 0 ? dynamic_cast<QTV_Viewport*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id))) : nullptr;
    return viewport ? i : -1;
  }
  return -1;
}

template <class Choice>
const Choice* ViewportOverlays::FindChoice(ComboBox* const boxes[], const std::vector<Choice> choices[],
                                           const wxCommandEvent& event, QTV_Viewport*& viewport) const {
  const int index = FindBox(boxes, event, viewport);
  const int selection = event.GetSelection();
  // Rejects a selection of -1, which means nothing is selected, and one beyond the stored choices.
  if (index < 0 || selection < 0 || selection >= static_cast<int>(choices[index].size())) return nullptr;
  // Points into the stored list, so it is good only until the next refill clears that list.
  return &choices[index][selection];
}

void ViewportOverlays::OnDisplayModeChosen(wxCommandEvent& event) {
  QTV_Viewport* viewport;
  const DisplayChoice* chosen = FindChoice(displayModeBoxes_, displayChoices_, event, viewport);
  if (!chosen) return;
  const DisplayChoice& choice = *chosen;
  QTV_ViewportManager* manager = ViewportManager();
  switch (choice.kind) {
    case DisplayChoice::kAction:
      // A named action is given no viewport, unlike the two cases below, which act on the one the
      // box belongs to.
      if (App* app = App::Get())
        if (EventDispatch* dispatch = app->GetEventDispatch()) dispatch->RunActionByName(choice.name.c_str(), -1);
      break;
    case DisplayChoice::kMode:
      manager->SetViewportDisplayMode(viewport, choice.value);
      break;
    case DisplayChoice::kChannel:
      manager->SetViewportDisplayTextureChannel(viewport, choice.name.c_str());
      break;
    case DisplayChoice::kNone:
      break;
  }
  QTV_PostEvent(eEventUpdateViewportLayout);
}

void ViewportOverlays::OnOrientationChosen(wxCommandEvent& event) {
  QTV_Viewport* viewport;
  const OrientationChoice* chosen = FindChoice(orientationBoxes_, orientationChoices_, event, viewport);
  if (!chosen) return;
  const OrientationChoice& choice = *chosen;
  // The heading, the "User" row and the name shown while locked carry event id 0. For them only
  // the layout update at the end is posted.
  if (choice.eventId != 0) {
    auto* request = new QTVEvent;
    request->InitWithCallback(nullptr, static_cast<int32_t>(viewport->GetID()), choice.eventId);
    // Tells the automatic variant apart from the plain one, since both carry the same event id.
    if (choice.autoView) request->A[0] = 1;
    QTV_PostEventObject(request);
  }
  // Posted after the request, and also when the chosen row made none.
  QTV_PostEvent(eEventUpdateViewportLayout);
}

}  // namespace QTV::GUI
