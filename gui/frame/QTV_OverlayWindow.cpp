// Overlay windows and their fades, and the viewport overlays with the
// orientation and display-mode choices of each viewport.
#include "frame/QTV_OverlayWindow.h"

#include <wx/combobox.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/QTV_Lists.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_Material.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

namespace {

std::vector<OverlayWindow*>& OverlayList() {
  static std::vector<OverlayWindow*> list;
  return list;
}

QTV_ViewportManager* ViewportManager() {
  return dynamic_cast<QTV_ViewportManager*>(QTV_Managers::Find(QTV_Managers::eViewport));
}

// Hides a shown window (the common hide of the interface, without a frame to raise).
void HideOverlay(wxWindow* window) {
  if (window->IsShown()) window->Hide();
}

}  // namespace

int32_t GetOverlayWindowCount() { return static_cast<int32_t>(OverlayList().size()); }

OverlayWindow* GetOverlayWindowAt(int32_t index) {
  if (index < 0 || index >= GetOverlayWindowCount()) return nullptr;
  return OverlayList()[index];
}

wxString StdStringToWxString(const std::string& text) { return wxString(text.c_str(), *wxConvCurrent); }

// ---- OverlayWindow ----

OverlayWindow::OverlayWindow(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT, "frame") {
  OverlayList().push_back(this);
  if (CanSetTransparent()) SetTransparent(static_cast<wxByte>(currentAlpha_));
  Bind(wxEVT_ACTIVATE, [](wxActivateEvent& event) { event.Skip(); });
}

void OverlayWindow::FadeIn() {
  if (!CanSetTransparent()) {
    Show(true);
    return;
  }
  Enable(true);
  if (!IsShown()) currentAlpha_ = 0;
  Show(true);
  targetAlpha_ = restingAlpha_;
  fadingOut_ = false;
}

void OverlayWindow::FadeOut() {
  if (!CanSetTransparent()) {
    HideOverlay(this);
    return;
  }
  Enable(false);
  fadingOut_ = true;
  targetAlpha_ = 0;
}

void OverlayWindow::SetTargetAlpha(int alpha) {
  if (!CanSetTransparent()) return;
  targetAlpha_ = std::min(std::max(alpha, hoverAlpha_), restingAlpha_);
}

void OverlayWindow::UpdateHoverAlpha(int x, int y) {
  if (!CanSetTransparent() || !IsShown()) return;
  const wxPoint origin = GetPosition() + GetClientAreaOrigin();
  const wxSize size = GetClientSize();
  const bool inside = x >= origin.x && x <= origin.x + size.x && y >= origin.y && y <= origin.y + size.y;
  SetTargetAlpha(inside ? hoverAlpha_ : restingAlpha_);
}

void OverlayWindow::FadeStep() {
  if (!CanSetTransparent() || currentAlpha_ == targetAlpha_) return;
  const int step = fadingOut_ ? kFadeOutStep : fadeInStep_;
  const int before = currentAlpha_;
  int alpha = currentAlpha_ < targetAlpha_ ? std::min(currentAlpha_ + step, targetAlpha_)
                                           : std::max(currentAlpha_ - step, targetAlpha_);
  alpha = std::max(alpha, fadingOut_ ? 0 : hoverAlpha_);
  alpha = std::min(alpha, restingAlpha_);
  currentAlpha_ = alpha;
  SetTransparent(static_cast<wxByte>(alpha));
  if (fadingOut_ && before != 0 && alpha == 0 && IsShown()) HideOverlay(this);
}

// ---- ViewportOverlays ----

ViewportOverlays::ViewportOverlays(wxFrame* mainWindow, wxWindow* canvas) : canvas_(canvas), mainWindow_(mainWindow) {
  for (int i = 0; i < kViewportCount; ++i) {
    OverlayWindow* overlay = new OverlayWindow(mainWindow);
    overlay->SetSize(200, 26);
    overlay->Hide();
    viewportOverlays_[i] = overlay;
    orientationBoxes_[i] = new wxComboBox(overlay, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(85, 26), 0,
                                          nullptr, wxCB_READONLY);
    orientationBoxes_[i]->SetToolTip(wxString::FromUTF8(QTV_UITextTable::GetText(1344)));
    displayModeBoxes_[i] = new wxComboBox(overlay, wxID_ANY, wxEmptyString, wxPoint(85, 0), wxSize(100, 26), 0,
                                          nullptr, wxCB_READONLY);
    displayModeBoxes_[i]->SetToolTip(wxString::FromUTF8(QTV_UITextTable::GetText(139)));
  }
  maximizeOverlay_ = new OverlayWindow(mainWindow);
  maximizeOverlay_->SetSize(20, 20);
  maximizeOverlay_->Hide();
}

ViewportOverlays::~ViewportOverlays() = default;

void ViewportOverlays::LayoutOverlays() {}

void ViewportOverlays::RefreshMenus() {}

void ViewportOverlays::UpdateHoverAlpha(int x, int y) {
  QTV_ViewportManager* manager = ViewportManager();
  QTV_Viewport* current = manager ? manager->GetCurrentViewport() : nullptr;
  const int index = current ? current->ViewportIndex : -1;
  if (index >= 0 && index < kViewportCount) viewportOverlays_[index]->UpdateHoverAlpha(x, y);
  maximizeOverlay_->UpdateHoverAlpha(x, y);
}

void ViewportOverlays::UpdateVisibility() {}

void ViewportOverlays::OnOrientationChosen(wxCommandEvent&) {}
void ViewportOverlays::OnDisplayModeChosen(wxCommandEvent&) {}
void ViewportOverlays::FillOrientationChoices(QTV_Viewport*, int) {}
void ViewportOverlays::FillDisplayModeChoices(QTV_Viewport*, int) {}

}  // namespace QTV::GUI
