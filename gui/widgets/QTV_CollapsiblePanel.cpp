#include "widgets/QTV_CollapsiblePanel.h"

#include "app/QTV_App.h"
#include "base/QTV_Errors.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Textures.h"
#include "platform/QTV_OS.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_ImagePanel.h"

namespace QTV::GUI {

namespace {

constexpr const char* kArrowCollapsed = "arrowRight";
constexpr const char* kArrowExpanded = "arrowDown";
constexpr const char* kOutOfDateMessage =
    "Graphic.dat file is out of date. Please re-install the latest version of this software.";

// The header strip and the content panel only hold the section's parts and
// never scroll: they are made without the toolkit's scroll bars.
class SectionPart : public PanelBase {
 public:
  explicit SectionPart(wxWindow* parent) : PanelBase(parent, NoScrollBars{}) {}
};

}  // namespace

bool CheckSectionArrowGraphic() {
  if (QTV_GL_FindTexture(kArrowCollapsed)) return true;
  QTV_OS::ShowError("%s", kOutOfDateMessage);
  QTV_OS::Exit(QTV_kErrorExitCode);
}

CollapsiblePanel::CollapsiblePanel(wxWindow* parent, bool* stateFlag, const char* title, const char* help)
    : PanelBase(parent) {
  stateFlag_ = stateFlag;
  collapsed_ = stateFlag ? *stateFlag : false;
  header_ = new SectionPart(this);
  if (App* app = App::Get()) app->ApplyThemeToDragBar(header_);
  title_ = CreateStaticText(header_, -1, title ? title : "", wxDefaultPosition, wxDefaultSize);
  QTV::GUI::SetToolTip(this, help);
  QTV::GUI::SetToolTip(title_, help);
  header_->SetWindowStyle(header_->GetWindowStyle() | wxBORDER_RAISED);
  content_ = new SectionPart(this);
  header_->Bind(wxEVT_LEFT_DOWN, &CollapsiblePanel::OnClick, this);
  title_->Bind(wxEVT_LEFT_DOWN, &CollapsiblePanel::OnClick, this);
  if (parent) SetSize(parent->GetSize().GetWidth(), 10);
  // The graphics file was checked at start-up; a graphic missing now only
  // leaves the header without its arrow.
  if (const QTV_GL_Texture* arrow = QTV_GL_FindTexture(kArrowCollapsed)) {
    arrow_ = new ImagePanel(header_, arrow->pixels, arrow->width, arrow->height, arrow->hasAlpha);
    arrow_->Move(2, 2);
    arrow_->Bind(wxEVT_LEFT_DOWN, &CollapsiblePanel::OnClick, this);
    ShowArrowForState();
  }
  ArrangeParts();
}

void CollapsiblePanel::ShowArrowForState() {
  if (!arrow_) return;
  const QTV_GL_Texture* texture = QTV_GL_FindTexture(collapsed_ ? kArrowCollapsed : kArrowExpanded);
  if (texture) arrow_->SetImage(texture->pixels, texture->width, texture->height, texture->hasAlpha);
}

void CollapsiblePanel::ArrangeParts() {
  const int w = GetSize().GetWidth();
  const int c = content_->GetContentBottom();
  title_->Move(kHeaderHeight, 0);
  content_->Move(0, kHeaderHeight);
  SetSize(w, collapsed_ ? kHeaderHeight : kHeaderHeight + c);
  header_->SetSize(w, kHeaderHeight);
  content_->SetSize(w, c);
}

void CollapsiblePanel::Toggle() {
  if (App* app = App::Get()) app->FreezeAllWindows();
  collapsed_ = !collapsed_;
  if (stateFlag_) *stateFlag_ = collapsed_;
  ShowArrowForState();
  ArrangeParts();
  QTV_PostEvent(eEventRebuildToolPage);
}

}  // namespace QTV::GUI
