// The input/output manager: file kinds by extension, the import dialog,
// opening files by kind and the OBJ import into a running engine (the model,
// render and io libraries registered as the program does), with good and
// broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_ImageLoader.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "io/manager/io_manager_scene.h"
#include "qtv_engine_scene.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "qtv_test_data.h"

namespace {

// The known good OBJ file of these tests; it has 5856 polygons, and its texture lies in the same
// folder.
std::string SpotFile() { return QTV_TestDataFile("/models/spot/spot_triangulated.obj"); }

// ---- File kinds ----

struct KindCase {
  const char* path;
  int32_t kind;
};

// Checks the number given for each extension, whatever its case, and -1 for a path that has none
// or an unknown one.
TEST(IOManagerFileKinds, KindOfEachExtensionWithoutCase) {
  // A dot in a folder name is no extension, so "/art.old/model" gives -1. In "shirt.dsf#shirt-1"
  // the part after the '#' keeps the name from matching, although "shirt.dsf" alone gives 10.
  const KindCase cases[] = {
      {"/art/Model.OBJ", 1},      {"model.Obj", 1},           {"body.objz", 1},
      {"body.obz", 1},            {"/art.old/model", -1},     {"model", -1},
      {"shirt.dsf#shirt-1", -1},  {"shirt.dsf", 10},          {"scene.DUF", 9},
      {"hair.hrz", 8},            {"hair.HR2", 8},            {"prop.ppz", 7},
      {"figure.cr2", 6},          {"figure.CRZ", 6},          {"groups.DisplayGroupSet", 5},
      {"morphs.morset", 4},       {"selection.SELSET", 3},    {"head.qtvtemplate", 2},
      {"scene.fbx", 11},          {"pose.pz2", -1},           {"map.png", 0},
      {"map.JPEG", 0},            {"map.tiff", 0},            {"map.tga", 0},
      {"project.ternvale", -1},   {"", -1},                   {"trailing.", -1},
  };
  QTV_IOManager io;
  for (const KindCase& c : cases) EXPECT_EQ(io.GetFileKindForExtension(c.path), c.kind) << c.path;
  // A null path is accepted and counts as a path without an extension.
  EXPECT_EQ(io.GetFileKindForExtension(nullptr), -1);
}

// What two separate lookups give for one path: the kind number and the import record.
struct RecordCase {
  const char* path;
  const char* extension;    // of the record found, or null for none
  const char* displayName;
  bool hasPanel;
  int32_t kind;             // of the extension map
};

// The two lookups need not agree. "model.objz" has kind 1 but no record, so code that has a kind
// must still check the record for null.
TEST(IOManagerFileKinds, RecordsOfTheCombinedImportList) {
  const RecordCase cases[] = {
      {"hair.hrz", "hrz", "Compressed HR2 File", true, 8},
      {"morph.dsf", "DSF", "DSF Morph", false, 10},
      {"scene.qtvtemplate", "qtvTemplate", "Ternvale Template", false, 2},
      {"/art/face.PNG", "PNG", "PNG", true, 0},  // the image import record, never the sculpted prim
      {"photo.jpeg", "JPEG", "JPEG", true, 0},
      {"scan.TIFF", "TIFF", "TIFF", true, 0},
      {"model.obj", "OBJ", "OBJ File", true, 1},
      {"model.objz", nullptr, nullptr, false, 1},  // read inflated, no record of its own
      {"pose.pz2", nullptr, nullptr, false, -1},    // export only
      {"shape.3ds", nullptr, nullptr, false, -1},
      {"model", nullptr, nullptr, false, -1},
  };
  QTV_IOManager io;
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(io.GetFileKindForExtension(c.path), c.kind);
    const QTV_ImportExportInfo* info = io.GetImportExportInfoForFile(c.path);
    // The remaining fields mean nothing without a record, so the case ends here.
    if (!c.extension) {
      EXPECT_EQ(info, nullptr);
      continue;
    }
    ASSERT_NE(info, nullptr);
    // The extension is compared as the record spells it: "morph.dsf" finds "DSF" and "hair.hrz"
    // finds "hrz", so the lookup ignores case but does not change the record.
    EXPECT_STREQ(info->extension, c.extension);
    EXPECT_STREQ(info->displayName, c.displayName);
    EXPECT_EQ(info->hasPanel, c.hasPanel);
    // Compares pointers, not contents: the lookup hands out the manager's own record, which goes
    // away with the manager and must not be deleted by the caller.
    EXPECT_NE(std::find(io.AllImportKinds.begin(), io.AllImportKinds.end(), info), io.AllImportKinds.end())
        << "a record of the manager's own list";
  }
}

