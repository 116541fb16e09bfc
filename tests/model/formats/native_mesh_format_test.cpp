// The mesh's native text block: round trips of real meshes in both array
// encodings, the keys the writer puts down, the reader's key rules, and the
// reader's handling of damaged input (every prefix of a valid block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Errors.h"
#include "formats/QTV_ObjReader.h"
#include "model/formats/allocation_watch.h"
#include "model/objects/object_fixture.h"
#include "morphs/QTV_Morph.h"
#include "qtv_test_data.h"

namespace {

class NativeMeshFormatTest : public ObjectSceneTest {
 protected:
  void SetUp() override {
    ObjectSceneTest::SetUp();
    previousMode_ = QTV_SetErrorThrowMode(true);
    QTV_SetUseBinaryData(false);
  }
  void TearDown() override {
    QTV_SetUseBinaryData(false);
    QTV_SetErrorThrowMode(previousMode_);
    ObjectSceneTest::TearDown();
  }

  void SetOutputFlags(bool on) {
    for (const char* flag : {"OUTPUT_MATERIALS", "OUTPUT_GROUPS", "OUTPUT_MORPHS", "OUTPUT_SELECTIONS"})
      IO()->SetCustomPropertyBool(flag, on);
  }
  // An object with an empty mesh, outside the scene tree (the caller deletes it).
  static QTV_Object* NewObject() {
    auto* object = new QTV_Object();
    object->SetName("Reader");
    object->SetMesh(new QTV_Mesh(object));
    return object;
  }
  static std::string Save(QTV_Mesh* mesh) {
    return Written([&](FILE* file) { mesh->SaveToStream_Text(file, true); });
  }
  // Reads a written block the way the object reader does.
  static void Load(QTV_Mesh* mesh, const std::string& bytes) {
    FILE* file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    struct Closer {
      FILE* file;
      ~Closer() { fclose(file); }
    } closer{file};
    mesh->LoadFromStream_Text(file, false);
    mesh->AfterRawBuild();
    mesh->SetupAfterLoad();
  }

  static void ExpectSameMesh(QTV_Mesh* a, QTV_Mesh* b) {
    ASSERT_EQ(a->GetVertexCount(), b->GetVertexCount());
    ASSERT_EQ(a->GetTextureVertexCount(), b->GetTextureVertexCount());
    ASSERT_EQ(a->GetPolygonCount(), b->GetPolygonCount());
    if (a->GetVertexCount()) {
      EXPECT_EQ(memcmp(a->GetBasePositions().GetData(), b->GetBasePositions().GetData(), 12 * size_t(a->GetVertexCount())), 0);
    }
    if (a->GetTextureVertexCount()) {
      EXPECT_EQ(memcmp(a->GetTextureVertices().GetData(), b->GetTextureVertices().GetData(), 8 * size_t(a->GetTextureVertexCount())), 0);
    }
    int mismatches = 0;
    for (int32_t p = 0; p < a->GetPolygonCount() && mismatches < 5; ++p) {
      const QTV_Polygon* x = a->GetPolygon(p);
      const QTV_Polygon* y = b->GetPolygon(p);
      bool same = x->material == y->material && x->group == y->group && x->cornerCount == y->cornerCount;
      for (int c = 0; same && c < x->cornerCount; ++c)
        same = x->corners[c].vertex == y->corners[c].vertex && x->corners[c].textureVertex == y->corners[c].textureVertex;
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "polygon " << p << " differs: material " << x->material << "/" << y->material << ", group "
                      << x->group << "/" << y->group << ", corners " << x->cornerCount << "/" << y->cornerCount;
      }
    }
    ASSERT_EQ(a->GetMaterialListCount(), b->GetMaterialListCount());
    for (int32_t m = 0; m < a->GetMaterialListCount(); ++m)
      EXPECT_EQ(a->GetMaterialAt(m)->GetName(), b->GetMaterialAt(m)->GetName()) << "material " << m;
    ASSERT_EQ(a->GetGroupCount(), b->GetGroupCount());
    for (int32_t g = 0; g < a->GetGroupCount(); ++g)
      EXPECT_EQ(a->GetGroup(g)->GetName(), b->GetGroup(g)->GetName()) << "group " << g;
  }

