// The import dialog as the program shows it: the toolkit's file dialog (the
// program's dialog slot) with the input/output manager's filter, opened on a
// folder of OBJ files whose extensions come in every case. While the dialog
// runs, a timer reads the file list of its GTK chooser once the folder has
// loaded, checks the filters the chooser holds, and closes it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/QTV_App.h"
#include "base/QTV_Errors.h"
#include "gui/gui_test_support.h"
#include "manager/QTV_IOManager.h"
#include "programs/assembled_program.h"

namespace {

// Every tree view below `widget`, the chooser's internal children included.
void CollectTreeViews(GtkWidget* widget, std::vector<GtkTreeView*>& out) {
  if (GTK_IS_TREE_VIEW(widget)) out.push_back(GTK_TREE_VIEW(widget));
  if (!GTK_IS_CONTAINER(widget)) return;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer views) { CollectTreeViews(child, *static_cast<std::vector<GtkTreeView*>*>(views)); },
      &out);
}

// The texts of every row the tree views list (each text column of each row).
std::set<std::string> ListedTexts(GtkWidget* dialog) {
  std::vector<GtkTreeView*> views;
  CollectTreeViews(dialog, views);
  std::set<std::string> texts;
  for (GtkTreeView* view : views) {
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    if (!model) continue;
    const gint columns = gtk_tree_model_get_n_columns(model);
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row))
      for (gint column = 0; column < columns; ++column) {
        if (gtk_tree_model_get_column_type(model, column) != G_TYPE_STRING) continue;
        gchar* text = nullptr;
        gtk_tree_model_get(model, &row, column, &text, -1);
        if (text) texts.insert(text);
        g_free(text);
      }
  }
  return texts;
}

// The file dialog the toolkit is showing modally (the toolkit's file dialog
// is no member of its top-level window list), while registered.
class FileDialogWatch : public wxModalDialogHook {
 public:
  FileDialogWatch() { Register(); }
  ~FileDialogWatch() override { Unregister(); }
  wxFileDialog* shown = nullptr;

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) shown = file;
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == shown) shown = nullptr;
  }
};

// Whether the named filter of the chooser lets the file name through, as the
// chooser itself decides; -1 when it holds no filter of that name.
int FilterPasses(GtkFileChooser* chooser, const char* filterName, const char* fileName) {
  int answer = -1;
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* entry = filters; entry; entry = entry->next) {
    GtkFileFilter* filter = GTK_FILE_FILTER(entry->data);
    if (std::string(gtk_file_filter_get_name(filter) ? gtk_file_filter_get_name(filter) : "") != filterName) continue;
    GtkFileFilterInfo info = {};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = fileName;
    answer = gtk_file_filter_filter(filter, &info) ? 1 : 0;
    break;
  }
  g_slist_free(filters);
  return answer;
}

struct FilterCase {
  const char* filter;
  const char* file;
  int passes;
};

class ImportDialogTest : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    // The program's own file dialog in the dialog slot; the scene's
    // recorders keep every other slot (the scene puts them all back).
    const QTV_OS::Handlers scripted = QTV_OS::GetHandlers();
    QTV::GUI::QTV_SetupOSfunctions();
    const QTV_OS::FileDialogHandler program = QTV_OS::GetFileDialogHandler();
    QTV_OS::SetHandlers(scripted);
    QTV_SetErrorHandler(nullptr);
    QTV_OS::SetFileDialogHandler(program);
  }
};

TEST_F(ImportDialogTest, ListsObjFilesWhateverTheCaseOfTheirExtension) {
  const std::string folder = root_ + "/models/";
  std::filesystem::create_directories(folder);
  for (const char* name : {"a.obj", "B.OBJ", "c.Obj", "d.txt", "e.Png"}) std::ofstream(folder + name) << "v 0 0 0\n";
  engine_->importFolder = folder.c_str();

  // Read while the dialog runs.
  bool found = false;
  std::set<std::string> listed;
  std::vector<std::string> filterFailures;
  int ticks = 0;
  FileDialogWatch watch;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxFileDialog* dialog = watch.shown;
    if (!dialog) return;
    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    listed = ListedTexts(widget);
    const bool loaded = listed.count("a.obj") && listed.count("B.OBJ") && listed.count("c.Obj");
    // The folder loads in the background: give it up to 500 ticks.
    if (!loaded && ++ticks < 500) return;
    found = true;
    const FilterCase cases[] = {
        {"All Supported Files", "a.obj", 1}, {"All Supported Files", "B.OBJ", 1},
        {"All Supported Files", "c.Obj", 1}, {"All Supported Files", "e.Png", 1},
        {"All Supported Files", "d.txt", 0}, {"All Supported Files", "f.objz", 0},
        {"OBJ Files", "a.obj", 1},           {"OBJ Files", "B.OBJ", 1},
        {"OBJ Files", "c.Obj", 1},           {"OBJ Files", "e.Png", 0},
        {"PNG Files", "e.Png", 1},           {"PNG Files", "x.png", 1},
        {"CR2 Files", "fig.cr2", 1},         {"HR2 Files", "hair.Hr2", 1},
        {"All Supported Files", "hair.HRZ", 1},
        {"TIFF Files", "map.Tiff", 1},       {"TIFF Files", "map.tif", 0},
    };
    for (const FilterCase& c : cases) {
      const int passes = FilterPasses(GTK_FILE_CHOOSER(widget), c.filter, c.file);
      if (passes != c.passes)
        filterFailures.push_back(std::string(c.filter) + " on " + c.file + ": " + std::to_string(passes) +
                                 ", expected " + std::to_string(c.passes));
    }
    timer.Stop();
    dialog->EndModal(wxID_CANCEL);
  });
  timer.Start(20);

  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  EXPECT_FALSE(io.ImportDialog()) << "the dialog was closed without a choice";
  timer.Stop();
  ASSERT_TRUE(found) << "no file dialog was shown";
  std::string names;
  for (const std::string& text : listed) names += " '" + text + "'";
  for (const char* name : {"a.obj", "B.OBJ", "c.Obj", "e.Png"}) EXPECT_EQ(listed.count(name), 1u) << name << " in" << names;
  EXPECT_EQ(listed.count("d.txt"), 0u) << "the filter lets through only the importable kinds:" << names;
  EXPECT_TRUE(filterFailures.empty()) << ::testing::PrintToString(filterFailures);
  EXPECT_EQ(io.GetPendingImportPath(), "");
}

}  // namespace
