// Scene objects: defaults, names, the shape refresh, the object block in its
// two forms and the recorded-path resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "model/objects/object_fixture.h"

namespace {

// The keys of the lines at exactly `depth` tabs, in order.
std::vector<std::string> KeysAtDepth(const std::string& text, int depth) {
  // Returns one key per matching line, so repeated keys and the braces of nested blocks all show
  // up in the result. That lets callers check the order of a block's lines as well as their
  // presence.
  std::vector<std::string> keys;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Base64 payload lines of data blocks stand at column 0 whatever the depth.
    if (line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
            std::string::npos &&
        line.size() > 1)
      continue;
    // The depth is the count of leading tabs and nothing else. An empty line has none, so it would
    // give an empty key at depth 0.
    int tabs = 0;
    while (tabs < static_cast<int>(line.size()) && line[tabs] == '\t') ++tabs;
    if (tabs != depth) continue;
    // The key runs from the first non-tab character to the next tab. On a line such as "{" no tab
    // follows, so find gives npos, the length becomes huge and substr stops at the line's end.
    keys.push_back(line.substr(tabs, line.find('\t', tabs) - tabs));
  }
  return keys;
}

bool HasLine(const std::string& text, const std::string& line) {
  // The newlines put around both strings make this a whole-line match, the first line included.
  // Leading and trailing tabs count, and the last line matches only if the text ends in a newline.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

using ObjectTest = ObjectSceneTest;

TEST_F(ObjectTest, NewObjectHasTheDefaults) {
  QTV_Object* object = manager_->CreateObject();
  EXPECT_EQ(object->GetName(), "New Object");
  EXPECT_FALSE(object->RenderDoubleSided);
  EXPECT_TRUE(object->SymmetryEnabled);
  EXPECT_EQ(object->GetMesh(), nullptr);
  EXPECT_STREQ(object->FileName.c_str(), "");
  EXPECT_STREQ(object->OBJFileName.c_str(), "");
  // Presence is checked apart from the value, so that a property stored as false is told from one
  // that was not created.
  EXPECT_TRUE(object->HasCustomProperty("isFixedAsset"));
  EXPECT_FALSE(object->GetCustomPropertyBool("isFixedAsset"));
  EXPECT_TRUE(object->GetCustomPropertyBool("export/Template/doExport"));
  EXPECT_EQ(manager_->GetObjectCount(), 1);
  // Only "export/Template/doExport" is written with the object.
  const std::string text = Written([&](FILE* f) { object->SaveToStream_Text(f, true); });
  EXPECT_NE(text.find("export/Template/doExport"), std::string::npos);
  EXPECT_EQ(text.find("isFixedAsset"), std::string::npos);
}

TEST_F(ObjectTest, NamesAreNamesNotFormatsAndLoseSeparators) {
  struct Case {
    const char* given;
    const char* expected;
  };
  // Slash, colon, backslash and percent sign each turn into one underscore. In "C:\\Content\\fig"
  // the colon and the backslash after it are replaced separately, which gives the double
  // underscore in "C__Content_fig".
  const Case cases[] = {
      {"arm/left:upper", "arm_left_upper"},
      {"C:\\Content\\fig", "C__Content_fig"},
      {"100%d %s done", "100_d _s done"},
      {"plain", "plain"},
  };
  QTV_Object* object = AddObject("x", Quad());
  for (const Case& c : cases) {
    object->SetName(c.given);
    EXPECT_EQ(object->GetName(), c.expected) << c.given;
    EXPECT_EQ(object->GetMesh()->GetName(), c.expected) << c.given;
  }
  // Without a mesh only the object is named.
  QTV_Object* bare = manager_->CreateObject();
  bare->SetName("a/b");
  EXPECT_EQ(bare->GetName(), "a_b");
}

TEST_F(ObjectTest, UpdateShapeBoxesTheVisibleVertices) {
  MeshData data = Quad();
  // No single vertex holds a whole corner of the box: the lowest z, -2, comes from the last vertex
  // and the highest, 1, from the third. Each axis therefore has to be reduced on its own.
  data.positions = {{-1, 2, 0}, {3, 2, 0}, {3, 5, 1}, {-1, 5, -2}};
  QTV_Object* object = AddObject("box", data);
  object->UpdateShape(true);
  const QTV_MeshBounds& bounds = object->GetMesh()->GetBounds();
  EXPECT_EQ(std::vector<float>(bounds.worldMinimum, bounds.worldMinimum + 3), (std::vector<float>{-1, 2, -2}));
  EXPECT_EQ(std::vector<float>(bounds.worldMaximum, bounds.worldMaximum + 3), (std::vector<float>{3, 5, 1}));
  // Nothing without a mesh.
  manager_->CreateObject()->UpdateShape(true);
}

// The box UpdateShape gives is that of a plain walk of the visible vertices
// in order, the first one opening it (NaN and signed zeros kept as such a
// walk keeps them), over small meshes walked in one range and a large one
// walked in many.
TEST_F(ObjectTest, UpdateShapeBoxIsThatOfAPlainWalkOfTheVisibleVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int side;
    // A std::function rather than a function pointer, because the NaN cases capture a local.
    std::function<void(QTV_Mesh*)> change;
  } const cases[] = {
      {"a bumpy grid", 6, [](QTV_Mesh*) {}},
      {"NaN first", 6, [nan](QTV_Mesh* mesh) { mesh->GetBasePositions()[0][1] = nan; }},
      {"NaN inside", 6, [nan](QTV_Mesh* mesh) { mesh->GetBasePositions()[17][0] = nan; }},
      {"signed zeros", 6, [](QTV_Mesh* mesh) {
         // Even vertices get -0.0f and odd ones 0.0f. The two compare equal, so neither replaces
         // the other and the box keeps the sign of the first visible vertex, in its minimum and
         // maximum alike.
         for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->GetBasePositions()[v][2] = v % 2 ? 0.0f : -0.0f;
       }},
      {"some polygons hidden", 6, [](QTV_Mesh* mesh) {
         // Changing the flags is followed by invalidating the visible lists, as the box and the
         // walk below both depend on which vertices are visible.
         for (int p = 0; p < 12; ++p) mesh->UpdatePolygonFlags(p, 0, 1);
         mesh->InvalidateVisibleLists();
       }},
      {"a large grid", 420, [](QTV_Mesh*) {}},
      {"a large grid with its far corner hidden", 420, [](QTV_Mesh* mesh) {
         mesh->UpdatePolygonFlags(mesh->GetPolygonCount() - 1, 0, 1);
         mesh->InvalidateVisibleLists();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshData data = QuadGrid(c.side);
    for (size_t v = 0; v < data.positions.size(); ++v) {
      // Repeatable bumps without a random source: x grows by 0 to 0.006, and z takes one of five
      // values from -1 to 1. Vertex 1, for example, gets 13 % 7 = 6, so 0.006 in x, and 7 % 5 = 2,
      // so 0 in z.
      data.positions[v][0] += 0.001f * static_cast<float>((v * 13) % 7);
      data.positions[v][1] += 3.0f;  // a box away from the origin
      data.positions[v][2] = 0.5f * static_cast<float>((v * 7) % 5) - 1.0f;
    }
    QTV_Object* object = AddObject(c.what, data);
    QTV_Mesh* mesh = object->GetMesh();
    // The change comes after the bumps are in the mesh and before UpdateShape, so the values it
    // writes are the ones that get boxed.
    c.change(mesh);
    object->UpdateShape(true);
    QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    // These zeros are only placeholders. Until `any` is set, the first visible vertex overwrites
    // all six values whatever it holds, so the origin does not slip into the box.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      const float* p = positions[v];
      for (int k = 0; k < 3; ++k) {
        // Both comparisons are false when either side is NaN. A NaN in the opening vertex
        // therefore stays in lo and hi for that axis, while a NaN met later is passed over.
        if (!any || p[k] < lo[k]) lo[k] = p[k];
        if (!any || p[k] > hi[k]) hi[k] = p[k];
      }
      any = true;
    }
    // Without a visible vertex the walk would leave zeros and the comparison below would prove
    // nothing.
    ASSERT_TRUE(any);
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    for (int k = 0; k < 3; ++k) {
      // Compared through Bits and not as floats: NaN is unequal even to itself, and -0.0f equals
      // 0.0f, so a float comparison would reject a right NaN and miss a wrong sign.
      EXPECT_EQ(Bits(bounds.worldMinimum[k]), Bits(lo[k])) << k;
      EXPECT_EQ(Bits(bounds.worldMaximum[k]), Bits(hi[k])) << k;
    }
    // Each case starts with no objects left from the one before. The object, mesh and bounds of
    // this round are not used past this point.
    manager_->RemoveAllObjects();
  }
}

TEST_F(ObjectTest, UpdateShapeWithEveryVertexHiddenLeavesAZeroBox) {
  MeshData data = Quad(4.0f);
  QTV_Object* object = AddObject("hidden", data);
  // The quad's only polygon is hidden, which leaves no visible vertex to open the box. The
  // expected result is then zeros, not the extents of the hidden quad.
  object->GetMesh()->UpdatePolygonFlags(0, 0, 1);
  object->GetMesh()->InvalidateVisibleLists();
  object->UpdateShape(true);
  const QTV_MeshBounds& bounds = object->GetMesh()->GetBounds();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bounds.worldMinimum[k], 0.0f);
    EXPECT_EQ(bounds.worldMaximum[k], 0.0f);
  }
}