// Fixes the order of the lists, because positions in them are used as they stand, here as well as
// in the entries of the file dialog.
TEST(IOManagerFileKinds, ListsInTheirOrder) {
  QTV_IOManager io;
  // Joins the extensions of a list with single spaces, so a whole list can be compared as one
  // string.
  const auto extensions = [](const QTV_FileKindList& list) {
    std::string out;
    for (const QTV_ImportExportInfo* info : list) out += std::string(out.empty() ? "" : " ") + info->extension;
    return out;
  };
  EXPECT_EQ(extensions(io.ImageExportKinds), "PNG BMP JPG TGA TIF");
  EXPECT_EQ(extensions(io.ImageImportKinds), "PNG BMP JPG JPEG TGA TIF TIFF");
  // PZ2 stands here twice, at positions 8 and 10, so an extension does not identify an export
  // record by itself; the checks further down tell them apart by description and kind.
  EXPECT_EQ(extensions(io.ExportKinds),
            "MULTIPLE OBJ qtvTemplate FBX PNG SelSet MorSet DisplayGroupSet PZ2 CR2 PZ2 DUF DSF");
  EXPECT_EQ(extensions(io.ImportKinds), "OBJ qtvTemplate SelSet MorSet DisplayGroupSet CR2 CRZ PP2 PPZ HR2 hrz DUF DSF FBX");
  // The combined list is the 14 import records followed by the 7 image records, 21 in all.
  // Position 14 is thus the first image record, and both loops compare pointers to show that the
  // records are shared and not copied.
  ASSERT_EQ(io.AllImportKinds.size(), io.ImportKinds.size() + io.ImageImportKinds.size());
  for (size_t i = 0; i < io.ImportKinds.size(); ++i) EXPECT_EQ(io.AllImportKinds[i], io.ImportKinds[i]);
  for (size_t i = 0; i < io.ImageImportKinds.size(); ++i)
    EXPECT_EQ(io.AllImportKinds[io.ImportKinds.size() + i], io.ImageImportKinds[i]);
  for (const QTV_FileKindList* list : {&io.ImageExportKinds, &io.ImageImportKinds, &io.ExportKinds, &io.ImportKinds})
    EXPECT_EQ(list->currentIndex, 0);
  // The combined list starts with no current entry, where the four others start at their first
  // one.
  EXPECT_EQ(io.AllImportKinds.currentIndex, -1);

  // The PNG at position 4 of the export list is the sculpted prim and not the image format, which
  // has its own record in the image lists.
  const QTV_ImportExportInfo* prim = io.ExportKinds[4];
  EXPECT_EQ(prim->kind, eFileKind_SculptedPrim);
  EXPECT_STREQ(prim->description, "Sculpted Prim");
  EXPECT_STREQ(io.ExportKinds[0]->displayName, "Image Maps");
  EXPECT_STREQ(io.ExportKinds[8]->description, "MOR (PZ2)");
  EXPECT_EQ(io.ExportKinds[10]->kind, eFileKind_MaterialInjection);
  EXPECT_TRUE(io.ExportKinds[2]->hasPanel) << "the template export has options, its import none";
  EXPECT_FALSE(io.ImportKinds[1]->hasPanel);
  // Each list owns its records apart from the others: no record is shared
  // but those of the combined list, which the manager deletes once.
  std::set<const QTV_ImportExportInfo*> owned;
  // The insert reports false for a pointer already in the set, so a record standing in two of
  // these four lists, or twice in one, fails here.
  for (const QTV_FileKindList* list : {&io.ImageExportKinds, &io.ImageImportKinds, &io.ExportKinds, &io.ImportKinds})
    for (const QTV_ImportExportInfo* info : *list) EXPECT_TRUE(owned.insert(info).second);
}