  static MeshData TriangleAndQuad() {
    MeshData data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    data.polygons = {{0, 1, 4}, {0, 1, 2, 3}};
    data.polygonUVs = {{0, 1, 2}, {0, 1, 2, 3}};
    return data;
  }

  bool previousMode_ = false;
};

// ---------------------------------------------------------------------------
// Round trips of the real meshes

struct RealMesh {
  const char* path;
};

class NativeMeshRealFiles : public NativeMeshFormatTest, public testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(NativeMeshRealFiles, RoundTripKeepsGeometryGroupsAndMaterials) {
  const auto [relative, binary] = GetParam();
  SetOutputFlags(true);
  std::unique_ptr<QTV_Object> sourceOwner(NewObject());
  QTV_Object* source = sourceOwner.get();
  const std::string path = QTV_TestDataFile(relative);
  ASSERT_TRUE(LoadObjFile(path.c_str(), source->mesh, false)) << path;
  ASSERT_GT(source->mesh->GetPolygonCount(), 0);

  QTV_SetUseBinaryData(binary);
  const std::string bytes = Save(source->mesh);
  QTV_SetUseBinaryData(false);
  EXPECT_NE(bytes.find(binary ? "verticesBinary" : "vertices\t"), std::string::npos);

  std::unique_ptr<QTV_Object> targetOwner(NewObject());
  QTV_Object* target = targetOwner.get();
  Load(target->mesh, bytes);
  ExpectSameMesh(source->mesh, target->mesh);
}

INSTANTIATE_TEST_SUITE_P(Models, NativeMeshRealFiles,
                         testing::Combine(testing::Values("/models/spot/spot_quadrangulated.obj",
                                                          "/models/spot/spot_triangulated.obj",
                                                          "/models/bunny/stanford-bunny.obj", "/models/beast/beast.obj"),
                                          testing::Bool()));

// ---------------------------------------------------------------------------
// What the writer puts down

TEST_F(NativeMeshFormatTest, WriterKeysAndOrder) {
  QTV_Object* object = AddObject("Box", TriangleAndQuad());
  const std::string text = Save(object->mesh);
  const char* keys[] = {"mesh\t\n", "vcount\t5", "vtcount\t4", "pcount\t2", "vertices\t", "tvertices\t", "polygons\t",
                        "ReferenceObject\t0", "Transform_Pos\t", "Transform_Scale\t", "Transform_RotationMatrix\t",
                        "SymmetryAxis\t", "SymmetryOffset\t", "SymmetryPrecision\t", "SymmetryPreSmoothB\t",
                        "MaxSmoothingAngle\t", "Welded\t0", "mcount\t"};
  size_t at = 0;
  for (const char* key : keys) {
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << key << "\n" << text;
    at = found;
  }
  EXPECT_EQ(text.find("weldmap"), std::string::npos);
  EXPECT_EQ(text.find("material\t"), std::string::npos);  // OUTPUT_MATERIALS off, but mcount written
  // The triangle and the quad take 6 + 24 + 6 + 32 bytes.
  const size_t begin = text.find("polygons\t");
  FILE* file = Readable(text.substr(text.find('\n', begin) + 1));
  int32_t length = 0;
  char* data = QTV_ReadBinaryTextBlock(file, &length);
  fclose(file);
  EXPECT_EQ(length, 68);
  QTV_Free(data);
}

TEST_F(NativeMeshFormatTest, ExcludedMeshWritesNothing) {
  QTV_Object* object = AddObject("Box", Quad());
  object->mesh->SetCustomPropertyBool("excludeFromSaving", true);
  bool full = true, reference = true;
  EXPECT_EQ(Written([&](FILE* f) { full = object->mesh->SaveToStream_Text(f, true); }), "");
  EXPECT_EQ(Written([&](FILE* f) { reference = object->mesh->SaveReferenceToStream_Text(f); }), "");
  EXPECT_FALSE(full);
  EXPECT_FALSE(reference);
}