TEST_F(ObjectTest, FullBlockKeepsItsLineOrder) {
  QTV_Object* object = AddObject("Cube", Quad());
  object->FileName = "/content/cube.obj";
  object->OBJFileName = "/content/cube_source.obj";
  object->SetCustomPropertyString("ORIGINAL_FBX_FILE", "/content/cube.fbx");
  object->Current = true;
  const std::string text = Written([&](FILE* f) { EXPECT_TRUE(object->SaveToStream_Text(f, true)); });
  const std::vector<std::string> outer = KeysAtDepth(text, 0);
  EXPECT_EQ(outer, (std::vector<std::string>{"object", "{", "}"}));
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(text.rfind("object\tCube\n{\n", 0), 0u) << text;
  // The list holds only depth 1. The contents of the property and mesh blocks stand deeper and
  // drop out, leaving their header and brace lines. ORIGINAL_FBX_FILE, though set as a custom
  // property, appears among the plain keys after SymmetryEnabled.
  const std::vector<std::string> expected = {"Name", "ReadOnly", "Collapsed", "ID", "Current", "property", "{", "}",
                                             "FileName", "OBJFileName", "RenderDoubleSided", "SymmetryEnabled",
                                             "ORIGINAL_FBX_FILE", "mesh", "{", "}"};
  EXPECT_EQ(KeysAtDepth(text, 1), expected) << text;
  EXPECT_TRUE(HasLine(text, "\tFileName\t/content/cube.obj"));
  EXPECT_TRUE(HasLine(text, "\tRenderDoubleSided\t0"));
  EXPECT_TRUE(HasLine(text, "\tSymmetryEnabled\t1"));
  EXPECT_TRUE(HasLine(text, "\tmesh\t")) << text;  // the full mesh block has no name
  // Without the block lines the body is written at the current level.
  const std::string body = Written([&](FILE* f) { object->SaveToStream_Text(f, false); });
  // With false there is no header and no pair of outer braces, and the keys move out by one tab,
  // so Name is now found at depth 0.
  EXPECT_EQ(KeysAtDepth(body, 0).front(), "Name");
}

