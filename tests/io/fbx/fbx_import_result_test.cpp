// What the FBX import makes of real files, pinned: every object's counts,
// positions, texture vertices, polygon corners, materials and groups, and
// its morphs with their strengths and deltas, folded into one fingerprint a
// file, for the repository's box and every FBX file of Debian's assimp test
// models that this reader reads. Each file is imported as it is and again with every array
// rewritten compressed, the form whose arrays the reader inflates on its
// threads (and whose shapes' arrays their fill tasks inflate themselves).
// The fingerprints are those the import gave before the reader's memory
// work (a file of two texture-coordinate sets since it takes the first), so
// that a change to how the file is read cannot change what it reads without
// failing here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "io/manager/io_manager_scene.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_Polygon.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "qtv_test_data.h"

namespace {

const char kModels[] = "/usr/share/assimp/models/FBX/";

// FNV-1a over the bytes fed to it.
struct Fingerprint {
  uint64_t value = 1469598103934665603ull;
  void Bytes(const void* data, size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ at[i]) * 1099511628211ull;
  }
  template <class T>
  void Value(T v) {
    Bytes(&v, sizeof v);
  }
  void Text(const std::string& text) {
    Value<uint64_t>(text.size());
    Bytes(text.data(), text.size());
  }
};

// Every array of the records below `node` stored compressed.
void CompressArrays(QTV_FbxNode& node) {
  for (QTV_FbxProperty& p : node.properties) {
    if (!p.IsArray()) continue;
    std::vector<double> doubles;
    std::vector<int64_t> ints;
    switch (p.Type()) {
      case 'd':
        if (p.GetDoubles(doubles)) p = QTV_FbxProperty::Doubles(doubles, true);
        break;
      case 'f':
        if (p.GetDoubles(doubles)) p = QTV_FbxProperty::Floats(std::vector<float>(doubles.begin(), doubles.end()), true);
        break;
      case 'i':
        if (p.GetInts(ints)) p = QTV_FbxProperty::Int32s(std::vector<int32_t>(ints.begin(), ints.end()), true);
        break;
      case 'l':
        if (p.GetInts(ints)) p = QTV_FbxProperty::Int64s(ints, true);
        break;
      default: break;
    }
  }
  for (QTV_FbxNode& child : node.children) CompressArrays(child);
}

class FbxImportResult : public IOManagerScene {
 protected:
  FbxImportResult() : IOManagerScene("fbx_import_result") {}