TEST_F(NativeMeshFormatTest, EmptyMeshWritesCountsOnly) {
  IO()->SetCustomPropertyBool("OUTPUT_DISPLAY_GROUPS", true);
  QTV_Mesh mesh;
  mesh.GetWeldContainer().SetWelded(true);
  const std::string text = Save(&mesh);
  EXPECT_NE(text.find("vcount\t0"), std::string::npos);
  for (const char* absent : {"vertices", "polygons", "LayerFlags", "weldmap"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  EXPECT_NE(text.find("Welded\t1"), std::string::npos);
}

TEST_F(NativeMeshFormatTest, ReferenceBlockCarriesNoGeometry) {
  SetOutputFlags(true);
  QTV_Object* object = AddObject("Box", Quad());
  object->mesh->SetName("BoxMesh");
  const std::string text = Written([&](FILE* f) { object->mesh->SaveReferenceToStream_Text(f); });
  EXPECT_EQ(text.rfind("meshReference\tBoxMesh\n", 0), 0u) << text;
  EXPECT_EQ(text.find("\n\tvcount"), std::string::npos) << text;
  EXPECT_EQ(text.find("vertices"), std::string::npos);
  EXPECT_NE(text.find("mcount"), std::string::npos);
}

TEST_F(NativeMeshFormatTest, TransformLinesExactBytes) {
  QTV_Mesh mesh;
  QTV_TransformMeshContainer& transform = mesh.GetTransformContainer();
  const float position[3] = {1.5f, -2.0f, 0.25f};
  for (int i = 0; i < 3; ++i) transform.translation[i] = position[i];
  transform.rotation[1] = 0.5f;
  transform.rotation[14] = -3.0f;
  const std::string text = Save(&mesh);
  const char* lines[] = {
      "\n\tTransform_Pos\t1.50000000 -2.00000000 0.25000000\n",
      "\n\tTransform_Scale\t1.00000000 1.00000000 1.00000000\n",
      // Every one of the 16 values is followed by a blank, the last one too.
      ("\n\tTransform_RotationMatrix\t1.00000000 0.50000000 0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 "
       "0.00000000 0.00000000 0.00000000 1.00000000 0.00000000 0.00000000 0.00000000 -3.00000000 1.00000000 \n"),
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;

  // The line reads back to the same matrix.
  QTV_Mesh back;
  FILE* file = Readable(text);
  back.LoadFromStream_Text(file, false);
  fclose(file);
  EXPECT_EQ(memcmp(back.GetTransformContainer().rotation, transform.rotation, sizeof(transform.rotation)), 0);
}

// ---------------------------------------------------------------------------
// Reader key rules

TEST_F(NativeMeshFormatTest, WeldedRoundTripAndWeldMapRepair) {
  QTV_Object* object = AddObject("Box", TriangleAndQuad());
  object->mesh->GetWeldContainer().SetWelded(true);
  object->mesh->GetWeldContainer().SetWeldRepresentative(4, 1);
  std::string text = Save(object->mesh);
  ASSERT_NE(text.find("weldmap"), std::string::npos);
  QTV_Object* target = NewObject();
  Load(target->mesh, text);
  EXPECT_TRUE(target->mesh->GetWeldContainer().IsWelded());
  EXPECT_EQ(target->mesh->GetWeldContainer().GetWeldRepresentative(4), 1);
  EXPECT_EQ(target->mesh->GetWeldContainer().GetWeldRepresentative(2), 2);
  delete target;

  // Entries of -1 and of vcount become the vertex's own index.
  std::vector<int32_t> map = {-1, 0, 5, 1, 99};
  const std::string block = Written([&](FILE* f) { QTV_WriteBinaryTextBlock(f, map.data(), 20, "weldmap"); });
  const std::string body = "mesh\t\n{\nvcount\t5\nvtcount\t0\npcount\t0\nWelded\t1\n" + block + "}\n";
  target = NewObject();
  FILE* file = Readable(body);
  target->mesh->LoadFromStream_Text(file, false);
  fclose(file);
  const int32_t expected[] = {0, 0, 2, 1, 4};
  for (int v = 0; v < 5; ++v) EXPECT_EQ(target->mesh->GetWeldContainer().GetWeldRepresentative(v), expected[v]) << v;
  delete target;
}

struct KeyCase {
  const char* lines;
  float angle;
  bool reference;
  float posX;
  float rotation0;
};

TEST_F(NativeMeshFormatTest, ScalarKeys) {
  const KeyCase cases[] = {
      {"MaxSmoothingAngle\t200\n", 180.0f, false, 0.0f, 1.0f},
      {"MaxSmoothingAngle\t-5\n", 0.0f, false, 0.0f, 1.0f},
      {"ForceColorTextureDisplay\t1\n", -1.0f, true, 0.0f, 1.0f},
      {"ReferenceObject\t1\n", -1.0f, true, 0.0f, 1.0f},
      {"Transform_Pos\t1 2\n", -1.0f, false, 0.0f, 1.0f},
      {"Transform_Pos\t3 2 1\n", -1.0f, false, 3.0f, 1.0f},
      {"Transform_RotationMatrix\t2 0 0 0 0 1 0 0 0 0 1 0 0 0 0\n", -1.0f, false, 0.0f, 1.0f},
      {"Transform_RotationMatrix\t2 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n", -1.0f, false, 0.0f, 2.0f},
  };
  for (const KeyCase& c : cases) {
    QTV_Mesh mesh;
    const float before = mesh.GetDiscontinuousNormalsContainer().GetMaxSmoothingAngle();
    FILE* file = Readable(std::string("mesh\t\n{\n") + c.lines + "}\n");
    mesh.LoadFromStream_Text(file, false);
    fclose(file);
    EXPECT_EQ(mesh.GetDiscontinuousNormalsContainer().GetMaxSmoothingAngle(), c.angle < 0 ? before : c.angle) << c.lines;
    EXPECT_EQ(mesh.ReferenceObject, c.reference) << c.lines;
    EXPECT_EQ(mesh.GetTransformContainer().translation[0], c.posX) << c.lines;
    EXPECT_EQ(mesh.GetTransformContainer().rotation[0], c.rotation0) << c.lines;
  }
}

// An array that does not hold what its count asks (a block of another size,
// or one that cannot be read at all) is an error naming the array and the
// object: the mesh is never built with zeros in place of the file's data.
TEST_F(NativeMeshFormatTest, ArraysThatDoNotFitTheirCountsAreAnError) {
  QTV_Object* object = AddObject("Box", Quad());
  const std::string text = Save(object->mesh);
  QTV_SetUseBinaryData(true);
  const std::string binary = Save(object->mesh);
  QTV_SetUseBinaryData(false);
  struct Case {
    const char* what;
    const std::string* bytes;
    const char* from;
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"one vertex more than the text array", &text, "vcount\t4", "vcount\t5", "the vertex data"},
      {"one vertex more than the compressed array", &binary, "vcount\t4", "vcount\t5", "the vertex data"},
      {"one texture vertex more", &binary, "vtcount\t4", "vtcount\t5", "the texture vertex data"},
      {"a compressed vertex array of a size that lies", &binary, "rawDataSize\t48", "rawDataSize\t2147483647",
       "the vertex data"},
      {"a negative compressed size", &binary, "compressedDataSize", "compressedDataSize\t-5", "the vertex data"},
      {"one polygon more than the array holds", &binary, "pcount\t1", "pcount\t2", "the polygon data"},
  };
  for (const Case& c : cases) {
    std::string bytes = *c.bytes;
    // The first line that starts with `from` becomes `to`.
    const size_t at = bytes.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << bytes;
    bytes.replace(at, bytes.find('\n', at) - at, c.to);
    std::unique_ptr<QTV_Object> targetOwner(NewObject());
    try {
      Load(targetOwner->mesh, bytes);
      ADD_FAILURE() << c.what << ": expected an error";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), std::string(c.error) + " of the object 'Reader' cannot be read") << c.what;
    }
  }
}