TEST_F(ObjectTest, EmptyFileNamesWriteABareFileNameLineOnly) {
  QTV_Object* object = manager_->CreateObject();
  const std::string text = Written([&](FILE* f) { object->SaveToStream_Text(f, true); });
  // The match covers the whole line, so nothing may follow the tab after FileName. The other empty
  // paths leave out their line altogether.
  EXPECT_TRUE(HasLine(text, "\tFileName\t")) << text;
  EXPECT_EQ(text.find("OBJFileName"), std::string::npos);
  EXPECT_EQ(text.find("ORIGINAL_FBX_FILE"), std::string::npos);
  EXPECT_EQ(text.find("mesh"), std::string::npos);
}

TEST_F(ObjectTest, ExcludedObjectWritesNothing) {
  QTV_Object* object = AddObject("gone", Quad());
  object->SetCustomPropertyBool("excludeFromSaving", true);
  // Starts as true so that the false expected below can only come from the save call.
  bool result = true;
  EXPECT_EQ(Written([&](FILE* f) { result = object->SaveToStream_Text(f, true); }), "");
  EXPECT_FALSE(result);
}

TEST_F(ObjectTest, FormAndMeshBlockFollowTheSaveKind) {
  struct Case {
    bool outputtingTemplate, outputReferences, doExport, fixedAsset;
    const char* form;
    const char* meshBlock;
  };
  // The first two rows are ordinary saves, where a fixed asset keeps the object form but has its
  // mesh written as a reference. The others write a template: asking for references, or not
  // exporting the object, shortens both the object and its mesh.
  const Case cases[] = {
      {false, false, true, false, "object", "mesh"},
      {false, false, true, true, "object", "meshReference"},
      {true, true, true, false, "objectReference", "meshReference"},
      {true, false, false, false, "objectReference", "meshReference"},
      {true, false, true, true, "object", "mesh"},  // an exported fixed asset is written in full
  };
  // One object serves all the rows, so each round sets all four flags and none carries over from
  // the row before.
  QTV_Object* object = AddObject("Figure", Quad());
  for (const Case& c : cases) {
    IO()->SetCustomPropertyBool("OUTPUTTING_TEMPLATE", c.outputtingTemplate);
    IO()->SetCustomPropertyBool("OUTPUT_OBJECTS_REFERENCE", c.outputReferences);
    object->SetCustomPropertyBool("export/Template/doExport", c.doExport);
    object->SetCustomPropertyBool("isFixedAsset", c.fixedAsset);
    const std::string text = Written([&](FILE* f) { object->SaveToStream_Text(f, true); });
    EXPECT_EQ(KeysAtDepth(text, 0).front(), c.form) << text;
    const std::vector<std::string> inner = KeysAtDepth(text, 1);
    // The mesh block comes last in the object, so the final three keys at depth 1 are its header,
    // "{" and "}". The header is thus third from the end in both forms.
    EXPECT_EQ(inner[inner.size() - 3], c.meshBlock) << text;
  }
  IO()->SetCustomPropertyBool("OUTPUTTING_TEMPLATE", false);
  IO()->SetCustomPropertyBool("OUTPUT_OBJECTS_REFERENCE", false);
}

