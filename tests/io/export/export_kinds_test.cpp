// The file-dialog filters with the preferred kind first, the export window's
// chosen kind, the figure-host and DAZ Studio exports the registered manager
// offers, and the search of a node tree by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/QTV_CR2TreeNode.h"
#include "export/QTV_ExportKinds.h"
#include "io/manager/io_manager_scene.h"
#include "manager/QTV_IOManager.h"

namespace {

// The preferred kind is the program's: every case puts it back.
class PreferredKind {
 public:
  explicit PreferredKind(int32_t index) { QTV_IOManager::SetPreferredExportKind(index); }
  ~PreferredKind() { QTV_IOManager::SetPreferredExportKind(-1); }
};

const std::string kPng = "PNG Files|*.[pP][nN][gG]", kBmp = "BMP Files|*.[bB][mM][pP]",
                  kJpg = "JPG Files|*.[jJ][pP][gG]", kTga = "TGA Files|*.[tT][gG][aA]",
                  kTif = "TIF Files|*.[tT][iI][fF]";

TEST(ExportFilters, PreferredKindComesFirstInAnyList) {
  QTV_IOManager io;
  const struct {
    int32_t preferred;
    std::string filter;
  } cases[] = {
      {-1, kPng + "|" + kBmp + "|" + kJpg + "|" + kTga + "|" + kTif},
      {2, kJpg + "|" + kPng + "|" + kBmp + "|" + kTga + "|" + kTif},
      {3, kTga + "|" + kPng + "|" + kBmp + "|" + kJpg + "|" + kTif},
      {5, kPng + "|" + kBmp + "|" + kJpg + "|" + kTga + "|" + kTif},
  };
  for (const auto& c : cases) {
    PreferredKind preferred(c.preferred);
    EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(io.ImageExportKinds, nullptr), c.filter) << c.preferred;
  }

  // The heading lists every kind in list order, the preferred one included.
  QTV_ImportExportInfo png{0, "PNG", "PNG", "PNG", false}, tga{0, "TGA", "TGA", "TGA", false};
  const QTV_List<QTV_ImportExportInfo*> two{&png, &tga};
  {
    PreferredKind none(-1);
    EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(two, "All Image Files"),
              "All Image Files|*.[pP][nN][gG];*.[tT][gG][aA];|" + kPng + "|" + kTga);
  }
  {
    PreferredKind second(1);
    EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(two, "All Image Files"),
              "All Image Files|*.[pP][nN][gG];*.[tT][gG][aA];|" + kTga + "|" + kPng);
    // A one-kind list does not change with it; an empty one is empty.
    QTV_ImportExportInfo obj{1, "OBJ", "OBJ", "OBJ File", false};
    EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(QTV_List<QTV_ImportExportInfo*>{&obj}, nullptr),
              "OBJ Files|*.[oO][bB][jJ]");
    EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(QTV_List<QTV_ImportExportInfo*>(), nullptr), "");
  }
  // Names with blanks and parentheses are kept, extensions match any case.
  QTV_ImportExportInfo mor{13, "PZ2", "MOR (PZ2)", "MOR Injection File", false};
  QTV_ImportExportInfo templ{2, "qtvTemplate", "Template", "Template", false};
  EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(QTV_List<QTV_ImportExportInfo*>{&mor, &templ}, nullptr),
            "MOR (PZ2) Files|*.[pP][zZ]2|Template Files|*.[qQ][tT][vV][tT][eE][mM][pP][lL][aA][tT][eE]");
}

// A filter of many kinds comes whole, however long it grows.
TEST(ExportFilters, ManyKindsComeWhole) {
  std::vector<std::string> names;
  std::vector<QTV_ImportExportInfo> kinds;
  for (int i = 0; i < 60; ++i) names.push_back("KIND" + std::to_string(i));
  for (const std::string& name : names) kinds.push_back({0, name.c_str(), name.c_str(), name.c_str(), false});
  QTV_List<QTV_ImportExportInfo*> list;
  for (QTV_ImportExportInfo& kind : kinds) list.push_back(&kind);
  const std::string filter = QTV_IOManager::GetFileDialogDescription(list, "All Supported Files");
  EXPECT_GT(filter.size(), 1000u);
  EXPECT_EQ(filter.rfind("KIND59 Files|*.[kK][iI][nN][dD]59"), filter.size() - std::strlen("KIND59 Files|*.[kK][iI][nN][dD]59"));
  size_t entries = 0;
  for (size_t at = filter.find(" Files|"); at != std::string::npos; at = filter.find(" Files|", at + 1)) ++entries;
  EXPECT_EQ(entries, 61u) << "the heading and sixty kinds";
}