TEST(IOManagerFileKinds, ManagersComeAndGoWithTheirRecords) {
  // Each record is deleted once although the import records also stand in
  // the combined list (a second delete aborts the process).
  for (int i = 0; i < 3; ++i) {
    auto* io = new QTV_IOManager;
    // 14 import records and 7 image records; these are the ones that stand in two lists while the
    // manager is deleted.
    EXPECT_EQ(io->AllImportKinds.size(), 21u);
    delete io;
  }
}

// The filter is a chain of title and pattern pairs separated by '|'. The checks take the long
// import filter in pieces and compare the shorter ones whole.
TEST(IOManagerFileKinds, DialogFilters) {
  QTV_IOManager io;
  // The heading lists all 21 extensions, each followed by ';'; one entry per
  // kind follows, named by its short name. Every letter of a pattern is a
  // class of both its cases.
  const std::string filter = io.GetImportFileDialogDescription();
  // The first '|' ends the heading's title and the second ends its patterns, so the text before
  // the second one is the whole heading entry.
  const size_t headingEnd = filter.find('|', filter.find('|') + 1);
  const std::string heading = filter.substr(0, headingEnd);
  // Searching backwards from position 0 can match only at the start, so this tests how the heading
  // begins.
  EXPECT_EQ(heading.rfind("All Supported Files|*.[oO][bB][jJ];*.[qQ][tT][vV][tT][eE][mM][pP][lL][aA][tT][eE];", 0), 0u)
      << heading;
  // The last pattern has its ';' too, which makes the count equal to the 21 extensions and not one
  // less.
  EXPECT_EQ(std::count(heading.begin(), heading.end(), ';'), 21);
  EXPECT_NE(filter.find("|OBJ Files|*.[oO][bB][jJ]|"), std::string::npos) << filter;
  // The entry for hrz is titled "HR2 Files", as the title comes from the short name and the
  // pattern from the extension.
  EXPECT_NE(filter.find("|HR2 Files|*.[hH][rR][zZ]|"), std::string::npos) << filter;
  // The distance from the last match to the end equals the length of the entry, so it is the last
  // one and no '|' follows it.
  EXPECT_EQ(filter.size() - filter.rfind("|TIFF Files|*.[tT][iI][fF][fF]"), std::strlen("|TIFF Files|*.[tT][iI][fF][fF]"))
      << filter;

  EXPECT_EQ(io.GetImageFileDialogDescription(),
            "All Image Files|*.[pP][nN][gG];*.[bB][mM][pP];*.[jJ][pP][gG];*.[jJ][pP][eE][gG];*.[tT][gG][aA];"
            "*.[tT][iI][fF];*.[tT][iI][fF][fF];|PNG Files|*.[pP][nN][gG]|BMP Files|*.[bB][mM][pP]"
            "|JPG Files|*.[jJ][pP][gG]|JPEG Files|*.[jJ][pP][eE][gG]|TGA Files|*.[tT][gG][aA]"
            "|TIF Files|*.[tT][iI][fF]|TIFF Files|*.[tT][iI][fF][fF]");

  // Any list, with or without a heading.
  QTV_ImportExportInfo project{0, "ternvale", "Project", "Project", false};
  // Both records live on the stack and the list holds just their addresses; no manager owns them,
  // so they must outlast the calls below.
  QTV_ImportExportInfo legacy{0, "Quellor", "Legacy Project", "Legacy Project", false};
  const QTV_List<QTV_ImportExportInfo*> projects{&project, &legacy};
  EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(projects, "All Project Files"),
            "All Project Files|*.[tT][eE][rR][nN][vV][aA][lL][eE];*.[qQ][uU][eE][lL][lL][oO][rR];"
            "|Project Files|*.[tT][eE][rR][nN][vV][aA][lL][eE]|Legacy Project Files|*.[qQ][uU][eE][lL][lL][oO][rR]");
  // Without a heading the filter begins with the first entry, and the patterns carry no ';', which
  // belongs to the heading alone.
  EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(projects, nullptr),
            "Project Files|*.[tT][eE][rR][nN][vV][aA][lL][eE]|Legacy Project Files|*.[qQ][uU][eE][lL][lL][oO][rR]");
  EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(io.ImageExportKinds, ""),
            "PNG Files|*.[pP][nN][gG]|BMP Files|*.[bB][mM][pP]|JPG Files|*.[jJ][pP][gG]|TGA Files|*.[tT][gG][aA]"
            "|TIF Files|*.[tT][iI][fF]");
  EXPECT_EQ(QTV_IOManager::GetFileDialogDescription(QTV_List<QTV_ImportExportInfo*>(), nullptr), "");
}

