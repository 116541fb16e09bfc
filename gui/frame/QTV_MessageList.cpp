// The drawn list: every row in the window's font, one line height apart,
// over the window's own background colour.
#include "frame/QTV_MessageList.h"

#include <wx/dcbuffer.h>

namespace QTV::GUI {

MessageList::MessageList(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, "listBox") {
  // The toolkit no longer erases the window before a paint event, as wxAutoBufferedPaintDC
  // requires, so OnPaint has to cover the whole client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &MessageList::OnPaint, this);
}

void MessageList::Insert(const wxArrayString& lines, unsigned pos) {
  // A position past the end appends. Inserting a, b at 1 into x, y gives x, a, b, y, since each
  // line goes one row further down than the last.
  if (pos > lines_.size()) pos = static_cast<unsigned>(lines_.size());
  for (size_t i = 0; i < lines.size(); ++i) lines_.Insert(lines[i], pos + i);
  // False leaves out the background erase, which OnPaint's Clear already covers.
  Refresh(false);
}

void MessageList::Delete(unsigned index) {
  if (index >= lines_.size()) return;
  lines_.RemoveAt(index);
  Refresh(false);
}

void MessageList::Clear() {
  lines_.Clear();
  Refresh(false);
}

void MessageList::Truncate(unsigned count) {
  if (count >= lines_.size()) return;
  lines_.RemoveAt(count, lines_.size() - count);
  Refresh(false);
}

bool MessageList::SetBackgroundColour(const wxColour& colour) {
  const bool changed = wxWindow::SetBackgroundColour(colour);
  if (changed) Refresh(false);
  return changed;
}

void MessageList::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  dc.SetTextForeground(GetForegroundColour());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const int height = GetClientSize().y;
  const int step = dc.GetCharHeight() + 2;
  // Starts at 2 and stops at the first row below the window. With a character height of 15 the
  // rows stand at 2, 19 and 36.
  for (size_t i = 0, y = 2; i < lines_.size() && static_cast<int>(y) < height; ++i, y += step)
    dc.DrawText(lines_[i], 4, static_cast<int>(y));
}

}  // namespace QTV::GUI
