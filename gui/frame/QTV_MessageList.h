// A list of text lines drawn by the program itself: its background colour
// and rows reach the screen on every toolkit backend (a native list box on
// GTK ignores a changed background).
#pragma once

#include <wx/arrstr.h>
#include <wx/window.h>

namespace QTV::GUI {

class MessageList : public wxWindow {
 public:
  MessageList(wxWindow* parent, const wxPoint& pos, const wxSize& size);

  unsigned GetCount() const { return static_cast<unsigned>(lines_.size()); }
  const wxString& GetString(unsigned index) const { return lines_[index]; }
  // Inserts the lines before row `pos`, in their order.
  void Insert(const wxArrayString& lines, unsigned pos);
  void Delete(unsigned index);
  void Clear();
  // Keeps only the first `count` rows.
  void Truncate(unsigned count);
  bool SetBackgroundColour(const wxColour& colour) override;

 private:
  void OnPaint(wxPaintEvent& event);

  wxArrayString lines_;
};

}  // namespace QTV::GUI