// A digit has no case and stays as it is, so CR2 ends in a bare 2. A null extension gives the same
// pattern as one without letters.
TEST(IOManagerFileKinds, AnyCasePatterns) {
  const std::pair<const char*, const char*> cases[] = {
      {"OBJ", "*.[oO][bB][jJ]"}, {"hrz", "*.[hH][rR][zZ]"}, {"CR2", "*.[cC][rR]2"}, {"", "*."}, {nullptr, "*."},
  };
  for (const auto& [extension, pattern] : cases)
    EXPECT_EQ(QTV_IOManager::GetAnyCasePattern(extension), pattern) << (extension ? extension : "(null)");
}

// The text after the last dot counts, but only if no folder separator follows that dot.
TEST(IOManagerFileKinds, ExtensionStopsAtFolders) {
  EXPECT_EQ(QTV_IOManager::GetFileExtension("/a/b.c/d"), "");
  EXPECT_EQ(QTV_IOManager::GetFileExtension("/a/b.c/d.e"), "e");
  // A backslash ends a folder name here as well, so the dot in "Art.Old" is not taken for the
  // start of an extension.
  EXPECT_EQ(QTV_IOManager::GetFileExtension("C:\\Art.Old\\model"), "");
  EXPECT_EQ(QTV_IOManager::GetFileExtension("name.tar.gz"), "gz");
}

// ---- In a running engine ----

