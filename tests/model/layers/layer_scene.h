// The scene of the layer tests: the object scene with the real layer
// manager, strips of quads as meshes, and the saved membership payload.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/QTV_DisplayGroup.h"
#include "layers/QTV_LayerManager.h"
#include "utilities/QTV_UtilityManager.h"
#include "model/objects/object_fixture.h"
#include "object/QTV_BinaryDataBlock.h"
#include "base/QTV_Memory.h"

// A row of n quads: polygon i is the quad from x = i to x = i + 1.
inline MeshData QuadStrip(int n) {
  MeshData data;
  for (int x = 0; x <= n; ++x) {
    data.positions.push_back({static_cast<float>(x), 0, 0});
    data.positions.push_back({static_cast<float>(x), 1, 0});
    data.uvs.push_back({static_cast<float>(x) / n, 0});
    data.uvs.push_back({static_cast<float>(x) / n, 1});
  }
  for (int x = 0; x < n; ++x) data.polygons.push_back({2 * x, 2 * x + 2, 2 * x + 3, 2 * x + 1});
  return data;
}

class LayerScene : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterLayerManager();
    QTV_RegisterUtilityManager();
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    layers_ = QTV_LayerManager::GetActive();
    ASSERT_NE(layers_, nullptr);
  }

  // `count` user groups named G3, G4, ... appended, the lists rebuilt and
  // every mesh's flags sized.
  void AddUserGroups(int count) {
    for (int i = 0; i < count; ++i) {
      const int number = layers_->GetDisplayGroupCount();
      layers_->AddNewDisplayGroup()->SetName("G%d", number);
    }
    layers_->RebuildLayerLists();
    layers_->ResizeDisplayGroupFlags();
  }
  QTV_Mesh* AddStrip(const char* name, int polygons) {
    QTV_Mesh* mesh = AddObject(name, QuadStrip(polygons))->GetMesh();
    layers_->ResizeDisplayGroupFlags();
    return mesh;
  }
  static QTV_DisplayGroupFlagContainer& Flags(QTV_Mesh* mesh) { return mesh->GetDisplayGroupFlags(); }
  // The columns set in a polygon's row.
  static std::vector<int> Columns(QTV_Mesh* mesh, int polygon) {
    std::vector<int> columns;
    for (int c = 0; c < Flags(mesh).GetWidth(); ++c)
      if (Flags(mesh).GetFlag(polygon, c)) columns.push_back(c);
    return columns;
  }
  // The uncompressed payload of the "LayerFlags" block the manager writes.
  std::string SavedPayload(QTV_Mesh* mesh) {
    const std::string text = Written([&](FILE* file) { EXPECT_TRUE(layers_->SaveLayerFlags(file, mesh)); });
    FILE* file = ReadableBytes(text);
    char line[1000];
    QTV_ReadTextBlockLine(file, line);
    unsigned char* buffer = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(QTV_ReadBinaryDataBlock(file, &buffer, &size, true));
    std::string payload(reinterpret_cast<char*>(buffer), static_cast<size_t>(size));
    QTV_Free(buffer);
    fclose(file);
    return payload;
  }
  // Reads a "LayerFlags" block holding `payload` into the mesh, as the mesh
  // reader would after its key line.
  bool LoadPayload(QTV_Mesh* mesh, const std::string& payload) {
    return ReadBack([&](FILE* file) { QTV_WriteBinaryDataBlock(file, payload.data(), payload.size(), "LayerFlags"); },
                    [&](FILE* file) { return layers_->LoadObjectLayerData(file, mesh); });
  }
  // Reads a "PolygonLayerFlags" block of one legacy word into the mesh, as
  // the mesh reader would after its key line.
  bool LoadLegacyWord(QTV_Mesh* mesh, uint32_t word) {
    return ReadBack([&](FILE* file) { QTV_WriteBinaryTextBlock(file, &word, 4, "PolygonLayerFlags"); },
                    [&](FILE* file) { return layers_->LoadObjectLayerFlags(file, mesh); });
  }
  // Reads the block `write` writes through `load`, from just after its key
  // line; answers what `load` answers.
  template <class Write, class Load>
  static bool ReadBack(Write write, Load load) {
    FILE* file = ReadableBytes(Written(write));
    char line[1000];
    QTV_ReadTextBlockLine(file, line);
    const bool read = load(file);
    fclose(file);
    return read;
  }
  void SetInput(int count, int offset, int version = 6) {
    IO()->SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", count, 0);
    IO()->SetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET", offset, 0);
    IO()->SetCustomPropertyInt("LOAD_FILE_MAJOR_VERSION", version, 0);
  }

  // A temporary file holding the bytes, at its start (closed by the caller).
  static FILE* ReadableBytes(const std::string& bytes) {
    FILE* file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    return file;
  }

  QTV_LayerManager* layers_ = nullptr;
};