TEST_F(NativeMeshFormatTest, GeometryDataRefusedForMismatchingTemplate) {
  QTV_Object* object = AddObject("Box", TriangleAndQuad());
  object->mesh->GetWeldContainer().SetWelded(true);
  object->mesh->GetWeldContainer().SetWeldRepresentative(4, 1);
  const std::string text = Save(object->mesh);
  std::unique_ptr<QTV_Object> targetOwner(NewObject());
  QTV_Object* target = targetOwner.get();
  target->mesh->SetCustomPropertyBool("INPUT_DISABLE_IMPORT_GEOMETRY_DATA", true);
  Load(target->mesh, text);
  EXPECT_EQ(target->mesh->GetWeldContainer().GetWeldRepresentative(4), 4);
  EXPECT_TRUE(IO()->GetCustomPropertyBool("INPUT_WARN_GEOMETRY_ERROR_DATA_OMITTED"));
}

TEST_F(NativeMeshFormatTest, FixedAssetLooksMaterialsUpByName) {
  SetOutputFlags(true);
  QTV_Object* object = AddObject("Box", Quad());
  const std::string text = Save(object->mesh);
  ASSERT_NE(text.find("material\t"), std::string::npos);
  std::unique_ptr<QTV_Object> targetOwner(NewObject());
  QTV_Object* target = targetOwner.get();
  target->mesh->SetCustomPropertyBool("LOADING_FROM_FIXED_ASSET", true);
  Load(target->mesh, text);
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_NE(log_.warnings.front().find("Cannot find the material '"), std::string::npos) << log_.warnings.front();
  EXPECT_NE(log_.warnings.front().find("for the object 'Reader' ( loading as fixed asset"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Damaged input

TEST_F(NativeMeshFormatTest, AbsurdCountsAreAnErrorNotAnAllocation) {
  const char* blocks[] = {
      "mesh\t\n{\nvcount\t2000000000\nvtcount\t0\npcount\t0\n}\n",
      "mesh\t\n{\nvcount\t-3\nvtcount\t0\npcount\t1\n}\n",
      "mesh\t\n{\nvcount\t1000000\nvtcount\t1000000\npcount\t1000000\n}\n",
  };
  for (const char* block : blocks) {
    QTV_Mesh mesh;
    FILE* file = Readable(block);
    EXPECT_THROW(mesh.LoadFromStream_Text(file, false), std::exception) << block;
    fclose(file);
    EXPECT_EQ(mesh.GetVertexCount(), 0) << block;
  }
}

// Ignored key lines: bytes in the file after the counts, enough for the
// counts below had they been compressed arrays of zeros.
std::string Padding(size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "\tPadding\t" + std::string(200, 'x') + "\n";
  return text;
}

// Counts that no array of the block backs: a clear error, the mesh left
// empty, and no block of mesh memory asked for on the way.
TEST_F(NativeMeshFormatTest, CountsWithoutTheirArraysCommitNoMeshMemory) {
  const float vertex[3] = {1, 2, 3};
  std::vector<char> triangle(6 + 24, 0);
  const int16_t three = 3;
  memcpy(triangle.data() + 4, &three, 2);
  struct Case {
    const char* what;
    const char* counts;
    std::string arrays;
    const char* error;
  };
  const Case cases[] = {
      {"no arrays", "vcount\t4000000\nvtcount\t1000000\npcount\t1000000\n", "", "are not backed by the arrays"},
      {"a text vertex array of one vertex", "vcount\t4000000\nvtcount\t0\npcount\t0\n",
       Written([&](FILE* f) { QTV_WriteBinaryTextBlock(f, vertex, 12, "vertices"); }), "the vertex data"},
      {"a compressed vertex array of one vertex", "vcount\t4000000\nvtcount\t0\npcount\t0\n",
       Written([&](FILE* f) { QTV_WriteBinaryDataBlock(f, vertex, 12, "verticesBinary"); }), "the vertex data"},
      {"a polygon array of one triangle", "vcount\t3\nvtcount\t0\npcount\t3000000\n",
       Written([&](FILE* f) { QTV_WriteBinaryTextBlock(f, triangle.data(), 30, "polygons"); }), "the polygon data"},
  };
  for (const Case& c : cases) {
    const std::string block = std::string("mesh\t\n{\n") + c.counts + c.arrays + Padding(64 * 1024) + "}\n";
    QTV_Mesh mesh;
    AllocationWatch watch(4u << 20);
    try {
      Load(&mesh, block);
      ADD_FAILURE() << c.what << ": expected an error";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.what << ": " << error.what();
    }
    EXPECT_LT(AllocationWatch::Largest(), size_t(1) << 20) << c.what;
    EXPECT_EQ(mesh.GetVertexCount(), 0) << c.what;
    EXPECT_EQ(mesh.GetPolygonCount(), 0) << c.what;
  }
}

// Counts far beyond what the file's size could answer for are taken once
// the arrays that back them have been read: a compressed array of zeros.
TEST_F(NativeMeshFormatTest, CountsBackedByTheirArraysAreTakenFromASmallFile) {
  const int32_t vcount = 40000;
  const std::vector<float> zeros(3 * size_t(vcount), 0.0f);
  std::vector<char> triangle(6 + 24, 0);
  const int16_t three = 3;
  const int32_t corners[3] = {0, vcount / 2, vcount - 1};
  memcpy(triangle.data() + 4, &three, 2);
  for (int c = 0; c < 3; ++c) memcpy(triangle.data() + 6 + 8 * c, &corners[c], 4);
  const std::string arrays = Written([&](FILE* f) {
    QTV_WriteBinaryDataBlock(f, zeros.data(), 12 * uint64_t(vcount), "verticesBinary");
    QTV_WriteBinaryDataBlock(f, triangle.data(), triangle.size(), "polygonsBinary");
  });
  const std::string block = "mesh\t\n{\nvcount\t" + std::to_string(vcount) + "\nvtcount\t0\npcount\t1\n" + arrays +
                            "ReferenceObject\t1\n}\n";
  ASSERT_LT(block.size() * 4 + (1u << 20), size_t(vcount) * 128) << "the file must be too small to back the counts";
  std::unique_ptr<QTV_Object> owner(NewObject());
  Load(owner->mesh, block);
  EXPECT_EQ(owner->mesh->GetVertexCount(), vcount);
  ASSERT_EQ(owner->mesh->GetPolygonCount(), 1);
  EXPECT_EQ(owner->mesh->GetPolygonCornerVertex(0, 2), vcount - 1);
  EXPECT_TRUE(owner->mesh->ReferenceObject);
}

// A morph block that claims more vertices than its mesh and brings no deltas
// for them: a warning, the morph at the mesh's count, no large block asked for.
TEST_F(NativeMeshFormatTest, MorphClaimingMoreVerticesThanItsMeshAllocatesNothing) {
  SetOutputFlags(true);
  QTV_Object* object = AddObject("Box", Quad());
  QTV_MeshMorphContainer& morphs = object->mesh->GetMorphContainer();
  QTV_Morph* morph = morphs.CreateMorph(morphs.GetMorphGroup());
  morph->SetName("%s", "Hostile");
  std::string text = Save(object->mesh);
  // The morph's block claims 100000000 vertices and loses its payload.
  const size_t name = text.find("morph\tHostile");
  ASSERT_NE(name, std::string::npos) << text;
  const size_t payload = text.rfind('\n', text.find("dataCompressed", name)) + 1;
  const size_t payloadEnd = text.find("}\n", text.find("DATA_END", payload)) + 2;
  ASSERT_GT(payload, name);
  text.erase(payload, payloadEnd - payload);
  const size_t count = text.find("vcount\t4\n", name);
  ASSERT_LT(count, payload) << text;
  text.replace(count, 8, "vcount\t100000000");

  std::unique_ptr<QTV_Object> owner(NewObject());
  AllocationWatch watch(64u << 20);
  // The reader of a whole file hears of the deltas it lost.
  QTV_DataDamageScope damage;
  Load(owner->mesh, text);
  EXPECT_EQ(damage.First(), "the deltas of the morph 'Hostile' cannot be read");
  EXPECT_LT(AllocationWatch::Largest(), size_t(1) << 20);
  QTV_Morph* back = QTV_MorphTreeGroup::FindMorphByName(owner->mesh->GetMorphContainer().GetMorphGroup(), "Hostile");
  ASSERT_NE(back, nullptr) << text;
  EXPECT_EQ(back->GetVertexCount(), 4);
  EXPECT_EQ(std::count(log_.warnings.begin(), log_.warnings.end(), "Error loading morph data for morph 'Hostile'"), 1)
      << testing::PrintToString(log_.warnings);
}

// The cut lengths of the truncation sweep, chosen so that the sweep stays
// short under the address checker: nearly every load that survives a cut
// after the first array builds the whole mesh.
// - The header and counts: every length.
// - The encoded arrays (the weld map's too): the first and last four bytes of
//   each line and every fourth length between, so that each position within
//   a 4-character group (a 4-byte field in the binary encoding) is cut.
// - The key lines after the arrays (transform, symmetry, the material count):
//   each line at its start, after its first character, after its key, before
//   its last character and before its line end.
// - The materials: every line of the material and its first channel, cut
//   whole; then the line that starts each later channel or material, and
//   every 97th length.
// The binary encoding changes only the arrays: `arraysOnly` keeps its sweep
// to the header, the arrays and the whole file.
std::vector<size_t> TruncationLengths(const std::string& bytes, bool arraysOnly) {
  const size_t npos = std::string::npos;
  auto at = [&](const char* key, size_t from) { return std::min(bytes.find(key, from), bytes.size()); };
  const size_t arrays = at("\tvertices", 0);
  const size_t keyLines = at("\tReferenceObject\t", arrays);
  const size_t weldMap = at("\tweldmap", keyLines);
  const size_t weldMapEnd = at("\t}\n", weldMap);
  const size_t materials = at("\tmcount\t", weldMapEnd);
  const size_t secondChannel = at("\tchannel\t", at("\tchannel\t", materials) + 1);
  std::vector<size_t> lengths;
  for (size_t line = 0; line < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', line), bytes.size() - 1);
    const size_t key = bytes.find_first_not_of('\t', line);
    const size_t tab = key < end ? bytes.find('\t', key) : npos;
    const bool array = (line >= arrays && line < keyLines) || (line > weldMap && line < weldMapEnd);
    for (size_t n = line; n <= end; ++n) {
      bool cut = false;
      if (n <= arrays)
        cut = true;
      else if (array)
        cut = n < line + 4 || n + 4 > end || n % 4 == 0;
      else if (arraysOnly)
        cut = false;
      else if (line <= materials)
        cut = n == line || n == line + 1 || (tab != npos && n == tab + 1) || n + 1 == end || n == end;
      else if (line < secondChannel)
        cut = n == line || n == end;
      else
        cut = (n == line && key < end &&
               (bytes.compare(key, 8, "channel\t") == 0 || bytes.compare(key, 9, "material\t") == 0)) ||
              n % 97 == 0;
      if (cut) lengths.push_back(n);
    }
    line = end + 1;
  }
  lengths.push_back(bytes.size());
  return lengths;
}

TEST_F(NativeMeshFormatTest, TruncationSweepNeverCrashes) {
  SetOutputFlags(true);
  QTV_Object* object = AddObject("Box", TriangleAndQuad());
  object->mesh->GetWeldContainer().SetWelded(true);
  for (bool binary : {false, true}) {
    QTV_SetUseBinaryData(binary);
    const std::string bytes = Save(object->mesh);
    QTV_SetUseBinaryData(false);
    ASSERT_NE(bytes.find("\tReferenceObject\t"), std::string::npos) << "the key lines follow the arrays";
    for (size_t n : TruncationLengths(bytes, binary)) {
      QTV_Object* target = NewObject();
      try {
        Load(target->mesh, bytes.substr(0, n));
        EXPECT_LE(target->mesh->GetVertexCount(), 5);
        EXPECT_LE(target->mesh->GetPolygonCount(), 2);
      } catch (const std::exception&) {
        // a clear error is a valid answer
      }
      delete target;
    }
  }
}

TEST_F(NativeMeshFormatTest, ShortPolygonArrayIsAnError) {
  std::vector<char> polygon(6 + 8 * 3, 0);
  const int16_t n = 3;
  memcpy(polygon.data() + 4, &n, 2);
  const std::string block =
      Written([&](FILE* f) { QTV_WriteBinaryTextBlock(f, polygon.data(), int32_t(polygon.size()), "polygons"); });
  const std::string body = "mesh\t\n{\nvcount\t3\nvtcount\t0\npcount\t2\n" + block + "}\n";
  QTV_Mesh mesh;
  FILE* file = Readable(body);
  try {
    mesh.LoadFromStream_Text(file, false);
    ADD_FAILURE() << "expected an error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("the polygon data"), std::string::npos) << error.what();
  }
  fclose(file);
}

}  // namespace
