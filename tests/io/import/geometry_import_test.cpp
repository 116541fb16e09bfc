// The front of the import: file kinds by name, the dialog's filters and
// choice, one geometry file imported by its kind with the OBJ options, the
// project's reload of a fixed asset, and files imported by name.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/QTV_Errors.h"
#include "content/QTV_ContentPaths.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_InterfaceEvents.h"
#include "import/QTV_ImportSteps.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "objects/QTV_Object.h"
#include "qtv_test_data.h"
#include "qtv_test_deflate.h"

namespace {

using Source = QTV_IOManager::QTV_GeometryImportSource;

class GeometryImportScene : public IOManagerScene {
 protected:
  GeometryImportScene() : IOManagerScene("geometry_import") {}
  // The OBJ options test switches these on and does not switch them off itself. They are put back
  // before the base's teardown, while io_ can still be used.
  void TearDown() override {
    io_->FlipNormalsOnImport = io_->CenterOnImport = io_->ScaleOnImport = false;
    io_->FlipUVsHorizontallyOnImport = io_->FlipUVsVerticallyOnImport = false;
    io_->ScaleFactor = 1.0f;
    IOManagerScene::TearDown();
  }
  // A null object with the raw source makes a new object; the reload tests call ImportGeometryFile
  // directly with an object to fill.
  bool Import(const std::string& path, int32_t kind) {
    return io_->ImportGeometryFile(nullptr, path.c_str(), kind, QTV_IOManager::eImportSource_Raw);
  }
  // Vertex indexes in the order the polygon holds them, so a flipped winding shows as a changed
  // order.
  static std::vector<int> Corners(QTV_Mesh* mesh, int polygon) {
    std::vector<int> corners;
    const QTV_Polygon* p = mesh->GetPolygon(polygon);
    for (int c = 0; c < p->cornerCount; ++c) corners.push_back(p->corners[c].vertex);
    return corners;
  }
};

// Names alone decide; none of these files exists. A file kind of -1 means unknown, but a source
// kind of 0 is shared by unknown names, pictures and DUF scenes, so it does not tell them apart.
// The dot in "/home/Art.Old/model" belongs to a folder and is no extension. For
// "shirt.dsf#shirt-1" only the source kind looks past the "#" part: it gives 6, while the file
// kind stays -1 and there is no record.
TEST(ImportKinds, FileKindSourceKindAndRecordByName) {
  struct Case {
    const char* name;
    int32_t fileKind;
    int32_t sourceKind;
    const char* record;  // the "All Supported Files" record's display name, or null
  };
  const Case cases[] = {
      {"/home/art/Model.OBJ", 1, 2, "OBJ File"},
      {"model.Obj", 1, 2, "OBJ File"},
      {"body.objz", 1, 2, nullptr},
      {"body.obz", 1, 2, nullptr},  // a compressed OBJ by either spelling
      {"/home/Art.Old/model", -1, 0, nullptr},
      {"hair.hrz", 8, 5, "Compressed HR2 File"},
      {"pose.pz2", -1, 0, nullptr},
      {"shirt.dsf#shirt-1", -1, 6, nullptr},
      {"x.ppz", 7, 4, "Compressed PP2 File"},
      {"figure.crz", 6, 1, "Compressed CR2 File"},
      {"scene.duf", 9, 0, "DUF File"},
      {"morph.dsf", 10, 6, "DSF Morph"},
      {"picture.png", 0, 0, "PNG"},
  };
  QTV_IOManager io;
  for (const Case& c : cases) {
    EXPECT_EQ(io.GetFileKindForExtension(c.name), c.fileKind) << c.name;
    // The static function and the member must agree, since callers use either to pick the reader.
    EXPECT_EQ(QTV_IOManager::GetImportSourceKindForFile(c.name), c.sourceKind) << c.name;
    EXPECT_EQ(io.GetImportKindFromFileName(c.name), c.sourceKind) << c.name;
    const QTV_ImportExportInfo* record = io.GetImportExportInfoForFile(c.name);
    if (c.record) {
      ASSERT_NE(record, nullptr) << c.name;
      EXPECT_STREQ(record->displayName, c.record) << c.name;
    } else {
      EXPECT_EQ(record, nullptr) << c.name;
    }
  }
  struct Material {
    const char* name;
    bool figurio;
  };
  for (const Material& m : {Material{"Figure.CR2", true}, Material{"pose.p2z", true}, Material{"skin.MC6", true},
                            Material{"scene.duf", false}, Material{"model.obj", false}, Material{"noextension", false}})
    EXPECT_EQ(io.IsFigurioMaterialFile(m.name), m.figurio) << m.name;
}

TEST(ImportKinds, TheDialogsHeadingsListEveryKind) {
  QTV_IOManager io;
  // Takes the pattern list between the first and second bar, which is the first filter's, and
  // counts its semicolons. A kind added to or dropped from that heading changes the number
  // expected below.
  auto headingEntries = [](const std::string& filter) {
    const size_t start = filter.find('|') + 1;
    const std::string heading = filter.substr(start, filter.find('|', start) - start);
    int entries = 0;
    for (char c : heading) entries += c == ';';
    return entries;
  };
  const std::string all = io.GetImportFileDialogDescription();
  EXPECT_EQ(all.rfind("All Supported Files|", 0), 0u) << all;
  EXPECT_EQ(headingEntries(all), 21) << all;
  // The three patterns must stand next to each other in this order, each closed by a semicolon.
  EXPECT_NE(all.find(QTV_IOManager::GetAnyCasePattern("OBJ") + ";" + QTV_IOManager::GetAnyCasePattern("qtvTemplate") +
                     ";" + QTV_IOManager::GetAnyCasePattern("SelSet") + ";"),
            std::string::npos);
  EXPECT_EQ(headingEntries(io.GetImageFileDialogDescription()), 7);
}

// The files hold only "x", as the choice goes by name. The three steps share one io_, so each also
// shows what the dialog does to the state left by the one before.
TEST_F(GeometryImportScene, TheDialogChoosesAKindOrNamesTheExtension) {
  const std::string png = WriteFile("picture.png", "x");
  script_.QueueFileAnswer(png);
  EXPECT_TRUE(io_->ImportDialog());
  // The dialog still succeeds and keeps the path; only the index into the import kinds has nothing
  // to point at.
  EXPECT_EQ(io_->ImportKinds.currentIndex, -1) << "an image kind lies past the import kinds";
  EXPECT_EQ(io_->GetPendingImportPath(), png);

  script_.QueueFileAnswer(WriteFile("figure.CRZ", "x"));
  EXPECT_TRUE(io_->ImportDialog());
  // The same 6 that the table above gives for "figure.crz", here with the extension in capitals.
  EXPECT_EQ(io_->ImportKinds.currentIndex, 6);

  script_.QueueFileAnswer(WriteFile("notes.xyz", "x"));
  EXPECT_FALSE(io_->ImportDialog());
  EXPECT_TRUE(WarnedWith("The extension \"xyz\" is not a supported file format.")) << Warnings();
  // A refused file also clears the path left by the accepted one before it, so a later import
  // cannot pick up the old choice.
  EXPECT_EQ(io_->GetPendingImportPath(), "");
}

TEST_F(GeometryImportScene, ObjOptionsFlipCentreAndScale) {
  // A triangle and a quad, UVs at (0.25, 0.75).
  const std::string path = WriteFile("Head.obj",
                                     "v 2 2 2\nv 4 2 2\nv 4 6 2\nv 2 6 4\nvt 0.25 0.75\n"
                                     "f 1/1 2/1 3/1\nf 1/1 2/1 3/1 4/1\n");
  io_->FlipNormalsOnImport = true;
  io_->CenterOnImport = true;
  io_->ScaleOnImport = true;
  io_->ScaleFactor = 2.0f;
  io_->FlipUVsHorizontallyOnImport = true;
  io_->FlipUVsVerticallyOnImport = true;
  ASSERT_TRUE(Import(path, QTV_ImportSource::eImportSource_OBJ)) << Warnings();
  QTV_Object* object = objects_->GetCurrentObject();
  ASSERT_NE(object, nullptr);
  // A plain OBJ import names the object after the file, extension included.
  EXPECT_STREQ(object->GetName().c_str(), "Head.obj");
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_EQ(mesh->GetPolygonCount(), 2);
  // Flipping reverses the corners but keeps the first in place: 0 1 2 becomes 0 2 1, and 0 1 2 3
  // becomes 0 3 2 1.
  EXPECT_EQ(Corners(mesh, 0), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(Corners(mesh, 1), (std::vector<int>{0, 3, 2, 1}));
  const float* uv = mesh->GetTextureVertices().GetData();
  // Each flip takes the coordinate from 1: u = 1 - 0.25 and v = 1 - 0.75.
  EXPECT_FLOAT_EQ(uv[0], 0.75f);
  EXPECT_FLOAT_EQ(uv[1], 0.25f);
  // Centred on (3, 4, 3) first, then doubled about the origin.
  const float* p = mesh->GetBasePositions().GetData();
  // The centre is that of the bounding box, not the mean of the vertices, whose z would be 2.5.
  // The last vertex (2, 6, 4) goes to (-1, 2, 1) and then to (-2, 4, 2).
  const float expected[] = {-2, -4, -2, 2, -4, -2, 2, 4, -2, -2, 4, 2};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(p[i], expected[i]) << i;
  EXPECT_FALSE(log_.messages.empty());
  EXPECT_NE(log_.messages.front().find("Importing the file"), std::string::npos);
}

TEST_F(GeometryImportScene, AMissingFileWhoseSearchIsCancelledChangesNothingButTheMarks) {
  ASSERT_TRUE(Import(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), QTV_ImportSource::eImportSource_OBJ));
  QTV_Object* existing = objects_->GetCurrentObject();
  // The mark is set to false first, so finding it true at the end shows that the failed import set
  // it. Marking objects already in the scene therefore comes before the file is known to be
  // readable.
  existing->SetCustomPropertyBool("import/temp/previouslyLoaded", false, 4);
  log_.warnings.clear();
  // No answer is queued for the search, which counts as cancelling it: the import fails, but no
  // warning is given.
  EXPECT_FALSE(Import(root_ + "/nowhere/gone.obj", QTV_ImportSource::eImportSource_OBJ));
  EXPECT_TRUE(log_.warnings.empty()) << Warnings();
  EXPECT_EQ(CountObjects(), 1);
  EXPECT_TRUE(existing->GetCustomPropertyBool("import/temp/previouslyLoaded"));
}

TEST_F(GeometryImportScene, AReloadThatFailsKeepsTheMeshAndTheOptions) {
  QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  const int vertices = mesh->GetVertexCount();
  // Both options are on beforehand, so a reload that turned them off and did not put them back
  // would show below.
  io_->ImportMaps = true;
  io_->ImportMorphs = true;
  // A file that exists but holds no geometry.
  const std::string broken = WriteFile("broken.obj", "# nothing\n");
  EXPECT_FALSE(io_->ImportGeometryFile(object, broken.c_str(), QTV_ImportSource::eImportSource_OBJ));
  EXPECT_EQ(object->GetMesh(), mesh) << "the mesh is replaced only by a successful read";
  EXPECT_EQ(object->GetMesh()->GetVertexCount(), vertices);
  EXPECT_TRUE(io_->ImportMaps);
  EXPECT_TRUE(io_->ImportMorphs);

  // A successful reload replaces the mesh and keeps the object's name.
  object->SetName("Renamed");
  EXPECT_TRUE(io_->ImportGeometryFile(object, QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str(),
                                      QTV_ImportSource::eImportSource_OBJ));
  EXPECT_NE(object->GetMesh(), nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "Renamed");

  // An internal error on the way out puts the options back too.
  const bool mode = QTV_SetErrorThrowMode(true);
  // The call names a fixed asset but gives no object to fill. The options must come back on this
  // path too, where no ordinary return is reached.
  EXPECT_THROW(io_->ImportGeometryFile(nullptr, broken.c_str(), QTV_ImportSource::eImportSource_OBJ,
                                       QTV_IOManager::eImportSource_FixedAsset),
               std::exception);
  QTV_SetErrorThrowMode(mode);
  EXPECT_TRUE(io_->ImportMaps);
  EXPECT_TRUE(io_->ImportMorphs);
}

// The kind is worked out from the name and then handed to the import, as a reload would do, so
// both steps must know both spellings. The 3 vertices are those of the packed triangle, not of the
// model loaded first.
TEST_F(GeometryImportScene, ACompressedObjReloadsByEitherSpelling) {
  QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  const std::string triangle = QTV_TestDeflate("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 31);
  // A reload reads only inside the content folders: the test's folder is one.
  QTV_LearnContentFolder(root_);
  for (const char* name : {"body.obz", "body.objz"}) {
    const std::string path = WriteFile(name, triangle);
    const int32_t kind = io_->GetImportKindFromFileName(path.c_str());
    EXPECT_EQ(kind, QTV_ImportSource::eImportSource_OBJ) << name;
    ASSERT_TRUE(io_->ImportGeometryFile(object, path.c_str(), kind)) << name << Warnings();
    EXPECT_EQ(object->GetMesh()->GetVertexCount(), 3) << name;
  }
}

// A DUF scene goes to the DAZ Studio readers: one without figures fails with
// one warning of theirs naming the file, and leaves no object.
TEST_F(GeometryImportScene, ADufSceneWithoutFiguresFailsWithOneWarningNamingIt) {
  const std::string duf = WriteFile("scene.duf", "{}");
  EXPECT_FALSE(Import(duf, QTV_IOManager::kImportSourceKind_DUF));
  // Fatal when the count differs, because the next check reads the first warning and there may be
  // none.
  ASSERT_EQ(log_.warnings.size(), 1u) << Warnings();
  EXPECT_NE(log_.warnings[0].find("scene.duf"), std::string::npos) << Warnings();
  EXPECT_EQ(CountObjects(), 0);
}

TEST_F(GeometryImportScene, FilesByNameGoToTheImportWindowOnlyWhenThereIsOne) {
  const std::string obj = WriteFile("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
  // The slots are shared by the whole program, so the test changes a copy and puts the saved set
  // back at the end.
  QTV_InterfaceSlots saved = QTV_GetInterfaceSlots();
  QTV_InterfaceSlots slots = saved;
  slots.showImportWindowModal = nullptr;
  QTV_SetInterfaceSlots(slots);
  // Takes away events already waiting, so the check after the import sees only what the import
  // itself sent.
  PumpEvents({eEventShowImportWindowModal});
  io_->ImportFileByName(obj.c_str());
  EXPECT_TRUE(PumpEvents({eEventShowImportWindowModal}).empty());
  EXPECT_EQ(CountObjects(), 1) << "imported at once with the current options";

  // A window without the options panels imports at once too.
  slots.showImportWindowModal = [] {};
  // The window now exists, but ImportWindowShowsOptions is still false, and both are needed before
  // a file is handed over. The object count goes from 1 to 2.
  QTV_SetInterfaceSlots(slots);
  io_->ImportFileByName(obj.c_str());
  EXPECT_TRUE(PumpEvents({eEventShowImportWindowModal}).empty());
  EXPECT_EQ(CountObjects(), 2);

  io_->ImportWindowShowsOptions = true;
  io_->ImportFileByName(obj.c_str());
  io_->ImportWindowShowsOptions = false;
  // With both in place, the import only sends the event and stores the path for the window.
  // Nothing is loaded yet, so the count stays at 2.
  EXPECT_EQ(PumpEvents({eEventShowImportWindowModal}).size(), 1u);
  EXPECT_EQ(CountObjects(), 2);
  EXPECT_EQ(io_->GetPendingImportPath(), obj);
  QTV_SetInterfaceSlots(saved);
}

// The same three angles are used for both matrices, and their product must be the identity. The
// tolerance covers rounding in the sines, cosines and sums.
TEST(RotationMatrix, TheInverseUndoesTheRotation) {
  float forward[16], inverse[16];
  SetRotationMatrixXYZ(forward, 0.3f, -1.1f, 2.0f, false);
  SetRotationMatrixXYZ(inverse, 0.3f, -1.1f, 2.0f, true);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += inverse[i * 4 + k] * forward[k * 4 + j];
      EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
    }
  SetRotationMatrixXYZ(forward, 0, 0, 0, false);
  // In a 4x4 array the diagonal lies at 0, 5, 10 and 15, the multiples of 5. The comparison is
  // exact because the sine and cosine of zero are exactly 0 and 1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(forward[i], i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace
