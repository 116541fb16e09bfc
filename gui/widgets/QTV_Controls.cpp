#include "widgets/QTV_Controls.h"

#include <iterator>
#include <wx/settings.h>

#include <wx/dcmemory.h>
#include <wx/imaglist.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include "app/QTV_App.h"
#include "frame/QTV_UTF8.h"
#include "object/QTV_BaseClass.h"

namespace QTV::GUI {

namespace {

constexpr int kTreeFontPixels = 13;

// Makes the control, lets `create` run the toolkit's Create and attaches the
// common part; null when the toolkit refuses.
template <class Control, class CreateFn>
Control* MakeControl(CreateFn create) {
  auto* control = new Control();
  if (!control) return nullptr;
  if (!create(*control)) {
    delete control;
    return nullptr;
  }
  control->AttachToWindow(control);
  return control;
}

// ---- Tree icons: drawn at 32 by 32, scaled to 16 by 16 ----

enum class TreeIcon { Folder, EmptyBox, CheckedBox, Dot, Circle, Square, Gradient, Stack, Group, Eye, Brush, Star,
                      Lines, Diamond, Check, NoCheck, Mark, NoMark };

// The picture of each index; 0 and 1 are the same, and 2 and 3.
constexpr TreeIcon kTreeIcons[18] = {TreeIcon::Folder,  TreeIcon::Folder,  TreeIcon::EmptyBox, TreeIcon::EmptyBox,
                                     TreeIcon::CheckedBox, TreeIcon::Dot,  TreeIcon::Circle,   TreeIcon::Square,
                                     TreeIcon::Gradient, TreeIcon::Stack,  TreeIcon::Group,    TreeIcon::Eye,
                                     TreeIcon::Brush,   TreeIcon::Star,    TreeIcon::Check,    TreeIcon::NoCheck,
                                     TreeIcon::Mark,    TreeIcon::NoMark};

wxImage DrawTreeIcon(TreeIcon icon) {
  wxBitmap bitmap(32, 32, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxPoint diamond[4] = {{16, 3}, {29, 16}, {16, 29}, {3, 16}};
    switch (icon) {
      case TreeIcon::Folder:
        dc.SetBrush(wxBrush(wxColour(230, 190, 90)));
        dc.DrawRectangle(3, 9, 26, 19);
        dc.DrawRectangle(3, 5, 11, 5);
        break;
      case TreeIcon::EmptyBox: dc.DrawRectangle(5, 5, 22, 22); break;
      case TreeIcon::CheckedBox:
        dc.DrawRectangle(5, 5, 22, 22);
        dc.DrawLine(9, 16, 14, 22), dc.DrawLine(14, 22, 24, 9);
        break;
      case TreeIcon::Dot:
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawCircle(16, 16, 5);
        break;
      case TreeIcon::Circle:
        dc.SetBrush(wxBrush(wxColour(120, 160, 220)));
        dc.DrawCircle(16, 16, 12);
        break;
      case TreeIcon::Square:
        dc.SetBrush(wxBrush(wxColour(200, 80, 80)));
        dc.DrawRectangle(5, 5, 22, 22);
        break;
      case TreeIcon::Gradient:
        dc.GradientFillLinear(wxRect(4, 4, 24, 24), *wxBLACK, *wxWHITE);
        dc.DrawRectangle(4, 4, 24, 24);
        break;
      case TreeIcon::Stack:
        for (int i = 0; i < 3; ++i) dc.DrawRectangle(4 + 3 * i, 4 + 6 * i, 20, 10);
        break;
      case TreeIcon::Group:
        dc.DrawCircle(10, 10, 6), dc.DrawCircle(22, 10, 6), dc.DrawCircle(16, 22, 6);
        break;
      case TreeIcon::Eye:
        dc.DrawEllipse(3, 9, 26, 14);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawCircle(16, 16, 4);
        break;
      case TreeIcon::Brush:
        dc.DrawLine(6, 26, 24, 8);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawCircle(24, 8, 4);
        break;
      case TreeIcon::Star:
        dc.DrawLine(16, 3, 16, 29), dc.DrawLine(3, 16, 29, 16), dc.DrawLine(7, 7, 25, 25), dc.DrawLine(25, 7, 7, 25);
        break;
      case TreeIcon::Lines:
        for (int y = 7; y < 28; y += 6) dc.DrawLine(5, y, 27, y);
        break;
      case TreeIcon::Diamond: dc.DrawPolygon(4, diamond); break;
      case TreeIcon::Check: dc.DrawLine(6, 16, 13, 24), dc.DrawLine(13, 24, 27, 7); break;
      case TreeIcon::NoCheck: dc.DrawRectangle(8, 8, 16, 16); break;
      case TreeIcon::Mark:
        dc.SetBrush(wxBrush(wxColour(60, 160, 60)));
        dc.DrawPolygon(4, diamond);
        break;
      case TreeIcon::NoMark: dc.DrawPolygon(4, diamond); break;
    }
  }
  return bitmap.ConvertToImage();
}

}  // namespace

Button* CreateButton(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size) {
  auto* button = MakeControl<Button>([&](Button& b) {
    return b.Create(parent, id, FromUTF8(label), pos, size, wxBU_EXACTFIT, wxDefaultValidator, "button");
  });
  if (!button) return nullptr;
  FitFontToWidth(button);
  SetWindowBackgroundColour(button, button->GetBackgroundColour());
  button->Move(pos);
  return button;
}

ListBox* CreateListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style) {
  return MakeControl<ListBox>([&](ListBox& l) {
    return l.Create(parent, id, pos, size, 0, nullptr, style, wxDefaultValidator, "listBox");
  });
}