TEST_F(ObjectTest, ReferenceFormCarriesTheCountsOnlyWhileWriting) {
  MeshData data = Quad();
  // A fifth position that no polygon was given for raises the vertex count to 5, the value looked
  // for below.
  data.positions.push_back({2, 2, 2});
  QTV_Object* object = AddObject("Figure", data);
  const std::string text = Written([&](FILE* f) { object->SaveReferenceToStream_Text(f, true); });
  EXPECT_EQ(text.rfind("objectReference\tFigure\n{\n", 0), 0u) << text;
  for (const char* count : {"property\tvcount", "property\tvtcount", "property\tpcount"})
    EXPECT_NE(text.find(count), std::string::npos) << count;
  // Two tabs, because the value line stands inside a property block that is itself inside the
  // object block.
  EXPECT_TRUE(HasLine(text, "\t\tvalue\t5")) << text;
  EXPECT_TRUE(HasLine(text, "\tmeshReference\tFigure")) << text;
  EXPECT_EQ(text.find("FileName"), std::string::npos);
  // The counts are in the text but no longer on the object, so writing a reference leaves no trace
  // in its properties.
  for (const char* count : {"vcount", "vtcount", "pcount"}) EXPECT_FALSE(object->HasCustomProperty(count)) << count;

  QTV_Object* bare = manager_->CreateObject();
  // Without a mesh there are neither counts nor a mesh reference, and the block is written empty
  // but still with its name and braces.
  EXPECT_EQ(Written([&](FILE* f) { bare->SaveReferenceToStream_Text(f, true); }), "objectReference\tNew Object\n{\n}\n");
}

TEST_F(ObjectTest, ReadsItsKeysIgnoringCase) {
  QTV_Object* object = manager_->CreateObject();
  // The input mixes key cases, a path with backslashes, a flag of 2 and a key the object does not
  // know. The checks below expect forward slashes, any such nonzero flag read as true, and reading
  // to go on past the unknown key.
  FILE* file = Readable(
      "object\tRead\n{\n"
      "\tName\tRead\n"
      "\tfilename\tC:\\Content\\fig.obj\n"
      "\tOBJFileName\tC:/Content/source.obj\n"
      "\tRenderDoubleSided\t2\n"
      "\tsymmetryenabled\t0\n"
      "\tORIGINAL_FBX_FILE\t/content/x.fbx\n"
      "\tUnknownKey\t7\n"
      "}\n");
  object->LoadFromStream_Text(file, false);
  fclose(file);
  EXPECT_EQ(object->GetName(), "Read");
  EXPECT_STREQ(object->FileName.c_str(), "C:/Content/fig.obj");
  EXPECT_STREQ(object->OBJFileName.c_str(), "C:/Content/source.obj");
  EXPECT_TRUE(object->RenderDoubleSided);
  EXPECT_FALSE(object->SymmetryEnabled);
  EXPECT_EQ(object->GetCustomPropertyString("ORIGINAL_FBX_FILE"), "/content/x.fbx");
  EXPECT_EQ(object->GetMesh(), nullptr);
  // The FBX file is written as a key line of its own, never as a property block.
  const std::string text = Written([&](FILE* f) { object->SaveToStream_Text(f, true); });
  EXPECT_EQ(text.find("property\tORIGINAL_FBX_FILE"), std::string::npos);
  EXPECT_TRUE(HasLine(text, "\tORIGINAL_FBX_FILE\t/content/x.fbx"));
}