  // The fingerprint of what importing `bytes` made (0 when nothing was).
  uint64_t ImportedFingerprint(const std::string& name, const std::string& bytes) {
    objects_->RemoveAllObjects();
    io_->ImportMorphs = true;
    const std::string path = WriteFile(name, bytes);
    if (!io_->ImportFbxFile(path.c_str())) return 0;
    Fingerprint print;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      print.Text(object->GetName().c_str());
      if (QTV_Mesh* mesh = object->GetMesh()) PrintMesh(print, mesh);
    }
    return print.value;
  }

  // The mesh's counts, positions, texture vertices, polygons and morphs.
  static void PrintMesh(Fingerprint& print, QTV_Mesh* mesh) {
    {
      const int32_t vertices = mesh->GetVertexCount(), textures = mesh->GetTextureVertexCount(),
                    polygons = mesh->GetPolygonCount();
      print.Value(vertices);
      print.Value(textures);
      print.Value(polygons);
      print.Bytes(mesh->GetBasePositions().GetData(), 12 * static_cast<size_t>(vertices));
      if (textures > 0) print.Bytes(mesh->GetTextureVertices().GetData(), 8 * static_cast<size_t>(textures));
      for (int32_t j = 0; j < polygons; ++j) {
        const QTV_Polygon* polygon = mesh->GetPolygon(j);
        print.Value<int32_t>(polygon->cornerCount);
        for (int32_t c = 0; c < polygon->cornerCount; ++c) {
          print.Value(polygon->corners[c].vertex);
          print.Value(polygon->corners[c].textureVertex);
        }
        print.Value(mesh->GetPolygonMaterial(j));
        print.Value(mesh->GetPolygonGroup(j));
      }
      QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
      for (auto list = morphs.GetMorphQueue(); !list.empty(); list.pop_front()) {
        QTV_Morph* morph = list;
        print.Text(morph->GetName().c_str());
        print.Value(morph->Strength);
        morphs.BeginUsingMorph(morph);
        for (int32_t v = 0; v < vertices; ++v) print.Bytes(morph->GetVertex(v), 12);
        morphs.EndUsingMorph(morph);
      }
    }
  }
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(FbxImportResult, RealFilesImportAsTheyDidInEitherForm) {
  struct Case {
    const char* file;  // under the assimp models' FBX folder; "box" is the repository's
    uint64_t print;    // of the file as it is, and with every array compressed
  };
  const Case cases[] = {
      {"box", 3661476242477738410ull},
      {"animation_with_skeleton.fbx", 1614176161770096247ull},
      {"box.fbx", 2456927206676430664ull},
      {"boxWithCompressedCTypeArray.FBX", 5033326875201304886ull},
      {"boxWithUncompressedCTypeArray.FBX", 5033326875201304886ull},
      // Two texture-coordinate sets: the first one's coordinates, as assimp reads them.
      {"box_orphant_embedded_texture.fbx", 2638345298110358030ull},
      {"close_to_identity_transforms.fbx", 3306649118379109555ull},
      {"cubes_nonames.fbx", 8091593113189148618ull},
      {"cubes_with_mirroring_and_pivot.fbx", 3306649118379109555ull},
      {"cubes_with_names.fbx", 12695929482350497299ull},
      {"cubes_with_outofrange_float.fbx", 8091593113189148618ull},
      {"global_settings.fbx", 5887079234494772568ull},
      {"huesitos.fbx", 12060879815055221401ull},
      {"maxPbrMaterial_metalRough.fbx", 2380474297535083024ull},
      {"maxPbrMaterial_specGloss.fbx", 2380474297535083024ull},
      {"phong_cube.fbx", 1835291977086670395ull},
      {"spider.fbx", 12339416128829339849ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const bool ours = std::strcmp(c.file, "box") == 0;
    const std::string path = ours ? QTV_TestDataFile("/models/fbx/box.fbx") : std::string(kModels) + c.file;
    ASSERT_TRUE(std::filesystem::exists(path))
        << path << " is missing" << (ours ? "" : ": the real-file corpus comes with the package assimp-testmodels");
    const std::string bytes = FileBytes(path);
    EXPECT_EQ(ImportedFingerprint("as_is.fbx", bytes), c.print) << Warnings();

    QTV_FbxDocument document;
    std::string error;
    ASSERT_TRUE(document.Parse(bytes.data(), bytes.size(), path, error)) << error;
    CompressArrays(document.Root());
    if (!document.WasBinary()) document.SetVersion(7400);
    EXPECT_EQ(ImportedFingerprint("compressed.fbx", document.ToBinary()), c.print) << Warnings();
  }
}

}  // namespace

namespace {

// A mesh record that two models share, with its morph: the import lets go
// of what it read from a mesh and its shapes once it is done with them, so
// the second model's object must still get all of it, in either form.
TEST_F(FbxImportResult, AMeshTwoModelsShareComesInWholeForBoth) {
  std::string text = FileBytes(QTV_TestDataFile("/models/fbx/box.fbx"));
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\tGeometry: 30,", "\tModel: 41, \"Model::Twin\", \"Mesh\" {\n\t}\n\tGeometry: 30,"},
                                 {"\tC: \"OO\",30,40\n", "\tC: \"OO\",30,40\n\tC: \"OO\",41,20\n\tC: \"OO\",30,41\n"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  QTV_FbxDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(text.data(), text.size(), "twins.fbx", error)) << error;
  CompressArrays(document.Root());
  document.SetVersion(7400);
  for (const std::string& bytes : {text, document.ToBinary()}) {
    SCOPED_TRACE(bytes.size());
    objects_->RemoveAllObjects();
    io_->ImportMorphs = true;
    ASSERT_TRUE(io_->ImportFbxFile(WriteFile("twins.fbx", bytes).c_str())) << Warnings();
    std::vector<std::string> names;
    std::vector<uint64_t> prints;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      names.push_back(object->GetName().c_str());
      Fingerprint print;
      ASSERT_NE(object->GetMesh(), nullptr);
      PrintMesh(print, object->GetMesh());
      prints.push_back(print.value);
      bool lift = false;
      for (auto morphs = object->GetMesh()->GetMorphContainer().GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
        QTV_Morph* morph = morphs;
        lift = lift || std::string(morph->GetName().c_str()) == "Lift";
      }
      EXPECT_TRUE(lift) << names.back();
    }
    ASSERT_EQ(names, (std::vector<std::string>{"Box", "Twin"}));
    EXPECT_EQ(prints[0], prints[1]) << "the second model's object differs from the first's";
  }
}

}  // namespace