Notebook* CreateNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
  Notebook* notebook = MakeControl<Notebook>([&](Notebook& n) { return n.Create(parent, id, pos, size, 0, "notebook"); });
  if (notebook) notebook->SetForegroundColour(wxNullColour);
  return notebook;
}

bool Notebook::SetForegroundColour(const wxColour&) {
  return wxNotebook::SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
}

SpinButton* CreateSpinButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size) {
  auto* spin = MakeControl<SpinButton>([&](SpinButton& s) {
    return s.Create(parent, id, pos, size, wxSP_VERTICAL | wxSP_ARROW_KEYS, "wxSpinButton");
  });
  if (spin) spin->SetRange(0, 100);
  return spin;
}

StaticLine* CreateStaticLine(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style) {
  return MakeControl<StaticLine>([&](StaticLine& l) { return l.Create(parent, id, pos, size, style, "staticLine"); });
}

StaticText* CreateStaticText(wxWindow* parent, int id, const char* label, const wxPoint& pos, const wxSize& size) {
  // A label made at a given size keeps it: the toolkit would otherwise measure
  // the text and refit the label at every change of text or font (the
  // inherited font, then the program's), only for the row to size it back.
  const long style = size.x > 0 && size.y > 0 ? wxST_NO_AUTORESIZE : 0;
  return MakeControl<StaticText>(
      [&](StaticText& t) { return t.Create(parent, id, FromUTF8(label), pos, size, style, "staticText"); });
}

TextCtrl* CreateTextCtrl(wxWindow* parent, int id, const char* value, const wxPoint& pos, const wxSize& size,
                         long style) {
  auto* text = MakeControl<TextCtrl>([&](TextCtrl& t) {
    return t.Create(parent, id, FromUTF8(value), pos, size, style, wxDefaultValidator, "text");
  });
  if (text && App::Get()) App::Get()->ApplyThemeToTextControl(text);
  return text;
}

TreeCtrl* CreateTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style) {
  auto* tree = MakeControl<TreeCtrl>([&](TreeCtrl& t) {
    return t.Create(parent, id, pos, size, style, wxDefaultValidator, "treeCtrl");
  });
  if (!tree) return nullptr;
  if (App::Get()) App::Get()->ApplyThemeToTextControl(tree);
  SetFontPixelHeight(tree, kTreeFontPixels);
  tree->AssignImageList(BuildTreeImageList());
  return tree;
}

wxImageList* BuildTreeImageList() {
  auto* list = new wxImageList(16, 16, true, 18);
  for (int index = 0; index < static_cast<int>(std::size(kTreeIcons)); ++index)
    list->Add(wxBitmap(TreeIconPicture(index)));
  return list;
}

wxImage TreeIconPicture(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kTreeIcons))) return wxImage();
  wxImage picture = DrawTreeIcon(kTreeIcons[index]);
  if (picture.GetHeight() != 16) picture = picture.Scale(16, 16, wxIMAGE_QUALITY_NORMAL);
  return picture;
}

