// Overlay windows: small borderless frames floating over the canvas that fade
// in and out through window transparency and turn almost transparent while the
// pointer is over them. ViewportOverlays owns one per viewport, with the view
// orientation and display mode choices, and the maximise button over the
// current viewport.
#pragma once

#include <wx/event.h>
#include <wx/frame.h>

#include <cstdint>

#include "object/QTV_BaseClass.h"

class QTV_Viewport;
class wxCommandEvent;
class wxComboBox;
class wxStaticBitmap;

namespace QTV::GUI {

class OverlayWindow : public wxFrame {
 public:
  static constexpr int kOpaque = 255;
  static constexpr int kFadeOutStep = 64;

  explicit OverlayWindow(wxWindow* parent);

  // Shows the window, fading in where the window can be transparent.
  void FadeIn();
  // Hides the window, fading out where the window can be transparent.
  void FadeOut();
  // The fade's goal, clamped to [hover alpha, resting alpha].
  void SetTargetAlpha(int alpha);
  // Pointer at (x, y) screen pixels: over the window the hover alpha is the goal, else the resting alpha.
  void UpdateHoverAlpha(int x, int y);
  // One fade step towards the goal; a fade-out that reaches 0 hides the window.
  void FadeStep();

  int GetCurrentAlpha() const { return currentAlpha_; }
  int GetTargetAlpha() const { return targetAlpha_; }
  bool IsFadingOut() const { return fadingOut_; }
  void SetHoverAlpha(int alpha) { hoverAlpha_ = alpha; }
  int GetHoverAlpha() const { return hoverAlpha_; }
  int GetRestingAlpha() const { return restingAlpha_; }

 private:
  int currentAlpha_ = kOpaque;
  int targetAlpha_ = kOpaque;
  int fadeInStep_ = 32;
  bool fadingOut_ = false;
  int hoverAlpha_ = 64;
  int restingAlpha_ = kOpaque;
};

// An overlay that reopens a collapsed side panel; the main window gives it its button.
class ToggleFrameOverlay : public OverlayWindow {
 public:
  explicit ToggleFrameOverlay(wxWindow* parent) : OverlayWindow(parent) {}
  wxWindow* GetButton() const { return button_; }
  void SetButton(wxWindow* button) { button_ = button; }

 private:
  wxWindow* button_ = nullptr;
};

// The overlay windows in creation order (never shortened).
int32_t GetOverlayWindowCount();
OverlayWindow* GetOverlayWindowAt(int32_t index);  // null outside the list

// The side holders the viewport overlays keep clear of, given by the main window.
struct OverlaySideHolders {
  wxWindow* left = nullptr;
  wxWindow* top = nullptr;
  wxWindow* right = nullptr;  // counted only while shown
};

class ViewportOverlays : public QTV_BaseClass, public wxEvtHandler {
 public:
  static constexpr int kViewportCount = 4;

  ViewportOverlays(wxFrame* mainWindow, wxWindow* canvas);
  ~ViewportOverlays() override;

  static int32_t GetOverlayCount() { return GetOverlayWindowCount(); }
  static OverlayWindow* GetOverlayWindow(int32_t index) { return GetOverlayWindowAt(index); }

  void SetSideHolders(const OverlaySideHolders& holders) { holders_ = holders; }

  // Places the overlays over the shown viewports' rectangles on the canvas.
  virtual void LayoutOverlays();
  // Fills the choice boxes from the viewports' state.
  virtual void RefreshMenus();
  // The current viewport's and the maximise overlay's hover alpha for the pointer at (x, y).
  virtual void UpdateHoverAlpha(int x, int y);
  // Fades the overlays in or out with the main window and the collapsed mark, then one fade step each.
  virtual void UpdateVisibility();

  OverlayWindow* GetViewportOverlay(int index) const { return viewportOverlays_[index]; }
  OverlayWindow* GetMaximizeOverlay() const { return maximizeOverlay_; }
  wxComboBox* GetOrientationBox(int index) const { return orientationBoxes_[index]; }
  wxComboBox* GetDisplayModeBox(int index) const { return displayModeBoxes_[index]; }

 private:
  void OnOrientationChosen(wxCommandEvent& event);
  void OnDisplayModeChosen(wxCommandEvent& event);
  void FillOrientationChoices(QTV_Viewport* viewport, int index);
  void FillDisplayModeChoices(QTV_Viewport* viewport, int index);

  wxWindow* canvas_ = nullptr;
  wxFrame* mainWindow_ = nullptr;
  OverlayWindow* viewportOverlays_[kViewportCount] = {};
  OverlayWindow* maximizeOverlay_ = nullptr;
  wxComboBox* orientationBoxes_[kViewportCount] = {};
  wxComboBox* displayModeBoxes_[kViewportCount] = {};
  wxStaticBitmap* maximizeButton_ = nullptr;
  OverlaySideHolders holders_;
};

// A toolkit string from 8-bit bytes in the system code page (not UTF-8).
wxString StdStringToWxString(const std::string& text);

}  // namespace QTV::GUI