TEST_F(IOManagerScene, ImportedObjIsTheCurrentObjectFramedInEveryViewport) {
  viewports_->SetViewportSetup(4);  // four viewports shown
  io_->ImportFileByKind(SpotFile().c_str());
  ASSERT_EQ(CountObjects(), 1);
  QTV_Object* object = objects_->GetCurrentObject().Raw();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "spot_triangulated.obj");
  EXPECT_STREQ(object->FileName.c_str(), SpotFile().c_str());
  ASSERT_NE(object->GetMesh(), nullptr);
  EXPECT_EQ(object->GetMesh()->GetPolygonCount(), 5856);
  EXPECT_EQ(io_->GetPendingImportPath(), SpotFile());
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.front(), "Importing the file " + SpotFile());
  // The text after << is evaluated only when the check fails, which means there is a first warning
  // to show; front() is not called on an empty list.
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
  // The import folder follows the file.
  EXPECT_STREQ(engine_->importFolder.c_str(), (std::string(TERNVALE_TESTDATA) + "/models/spot/").c_str());

  // Every viewport looks at the centre of the mesh's box, zoomed to its radius.
  float lo[3], hi[3];
  const QTV_Mesh* mesh = object->GetMesh();
  // The box starts from vertex 0 and not from zero, since a mesh away from the origin would
  // otherwise get a box stretched to include it. The loop below can then begin at vertex 1.
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = mesh->GetBasePositions()[0][k];
  for (int32_t v = 1; v < mesh->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], mesh->GetBasePositions()[v][k]);
      hi[k] = std::fmax(hi[k], mesh->GetBasePositions()[v][k]);
    }
  // Goes through every viewport the manager has, up to kViewportCount, and not just the ones the
  // setup shows.
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* viewport = viewports_->GetViewport(i);
    float lookAt[3];
    viewport->CopyLookAt(lookAt);
    // The centre is worked out here from the base positions, so a small tolerance allows for a
    // different order of rounding in the engine.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lookAt[k], (lo[k] + hi[k]) / 2.0f, 1e-4f) << "viewport " << i;
    EXPECT_GT(viewport->GetFramingZoom(), 0.1f) << "viewport " << i;
  }
}

TEST_F(IOManagerScene, SecondImportKeepsTheFirstObject) {
  io_->ImportFileByKind(SpotFile().c_str());
  // The pointer is used again after the second import, which works because importing adds an
  // object and removes none.
  QTV_Object* first = objects_->GetCurrentObject().Raw();
  io_->ImportFileByKind(SpotFile().c_str());
  EXPECT_EQ(CountObjects(), 2);
  EXPECT_NE(objects_->GetCurrentObject().Raw(), first);
  // The second import marks the object that was there before it, so old and new objects can be
  // told apart.
  EXPECT_TRUE(first->GetCustomPropertyBool("import/temp/previouslyLoaded"));
}

struct BrokenObj {
  const char* name;
  std::string bytes;
};

// Each file has a known extension and reaches the OBJ reader, which must reject it by its content,
// warn with the full path and leave the scene empty.
TEST_F(IOManagerScene, BrokenObjFilesGiveAnErrorAndNoObject) {
  // The binary case gives its length explicitly. Built from the literal alone, the string would
  // stop at the first zero byte and repeat the empty case.
  const BrokenObj cases[] = {
      {"empty.obj", ""},
      {"words.obj", "this is not a mesh\nat all\n"},
      {"faces_only.obj", "f 1 2 3\nf 2 3 4\n"},
      {"binary.obj", std::string("\x00\xff\x13v\x00\x01 f\xfe\n\x00", 12)},
      {"comments.obj", "# v 1 2 3\n# f 1 2 3\n"},
  };
  for (const BrokenObj& c : cases) {
    // Cleared for each file, so a warning about an earlier one cannot satisfy the check.
    log_.warnings.clear();
    const std::string path = WriteFile(c.name, c.bytes);
    io_->ImportFileByKind(path.c_str());
    EXPECT_EQ(CountObjects(), 0) << c.name;
    EXPECT_TRUE(WarnedWith("Error importing the file " + path)) << c.name;
  }
}

// Cuts the text after every possible byte, so the reader meets half numbers, half keywords and
// faces with too few corners. The last face names vertex 9 although there are four.
TEST_F(IOManagerScene, EveryPrefixOfAnObjImportsOrFailsCleanly) {
  const std::string text =
      "# a quad and a triangle\nmtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\n"
      "g front\nusemtl skin\nf 1/1 2/2 3/1 4/2\nf 1 3 4\nf 1 2 9\n";
  // The upper bound is included: length 0 writes an empty file, and the last round writes the
  // whole text.
  for (size_t length = 0; length <= text.size(); ++length) {
    log_.warnings.clear();
    // Objects of the earlier rounds stay in the scene, so a round is judged by the difference and
    // not by the total.
    const int before = CountObjects();
    // The same file is written again each time; opening the stream cuts it to nothing first, so no
    // bytes of an earlier round remain.
    const std::string path = WriteFile("prefix.obj", text.substr(0, length));
    io_->ImportFileByKind(path.c_str());
    const int added = CountObjects() - before;
    ASSERT_TRUE(added == 0 || added == 1) << length;
    if (added == 0) {
      // A round that adds no object must say so; a failure without a warning is not accepted.
      EXPECT_TRUE(WarnedWith("Error importing the file")) << "prefix of " << length << " bytes";
    }
  }
}