TEST(ExportKinds, CurrentExportKindRepairsItsIndex) {
  QTV_IOManager io;
  ASSERT_GT(io.ExportKinds.size(), 2u);
  io.ExportKinds.currentIndex = -1;
  EXPECT_EQ(io.GetCurrentExportKind(), io.ExportKinds[0]->kind);
  EXPECT_EQ(io.ExportKinds.currentIndex, 0);
  io.ExportKinds.currentIndex = 2;
  EXPECT_EQ(io.GetCurrentExportKind(), eFileKind_Template);
  io.ExportKinds.currentIndex = 999;
  EXPECT_EQ(io.GetCurrentExportKind(), io.ExportKinds[0]->kind);
  EXPECT_EQ(io.ExportKinds.currentIndex, 0);

  QTV_IOManager empty;
  QTV_FileKindList none;
  std::swap(static_cast<QTV_List<QTV_ImportExportInfo*>&>(empty.ExportKinds), static_cast<QTV_List<QTV_ImportExportInfo*>&>(none));
  EXPECT_EQ(empty.GetCurrentExportKind(), 0);
  EXPECT_EQ(empty.ExportKinds.currentIndex, -1);
  std::swap(static_cast<QTV_List<QTV_ImportExportInfo*>&>(empty.ExportKinds), static_cast<QTV_List<QTV_ImportExportInfo*>&>(none));

  io.SetImportFilePath("/tmp/figure.obj");
  EXPECT_EQ(io.GetImportFilePath(), "/tmp/figure.obj");
}

// The manager the io library registers runs the figure-host and DAZ Studio
// exports, and the export window offers their kinds.
using FigureHostExports = IOManagerScene;

TEST_F(FigureHostExports, TheRegisteredManagerOffersEveryOneOfThem) {
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  ASSERT_EQ(&io, io_);
  for (const QTV_IOOperation operation :
       {QTV_IOOperation::ExportMorphInjectionPose, QTV_IOOperation::WriteFigurioMaterialCollection,
        QTV_IOOperation::ExportFigurioMaterials, QTV_IOOperation::ExportCR2File,
        QTV_IOOperation::ExportDufMaterialPreset, QTV_IOOperation::ExportDufMaterials,
        QTV_IOOperation::ExportDsfMorphs})
    EXPECT_TRUE(io.IsOperationAvailable(operation)) << static_cast<int>(operation);
  for (const int32_t kind :
       {eFileKind_MorphInjection, eFileKind_CR2, eFileKind_MaterialInjection, eFileKind_DUF, eFileKind_DSF})
    EXPECT_TRUE(io.IsExportKindAvailable(kind)) << kind;
}

// Depth first: a node before its children, everything below an earlier
// sibling before a later sibling; names compared without case.
TEST(ExportKinds, TreeSearchIsDepthFirstWithoutCase) {
  auto* first = new QTV_CR2TreeNode("actor", "head", 0);
  auto* second = new QTV_CR2TreeNode("BODY", "", 0);
  first->InsertAfter(second);
  auto* deep = new QTV_CR2TreeNode("channels", "", 0);
  first->AddChild(deep);
  auto* found = new QTV_CR2TreeNode("Body", "inner", 0);
  deep->AddChild(found);
  auto* parentMatch = new QTV_CR2TreeNode("channels", "second", 0);
  second->AddChild(parentMatch);

  EXPECT_EQ(FindTreeNodeByName(first, "body"), found);
  EXPECT_EQ(FindTreeNodeByName(second, "body"), second) << "a node before its children";
  EXPECT_EQ(FindTreeNodeByName(deep, "channels"), deep);
  EXPECT_EQ(FindTreeNodeByName(found, "BODY"), found);
  EXPECT_EQ(FindTreeNodeByName(deep, "head"), nullptr) << "the search stays within the start's siblings";
  EXPECT_EQ(FindTreeNodeByName(first, "nothing"), nullptr);
  EXPECT_EQ(FindTreeNodeByName(nullptr, "body"), nullptr);
  second->Detach();
  delete second;
  delete first;
}

}  // namespace