TEST_F(ObjectTest, MeshBlocksGiveAMeshWithoutTheLoadingMark) {
  QTV_Object* source = AddObject("Meshy", Quad());
  // The input is the writer's own output, so this also checks that a saved full mesh block can be
  // read back.
  const std::string text = Written([&](FILE* f) { source->SaveToStream_Text(f, true); });
  QTV_Object* object = manager_->CreateObject();
  FILE* file = Readable(text);
  object->LoadFromStream_Text(file, false);
  fclose(file);
  ASSERT_NE(object->GetMesh(), nullptr);
  EXPECT_FALSE(object->GetMesh()->HasCustomProperty("LOADING_FROM_FIXED_ASSET"));
  // The header line of a full mesh block carries no name, yet the loaded mesh must end up with the
  // same name as its object.
  EXPECT_EQ(object->GetMesh()->GetName(), "Meshy");
}

TEST_F(ObjectTest, FixedAssetWhoseFileCannotBeImportedEndsWithoutMesh) {
  // The lambda captures nothing because importGeometry is a plain function pointer. Returning
  // false plays an import that fails.
  ImportExport().importGeometry = [](QTV_Object*, const char*, int32_t) { return false; };
  QTV_Object* object = manager_->CreateObject();
  // The order of the lines matters: the asset path comes before the mesh reference that needs it,
  // and SymmetryEnabled comes after, so its value shows whether reading went on beyond the mesh
  // block.
  FILE* file = Readable(
      "object\tAsset\n{\n\tproperty\tfixedAsset/path\n\t{\n\t\tpropertyType\tstring\n\t\tvalue\t/x/a.obj\n\t}\n"
      "\tmeshReference\tAsset\n\t{\n\t\tName\tAsset\n\t}\n\tSymmetryEnabled\t0\n}\n");
  object->LoadFromStream_Text(file, false);
  fclose(file);
  // Comparing the whole list also proves that the import was tried exactly once.
  EXPECT_EQ(ImportExport().geometryImports, std::vector<std::string>{"/x/a.obj"});
  EXPECT_EQ(object->GetMesh(), nullptr);
  // The skipped mesh block does not end the object's block early.
  EXPECT_FALSE(object->SymmetryEnabled);
}

TEST_F(ObjectTest, AssetPathsLoseTheirFragment) {
  const std::string path = root_ + "/figure.dsf";
  // An empty file is enough, since only its existence matters for the path to resolve.
  FILE* made = fopen(path.c_str(), "w");
  ASSERT_NE(made, nullptr);
  fclose(made);
  QTV_String out, fragment;
  EXPECT_TRUE(ResolveAssetPath((path + "#geometry-1").c_str(), out, fragment));
  EXPECT_STREQ(out.c_str(), path.c_str());
  // The "#" and the trailing "-1" are both dropped from "#geometry-1".
  EXPECT_STREQ(fragment.c_str(), "geometry");
  EXPECT_TRUE(ResolveAssetPath(path.c_str(), out, fragment));
  // The same string still held "geometry" from the call before, so a path without a fragment has
  // to clear it.
  EXPECT_STREQ(fragment.c_str(), "");
}

TEST_F(ObjectTest, MissingFileIsNotResolvedWhenTheUserDeclines) {
  // The answer is queued before the call, which asks the user when the file is missing.
  script_.QueueBoxAnswers({QTV_Box::No});
  const std::string path = root_ + "/missing.obj";
  QTV_String out;
  EXPECT_FALSE(ResolveFilePath(path.c_str(), out));
  // Even on failure the output holds the path that was asked for, so callers must go by the
  // returned value and not by whether the string is empty.
  EXPECT_STREQ(out.c_str(), path.c_str());
}

