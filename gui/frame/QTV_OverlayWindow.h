// Overlay windows: small borderless frames floating over the canvas that fade
// in and out through window transparency and turn almost transparent while the
// pointer is over them. ViewportOverlays owns one per viewport, with the view
// orientation and display mode choices, and the maximise button over the
// current viewport.
#pragma once

#include <wx/event.h>
#include <wx/frame.h>

#include <cstdint>
#include <string>
#include <vector>

#include "object/QTV_BaseClass.h"
#include "widgets/QTV_BaseWindowCommon.h"

class QTV_Viewport;
class wxCommandEvent;

namespace QTV::GUI {

class ComboBox;
class ImagePanel;

class OverlayWindow : public wxFrame, public BaseWindowCommon {
 public:
  QTV_GUI_TOOLKIT_NAMES(wxFrame);
  static constexpr int kOpaque = 255;
  static constexpr int kFadeOutStep = 64;

  explicit OverlayWindow(wxWindow* parent);
  // Leaves the list of overlay windows (they normally live as long as the program).
  ~OverlayWindow() override;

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
  // The alpha away from the pointer (0 to 255), applied at once where the
  // window can be transparent, unless it is fading out.
  void SetRestingAlpha(int alpha);

  // Shown again, the window goes to the place last given to it.
  bool Show(bool show = true) override;

 protected:
  // Keeps the place given, for Show.
  void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

 private:
  // Show(true), which also reaches the screen when the toolkit took the
  // window as shown before it ever got there.
  void ShowOnScreen();

  // The place last given to the window (by Move or SetSize), on the screen.
  wxPoint place_ = wxDefaultPosition;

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

// The overlay windows in creation order; one that is destroyed leaves the list.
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
  ComboBox* GetOrientationBox(int index) const { return orientationBoxes_[index]; }
  ComboBox* GetDisplayModeBox(int index) const { return displayModeBoxes_[index]; }
  ImagePanel* GetMaximizeButton() const { return maximizeButton_; }

 private:
  // What an item of a box does, one per item that is not a separator. The
  // items are interface texts, so a choice is found by its index, never by its text.
  struct OrientationChoice {
    int32_t eventId = 0;  // 0: none
    bool autoView = false;
  };
  struct DisplayChoice {
    enum Kind { kNone, kAction, kMode, kChannel } kind = kNone;
    int32_t value = 0;  // display mode
    std::string name;   // action or material channel
  };

  void OnOrientationChosen(wxCommandEvent& event);
  void OnDisplayModeChosen(wxCommandEvent& event);
  void FillOrientationChoices(QTV_Viewport* viewport, int index);
  void FillDisplayModeChoices(QTV_Viewport* viewport, int index);
  void ShowMaximizeImage(const char* name);
  bool IsOverlayCollapsed();
  // The box's position among `boxes` and the viewport its engine id names;
  // -1 and null unless the event comes from one of them.
  int FindBox(ComboBox* const boxes[], const wxCommandEvent& event, QTV_Viewport*& viewport) const;
  // The choice the event picked in one of `boxes`; null when it names none.
  template <class Choice>
  const Choice* FindChoice(ComboBox* const boxes[], const std::vector<Choice> choices[], const wxCommandEvent& event,
                           QTV_Viewport*& viewport) const;

  wxWindow* canvas_ = nullptr;
  wxFrame* mainWindow_ = nullptr;
  OverlayWindow* viewportOverlays_[kViewportCount] = {};
  OverlayWindow* maximizeOverlay_ = nullptr;
  ComboBox* orientationBoxes_[kViewportCount] = {};
  ComboBox* displayModeBoxes_[kViewportCount] = {};
  ImagePanel* maximizeButton_ = nullptr;
  OverlaySideHolders holders_;
  std::vector<OrientationChoice> orientationChoices_[kViewportCount];
  std::vector<DisplayChoice> displayChoices_[kViewportCount];
};

// A toolkit string from 8-bit bytes in the system code page (not UTF-8).
wxString StdStringToWxString(const std::string& text);

}  // namespace QTV::GUI