TEST_F(IOManagerScene, MissingFileWhoseSearchIsCancelledImportsNothing) {
  // The folder does not exist either, and no file answer is queued for the search.
  const std::string path = root_ + "/nowhere/gone.obj";
  io_->ImportFileByKind(path.c_str());  // the locate question gets the cautious answer
  EXPECT_EQ(CountObjects(), 0);
}

// One object is imported first, so the later checks show that a refused file neither adds an
// object nor removes the one there.
TEST_F(IOManagerScene, OpenFileImportsObjAndRefusesWhatItCannotOpen) {
  io_->OpenFile(SpotFile().c_str());
  EXPECT_EQ(CountObjects(), 1);

  struct Refused {
    const char* name;
    const char* warning;
  };
  // The first two have extensions that can be imported and fail when their content is read. The
  // third is turned away by its extension, with a different warning.
  const Refused refused[] = {
      {"scene.fbx", "Error importing the file"},  // read as FBX, and refused
      {"picture.png", "Error importing the file"},  // not a picture
      {"notes.txt", "The extension \"txt\" is not a supported file format."},
  };
  for (const Refused& r : refused) {
    log_.warnings.clear();
    const std::string path = WriteFile(r.name, "content");
    io_->OpenFile(path.c_str());
    EXPECT_EQ(CountObjects(), 1) << r.name;
    EXPECT_TRUE(WarnedWith(r.warning)) << r.name;
  }
  log_.warnings.clear();
  // A missing file with a good extension gets a warning of its own, not the one for a failed
  // import.
  io_->OpenFile((root_ + "/missing.obj").c_str());
  EXPECT_TRUE(WarnedWith("does not exist")) << "a missing file";
  EXPECT_EQ(CountObjects(), 1);
}

// Takes the dialog through its three ends: a usable file, a cancelled choice and a file of an
// unsupported kind. The pending path is filled only by the first.
TEST_F(IOManagerScene, ImportDialogKeepsTheChosenFile) {
  script_.QueueFileAnswer(SpotFile());
  EXPECT_TRUE(io_->ImportDialog());
  EXPECT_EQ(io_->GetPendingImportPath(), SpotFile());
  ASSERT_EQ(script_.FileDialogs().size(), 1u);
  EXPECT_EQ(script_.FileDialogs()[0].wildcard, io_->GetImportFileDialogDescription());
  EXPECT_EQ(CountObjects(), 0);  // the dialog only chooses

  // An answer of nullopt stands for a cancelled dialog. The path kept from the first choice must
  // be dropped, or a following import would read the old file.
  script_.QueueFileAnswer(std::nullopt);
  EXPECT_FALSE(io_->ImportDialog());
  EXPECT_EQ(io_->GetPendingImportPath(), "");

  // The file exists and was chosen, yet its extension makes the dialog return false, so a false
  // result does not always mean that the user cancelled.
  script_.QueueFileAnswer(WriteFile("notes.xyz", "x"));
  EXPECT_FALSE(io_->ImportDialog());
  EXPECT_TRUE(WarnedWith("The extension \"xyz\" is not a supported file format."));
  EXPECT_EQ(io_->GetPendingImportPath(), "");
}

// ---- Textures named by an OBJ's material library ----