namespace {

// A tree item's link: the engine id, and the engine item as linked. A tree
// rebuilt on every update makes and deletes one for each of its items: they
// come from lists of free blocks instead of the heap.
class TreeItemLink final : public wxTreeItemData {
 public:
  TreeItemLink(int id, QTV_BaseClass* engineItem) : id(id), engineItem(engineItem) {}
  int id;
  QTV_BaseClass* engineItem;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};

union LinkBlock {
  LinkBlock* next;
  alignas(TreeItemLink) unsigned char bytes[sizeof(TreeItemLink)];
};

// Each thread's free blocks (a block freed on another thread than the one
// that made it joins that thread's list). The blocks come in slabs that stay
// for the program's life, all of them listed here.
LinkBlock*& FreeLinkBlocks() {
  static thread_local LinkBlock* head = nullptr;
  return head;
}
std::mutex gLinkSlabsLock;
std::vector<LinkBlock*>* gLinkSlabs = nullptr;

void* TreeItemLink::operator new(size_t size) {
  if (size != sizeof(TreeItemLink)) return ::operator new(size);
  LinkBlock*& head = FreeLinkBlocks();
  if (!head) {
    constexpr size_t kSlab = 1024;
    auto* slab = static_cast<LinkBlock*>(::operator new(kSlab * sizeof(LinkBlock)));
    for (size_t i = 0; i < kSlab; ++i) slab[i].next = i + 1 < kSlab ? &slab[i + 1] : nullptr;
    {
      std::lock_guard<std::mutex> lock(gLinkSlabsLock);
      if (!gLinkSlabs) gLinkSlabs = new std::vector<LinkBlock*>();
      gLinkSlabs->push_back(slab);
    }
    head = slab;
  }
  LinkBlock* block = head;
  head = block->next;
  return block;
}

void TreeItemLink::operator delete(void* block, size_t size) {
  if (!block) return;
  if (size != sizeof(TreeItemLink)) {
    ::operator delete(block);
    return;
  }
  LinkBlock*& head = FreeLinkBlocks();
  auto* freed = static_cast<LinkBlock*>(block);
  freed->next = head;
  head = freed;
}

// Lookups a tree answers by a scan of its links before it builds the table.
constexpr int kScannedLookups = 4;

}  // namespace

void TreeCtrl::LinkItem(const wxTreeItemId& item, QTV_BaseClass* engineItem) {
  if (!item.IsOk() || !engineItem) return;
  const int id = static_cast<int>(engineItem->GetID());
  if (wxTreeItemData* data = GetItemData(item); auto* link = dynamic_cast<TreeItemLink*>(data)) {
    link->id = id;
    link->engineItem = engineItem;
  } else {
    SetItemData(item, new TreeItemLink(id, engineItem));
  }
  links_.emplace_back(id, item);
  if (links_.size() >= compactAt_) {
    // Links made again and again without a clear: when most are outdated,
    // only each id's latest item stays, which is all that a lookup answers.
    if (links_.size() > 2 * GetCount()) {
      for (; indexed_ < links_.size(); ++indexed_) idToItem_[links_[indexed_].first] = links_[indexed_].second;
      links_.assign(idToItem_.begin(), idToItem_.end());
      indexed_ = links_.size();
    }
    compactAt_ = std::max(kFirstCompaction, 2 * links_.size());
  }
}

wxTreeItemId TreeCtrl::GetItemForId(int id) const {
  if (indexed_ < links_.size() && scans_ < kScannedLookups) {
    // A few lookups after a fill: the latest link of the id, by a scan.
    ++scans_;
    for (size_t at = links_.size(); at > 0; --at)
      if (links_[at - 1].first == id) return links_[at - 1].second;
    return wxTreeItemId();
  }
  for (; indexed_ < links_.size(); ++indexed_) idToItem_[links_[indexed_].first] = links_[indexed_].second;
  const auto found = idToItem_.find(id);
  return found == idToItem_.end() ? wxTreeItemId() : found->second;
}

int TreeCtrl::GetIdForItem(const wxTreeItemId& item) const {
  const auto* link = item.IsOk() ? dynamic_cast<const TreeItemLink*>(GetItemData(item)) : nullptr;
  return link ? link->id : -1;
}

QTV_BaseClass* TreeCtrl::GetLinkedItem(const wxTreeItemId& item) const {
  const auto* link = item.IsOk() ? dynamic_cast<const TreeItemLink*>(GetItemData(item)) : nullptr;
  return link && link->id > 0 ? link->engineItem : nullptr;
}

void TreeCtrl::DeleteAllItems() {
  wxTreeCtrl::DeleteAllItems();
  // Both keep their storage for the next fill.
  links_.clear();
  idToItem_.clear();
  indexed_ = 0;
  scans_ = 0;
  compactAt_ = kFirstCompaction;
}

int TreeCtrl::OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) {
  return GetItemText(a).Cmp(GetItemText(b));
}

}  // namespace QTV::GUI
