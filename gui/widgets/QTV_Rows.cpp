#include "widgets/QTV_Rows.h"

#include "actions/QTV_WX_EventDispatch.h"
#include "frame/QTV_UTF8.h"
#include "graphics/QTV_GL_Textures.h"

namespace QTV::GUI {

ImagePanel* BaseWindowUtilities::AddImage(wxWindow* panel, const QTV_GL_Texture* texture, const char* name,
                                          const char* help, const EventCommand& command) {
  if (!texture) return nullptr;
  auto* image = new ImagePanel(panel, texture->pixels, texture->width, texture->height, texture->hasAlpha);
  if (!image) return nullptr;
  image->SetLabel(FromUTF8(name));
  SetToolTip(image, help);
  image->SetQTVID(command.id);
  image->SetSize(texture->width, texture->height);
  AdvancePast(image);
  // Moved to the cursor after the advance: one image width and gap right of where it started.
  image->Move(GetCursor());
  NewRow();
  if (!command.IsEmpty()) image->SetLeftClickCommand(command);
  image->AttachHotkeyAssignment(command);
  return image;
}

}  // namespace QTV::GUI