// One import of a copy of Spot whose library names its texture.
struct TextureCase {
  const char* label;
  bool importMaps;     // the "Import Textures" option
  const char* mtllib;  // the library as the OBJ names it
  const char* map;     // the library's map_Kd name
  const char* copyTo;  // where the texture is copied (from the case's folder), or null
  bool broken;         // the copy holds no picture
  bool bound;          // Spot's Color channel shows the texture afterwards
  const char* warned;  // a warning naming this file (from the case's folder), or null
};

// Builds a folder for each case with an OBJ, its library and perhaps a texture, opens the OBJ, and
// compares the bound map with the picture read directly from the test data.
TEST_F(IOManagerScene, ObjImportLoadsAndBindsTheTexturesItsLibraryNames) {
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  QTV_ImageFileData picture;
  ASSERT_TRUE(QTV_ReadImageFile(texture.c_str(), picture, false));
  std::ifstream in(SpotFile(), std::ios::binary);
  // Reads the whole file as bytes. The extra parentheses around the first iterator keep the line
  // from being taken as a function declaration.
  const std::string spot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(spot.empty());

  // In the second case the library writes the path with a backslash while the file lies under
  // "maps/", so the name is read with either separator. In the third the texture is looked for
  // next to the library, not next to the OBJ.
  const TextureCase cases[] = {
      {"beside the OBJ", true, "spot.mtl", "spot_texture.png", "spot_texture.png", false, true, nullptr},
      {"in a folder named from the library", true, "spot.mtl", "maps\\spot_texture.png", "maps/spot_texture.png",
       false, true, nullptr},
      {"beside a library in another folder", true, "materials/spot.mtl", "spot_texture.png",
       "materials/spot_texture.png", false, true, nullptr},
      {"Import Textures off", false, "spot.mtl", "spot_texture.png", "spot_texture.png", false, false, nullptr},
      {"missing", true, "spot.mtl", "gone.png", nullptr, false, false, "gone.png"},
      {"not a picture", true, "spot.mtl", "spot_texture.png", "spot_texture.png", true, false, "spot_texture.png"},
  };
  int n = 0;
  for (const TextureCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = root_ + "/case" + std::to_string(n++) + "/";
    std::filesystem::create_directories(folder + "materials");
    std::filesystem::create_directories(folder + "maps");
    // The mtllib and usemtl lines go in front of Spot's own text, so they are in force before its
    // first face and the mesh ends up with one material.
    std::ofstream(folder + "spot.obj", std::ios::binary) << "mtllib " << c.mtllib << "\nusemtl spot\n" << spot;
    std::ofstream(folder + c.mtllib, std::ios::binary) << "newmtl spot\nKd 1 1 1\nmap_Kd " << c.map << "\n";
    // One of the two lines below at most does something: a broken copy holds plain text under the
    // picture's name, a good one is the real file, and without a copyTo nothing is written.
    if (c.copyTo && c.broken) std::ofstream(folder + c.copyTo, std::ios::binary) << "no picture here";
    if (c.copyTo && !c.broken) std::filesystem::copy_file(texture, folder + c.copyTo);
    // Set in every case, since the manager is shared and the value from the "off" case would
    // otherwise stay for the cases after it.
    io_->ImportMaps = c.importMaps;
    log_.warnings.clear();

    io_->OpenFile((folder + "spot.obj").c_str());
    // A missing or unreadable texture, or the option turned off, must not cost the user the mesh.
    ASSERT_EQ(CountObjects(), 1) << "the mesh loads whatever became of its texture";
    QTV_Mesh* mesh = objects_->GetCurrentObject().Raw()->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetMaterialListCount(), 1);
    QTV_MaterialMapSource* shown = mesh->GetMaterialAt(0)->FindChannelByName("Color")->GetBoundMapSource();
    EXPECT_EQ(shown != nullptr, c.bound);
    if (shown) {
      EXPECT_EQ(shown->GetName(), "spot_texture.png");
      // Both sizes are asserted first, because the length of the comparison below comes from the
      // expected picture and would read past a smaller map.
      ASSERT_EQ(shown->GetWidth(), picture.width);
      ASSERT_EQ(shown->GetHeight(), picture.height);
      // The map's lock is held while its pixels are read, and released at the end of this block,
      // before the maps are deleted below.
      ThreadLockerGuard guard(&shown->GetLock());
      const uint8_t* pixels = shown->GetPixels();
      ASSERT_NE(pixels, nullptr);
      // Three bytes a pixel. The cast comes before the multiplication, so the product is formed as
      // size_t and not as int.
      EXPECT_EQ(std::memcmp(pixels, picture.rgb, static_cast<size_t>(picture.width) * picture.height * 3), 0);
      // Besides the channel, the material container must also give a colour map for polygon 0.
      EXPECT_NE(mesh->GetMaterialContainer().GetPolygonColorMapSource(0), nullptr);
    }
    // The warning must give the full path in the case's folder, not just the name from the
    // library. With the textures turned off there is no warning, even though nothing is bound.
    if (c.warned) {
      EXPECT_TRUE(WarnedWith(folder + c.warned)) << ::testing::PrintToString(log_.warnings);
    } else {
      EXPECT_TRUE(log_.warnings.empty()) << ::testing::PrintToString(log_.warnings);
    }
    // Both the objects and the maps have to go before the next case: a left object would break the
    // count of 1, and a left map would make the next texture "spot_texture (1).png".
    objects_->RemoveAllObjects();
    QTV_GetMapManager()->DeleteAllMapSources();
  }
}