// ---- Picking for painting ----

TEST_F(ObjectTest, PickForPaintingReportsOneReasonAndFlashes) {
  TestViewportManager& viewports = Viewports();
  MeshData bare = Quad();
  // Both the coordinates and the polygons' indices into them are cleared, so the mesh is built
  // without any UV mapping.
  bare.uvs.clear();
  bare.polygonUVs.clear();
  QTV_Object* object = AddObject("NoUV", bare);

  // Nothing under the pointer: no message, no event.
  viewports.pickedMesh = nullptr;
  // A null pickedMesh makes the test viewport manager report a miss, which must end the pick
  // before any check of the object.
  manager_->PickObjectForPainting(nullptr, 1, 1, true, false, true);
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_TRUE(PumpEvents({3004}).empty());

  viewports.pickedMesh = object->GetMesh();
  viewports.pickedPolygon = 0;
  manager_->PickObjectForPainting(nullptr, 1, 1, true, false, true);
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].rfind("The object \"NoUV\" is does not have a UV mapping.", 0), 0u) << log_.messages[0];
  EXPECT_EQ(PumpEvents({3004}), (std::vector<int32_t>{3004}));
  // The same text again goes to the repeat handler; the line still flashes.
  manager_->PickObjectForPainting(nullptr, 1, 1, true, false, true);
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.repeats.size(), 1u);
  EXPECT_EQ(PumpEvents({3004}), (std::vector<int32_t>{3004}));
  // Without the paint test and without symmetry there is nothing to say.
  manager_->PickObjectForPainting(nullptr, 1, 1, false, true, true);
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_TRUE(PumpEvents({3004}).empty());
}

// ---- Reference image objects ----

TEST_F(ObjectTest, ReferenceImageIsAFlatSquareWithTheImagesProportions) {
  // Static because importImage is a plain function pointer: the lambda cannot capture, but it can
  // reach a static local.
  static QTV_MaterialMapSource* imported = nullptr;
  // The initializer above runs only once per process, so a repeated run of this test needs the
  // pointer cleared here.
  imported = nullptr;
  ImportExport().importImage = [](const char*) {
    imported = new QTV_MaterialMapSource();
    imported->SetDimensions(1024, 512, 3);
    return imported;
  };
  manager_->ImportImageAsReferenceObject(nullptr, "/pictures/trees/tree.png", 10, 10);
  // The test map manager only records the source it is handed, so the test takes ownership and
  // frees it at the end.
  std::unique_ptr<QTV_MaterialMapSource> owned(imported);
  EXPECT_EQ(ImportExport().imageImports, std::vector<std::string>{"/pictures/trees/tree.png"});
  auto queue = manager_->GetObjectQueue(0);
  ASSERT_EQ(queue.size(), 1u);
  QTV_Object* object = queue;
  // The name is the file's, without its folders and its extension.
  EXPECT_EQ(object->GetName(), "tree");
  ASSERT_NE(object->GetMesh(), nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  EXPECT_EQ(mesh->GetName(), "tree");
  EXPECT_TRUE(object->RenderDoubleSided);
  EXPECT_FALSE(object->SymmetryEnabled);
  // Fatal on a mismatch, because the loop below indexes four vertices.
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetTextureVertexCount(), 4);
  EXPECT_EQ(mesh->GetPolygonCount(), 1);
  // The longer side of the image spans 1 and the other follows the proportions: 1024 by 512 gives
  // a width of 1 and a height of 0.5, centred on the origin, hence 0.5 and 0.25 on either side.
  const float expected[4][2] = {{-0.5f, -0.25f}, {0.5f, -0.25f}, {0.5f, 0.25f}, {-0.5f, 0.25f}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(mesh->GetBasePositions()[v][0], expected[v][0]) << v;
    EXPECT_FLOAT_EQ(mesh->GetBasePositions()[v][1], expected[v][1]) << v;
  }
  QTV_Material* material = mesh->GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetName(), "Material");
  ASSERT_EQ(Maps().assigned.size(), 1u);
  EXPECT_EQ(Maps().assigned[0].first, imported);
  EXPECT_EQ(Maps().assigned[0].second, "Color");
}

}  // namespace