// A map's name is made unique in the tree while its stored path stays that of the file.
TEST_F(IOManagerScene, ImportedImageMapsTakeFreeNames) {
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  QTV_MaterialMapSource* first = io_->ImportImageMap(texture.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "spot_texture.png");
  EXPECT_EQ(first->GetCustomPropertyString("fixedAsset/path"), texture);
  EXPECT_EQ(first->GetMapFileName(), texture);
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
  QTV_MaterialMapSource* second = io_->ImportImageMap(texture.c_str());
  ASSERT_NE(second, nullptr);
  // The number goes in front of the extension, so the new name still ends in ".png".
  EXPECT_EQ(second->GetName(), "spot_texture (1).png");
  EXPECT_TRUE(WarnedWith("The imported map \"spot_texture.png\" was renamed to \"spot_texture (1).png\""));

  // The two good maps are already in the tree, so the failed imports are checked against this
  // count.
  const size_t before = QTV_GetMapManager()->GetMapTree()->GetMembers().size();
  // A file that holds no picture and a file that is not there both give null, and neither may
  // leave a half-made source behind.
  EXPECT_EQ(io_->ImportImageMap(WriteFile("broken.png", "no picture").c_str()), nullptr);
  EXPECT_EQ(io_->ImportImageMap((root_ + "/gone.png").c_str()), nullptr);
  EXPECT_EQ(QTV_GetMapManager()->GetMapTree()->GetMembers().size(), before) << "nothing joins the tree";
}

TEST_F(IOManagerScene, ImportedImageMapKeepsThePathItWasReadFrom) {
  // A '\\' is a letter of a name here: the stored path names the file read.
  const std::string folder = root_ + "/art\\old/maps";
  // Makes a folder whose name contains a backslash, which works where the file system takes that
  // character as part of a name. If the importer turned it into a slash, the stored path would
  // point to a folder that does not exist.
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/skin.png";
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), path);
  QTV_MaterialMapSource* source = io_->ImportImageMap(path.c_str());
  ASSERT_NE(source, nullptr);
  const std::string stored = source->GetCustomPropertyString("fixedAsset/path");
  EXPECT_EQ(stored, path);
  // Equal text alone could still be a wrong path, so the stored one is also looked up on disk.
  EXPECT_TRUE(QTV_OS::FileExists(stored.c_str()));
}

}  // namespace
