// The engine as the program assembles it: every library registered through
// the same call as the program's entry (QTV_RegisterTernvaleLibraries), no
// stand-ins. The numbered events reach the managers of the libraries above
// core, each manager slot whose implementation exists in a linked library is
// served by it rather than by its neutral default, the event ranges whose
// handlers a library installs are handled, and a tool whose subsystem is
// still missing refuses instead of reporting work it did not do.
//
// The interface-facing seams (QTV_OS, QTV_InterfaceSlots) are filled by the
// application's windows when they start; the runs of the built program
// (ternvale_program_test.cpp) cover them.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/QTV_OS.h"
#include "QTV_TernvaleLibraries.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SubDManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "object/QTV_BinaryDataBlock.h"
#include "object/QTV_TextBlock.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "programs/assembled_program.h"
#include "utility/QTV_UtilityTools.h"

namespace {

namespace fs = std::filesystem;

// The libraries the program links (gui and every engine library), in the
// source tree; a folder that does not exist yet is skipped.
const char* const kProgramLibraries[] = {"Modules", "core",  "model", "tools", "render",
                                         "undo",    "paint", "io",    "varnock", "gui"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source files of the program's libraries with the given extension, as
// (path below the source root, text).
std::vector<std::pair<std::string, std::string>> LibrarySources(const char* extension) {
  const fs::path root = TERNVALE_SOURCE_DIR;
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* library : kProgramLibraries) {
    if (!fs::exists(root / library)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / library)) {
      if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
      files.push_back({fs::relative(entry.path(), root).generic_string(), ReadFile(entry.path())});
    }
  }
  return files;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

// A class of a library that derives from a manager's interface: the
// implementation that should serve the interface's slot.
struct Provider {
  std::string className, file;
};

// Each slot (by its enumerator's name in QTV_Managers.h) with the interface
// that serves it (its static Get() in core/managers) and the classes of the
// program's libraries that derive from that interface.
struct SlotSeam {
  std::string slotName, interfaceName;
  std::vector<Provider> providers;
};

std::map<int, SlotSeam> FindManagerSeams() {
  const fs::path root = TERNVALE_SOURCE_DIR;
  std::map<int, SlotSeam> seams;
  // The slot numbers: the enumerators of QTV_Managers::Slot in order.
  const std::string registry = ReadFile(root / "core/managers/QTV_Managers.h");
  const size_t enumStart = registry.find("enum Slot");
  const size_t enumEnd = registry.find("eSlotCount", enumStart);
  std::map<std::string, int> slotNumbers;
  if (enumStart != std::string::npos && enumEnd != std::string::npos) {
    const std::string body = registry.substr(enumStart, enumEnd - enumStart);
    static const std::regex kEnumerator(R"(\b(e[A-Z]\w*)\b)");
    int next = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), kEnumerator); it != std::sregex_iterator(); ++it)
      slotNumbers[(*it)[1]] = next++;
  }
  // The interfaces: "static I& Get() { return QTV_Managers::Get<I>(QTV_Managers::eX); }".
  static const std::regex kGet(R"(static\s+(\w+)\s*&\s*Get\s*\(\s*\)\s*\{\s*return\s+QTV_Managers::Get<(\w+)>\s*\(\s*QTV_Managers::(e\w+)\s*\))");
  std::map<std::string, int> interfaces;
  for (const auto& entry : fs::directory_iterator(root / "core/managers")) {
    if (entry.path().extension() != ".h") continue;
    const std::string text = ReadFile(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kGet); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      const auto slot = slotNumbers.find((*it)[3]);
      if (name != (*it)[2].str() || slot == slotNumbers.end()) continue;
      interfaces[name] = slot->second;
      seams[slot->second] = {slot->first, name, {}};
    }
  }
  // The implementations: "class X : public I" (any access, virtual or not, among other bases).
  static const std::regex kClass(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{)");
  static const std::regex kBase(R"((\w+)\s*$)");
  for (const auto& [file, text] : LibrarySources(".h")) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kClass); it != std::sregex_iterator(); ++it) {
      const std::string className = (*it)[1];
      std::stringstream bases((*it)[2].str());
      std::string base;
      while (std::getline(bases, base, ',')) {
        std::smatch last;
        if (!std::regex_search(base, last, kBase)) continue;
        const auto found = interfaces.find(last[1]);
        if (found != interfaces.end() && found->first != className)
          seams[found->second].providers.push_back({className, file});
      }
    }
  }
  return seams;
}

// ---- Events routed to the tool manager ----

TEST_F(AssembledProgram, EventUsePreviousToolGoesBackToThePreviousTool) {
  QTV_Tool* box = Tool("Box Select");
  QTV_Tool* chisel = Tool("Bulge Chisel");
  ASSERT_TRUE(box && chisel);
  Use(box);
  Use(chisel);
  Pump(eEventUsePreviousTool);
  EXPECT_EQ(tools_->GetCurrentTool(), box);
  Pump(eEventUsePreviousTool);
  EXPECT_EQ(tools_->GetCurrentTool(), chisel);
}

TEST_F(AssembledProgram, EventUseLastNonNavigatorToolLeavesTheViewTools) {
  QTV_Tool* chisel = Tool("Bulge Chisel");
  QTV_Tool* pan = Tool("Pan View");
  QTV_Tool* zoom = Tool("Zoom View");
  ASSERT_TRUE(chisel && pan && zoom);
  Use(chisel);
  Use(pan);
  Use(zoom);
  Pump(eEventUseLastNonNavigationTool);
  EXPECT_EQ(tools_->GetCurrentTool(), chisel);
}

// ---- Seams ----

TEST_F(AssembledEngine, EveryManagerWhoseImplementationIsLinkedServesItsSlot) {
  const std::map<int, SlotSeam> seams = FindManagerSeams();
  ASSERT_EQ(seams.size(), static_cast<size_t>(QTV_Managers::eSlotCount))
      << "every slot's interface should be found in core/managers";
  int implemented = 0;
  for (const auto& [slot, seam] : seams) {
    SCOPED_TRACE(seam.slotName + " (" + seam.interfaceName + ")");
    QTV_Manager* manager = QTV_Managers::Find(static_cast<QTV_Managers::Slot>(slot));
    ASSERT_NE(manager, nullptr);
    if (seam.providers.empty()) continue;  // the core default is all there is yet
    ++implemented;
    const std::string running = Demangled(typeid(*manager));
    std::string providers;
    for (const Provider& provider : seam.providers) providers += " " + provider.className + " (" + provider.file + ")";
    EXPECT_NE(running, seam.interfaceName) << "the engine runs the neutral default although the program links"
                                           << providers << "; register it in its library's registration";
  }
  // The object, morph, tool, touch-up render and preset managers at least.
  EXPECT_GE(implemented, 5);
}

TEST_F(AssembledEngine, EveryEventRangeIsHandled) {
  const struct Range {
    int32_t first, end;
  } ranges[] = {{eEventNoOperation, eEventGeneralOperationsEnd},
                {eEventNoVariableStep, eEventInterfaceVariablesEnd},
                {eEventRedrawOnly, eEventInterfaceUpdatesEnd},
                {eEventNoMapOperation, eEventMapsEnd},
                {eEventNoToolkitOperation, eEventToolkitEnd}};
  for (const Range& range : ranges)
    for (int32_t id = range.first; id < range.end; ++id) EXPECT_NE(QTV_GetEventHandler(id), nullptr) << id;

  // The ranges whose work lies above core: a library installs their handler,
  // which answers the range's no-operation event; without one it goes unanswered.
  const struct Forwarded {
    const char* installer;
    int32_t noOperation;
  } forwarded[] = {{"QTV_SetGeneralOperationsHandler", eEventNoOperation},
                   {"QTV_SetMapEventsHandler", eEventNoMapOperation}};
  const auto sources = LibrarySources(".cpp");
  for (const Forwarded& range : forwarded) {
    SCOPED_TRACE(range.installer);
    const std::regex install(std::string(range.installer) + R"(\s*\(\s*&?\s*[A-Za-z_])");
    std::string provider;
    for (const auto& [file, text] : sources)
      if (file.rfind("core/", 0) != 0 && std::regex_search(text, install)) provider = file;
    if (provider.empty()) continue;
    EXPECT_TRUE(QTV_DispatchEventNow(nullptr, 0, range.noOperation))
        << provider << " installs the handler, but the assembled engine leaves the range unhandled";
  }
}

// ---- Subdivide Object through the registered subdivision manager ----

TEST_F(AssembledProgram, SubdivideMakesANewObjectAndOffsetsItNotTheSource) {
  ASSERT_TRUE(QTV_SubDManagerInterface::Get().IsSubdivisionAvailable());
  QTV_Object* object = AddSelectedQuad("Head");
  EXPECT_TRUE(PressSubdivideWithOffset(16.0f));

  ASSERT_EQ(CountObjects(), 2);
  QTV_Object* made = objects_->GetCurrentObject().Raw();
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, object);
  EXPECT_EQ(made->GetName(), "subD");
  EXPECT_EQ(made->GetMesh()->GetPolygonCount(), 16);
  EXPECT_EQ(object->GetMesh()->GetCustomPropertyInt("ActualMaxSubD"), 2);
  const QTV_TransformMeshContainer& source = object->GetMesh()->GetTransformContainer();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(source.translation[k], 0.0f) << k;
  const float moved = std::fabs(made->GetMesh()->GetTransformContainer().translation[0]);
  EXPECT_GE(moved, 1.0f);
  EXPECT_LE(moved, 1.5f);
}

TEST_F(AssembledProgram, SubdivideWithoutUVsWarnsMovesNothingAndAnswersFalse) {
  MeshData bare = UnitQuad(0.0f);
  bare.uvs.clear();
  bare.polygonUVs.clear();
  QTV_Object* object = AddSelectedQuad("Head", bare);
  EXPECT_FALSE(PressSubdivideWithOffset(16.0f));
  EXPECT_EQ(CountObjects(), 1);
  const QTV_TransformMeshContainer& transform = object->GetMesh()->GetTransformContainer();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(transform.translation[k], 0.0f) << k;
  EXPECT_NE(std::find(log_.warnings.begin(), log_.warnings.end(),
                      std::string("UV mapping is necessary for this feature to function.")),
            log_.warnings.end());
}

// ---- Image maps and materials through the registered managers ----

// The text a block writer leaves in a temporary file.
template <class Write>
std::string WrittenBlock(Write&& write) {
  FILE* file = tmpfile();
  write(file);
  std::string text;
  rewind(file);
  for (int c; (c = fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  fclose(file);
  return text;
}

// Reads `text` into the object as its block.
void ReadBlock(QTV_BaseClassA& object, const std::string& text) {
  FILE* file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);  // binary blocks hold zero bytes
  rewind(file);
  object.LoadFromStream_Text(file, false);
  fclose(file);
}

TEST_F(AssembledProgram, AMapBoundToAMaterialChannelComesBackFromItsBlocks) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  ASSERT_EQ(&QTV_MapManagerInterface::Get(), maps);

  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary data" : "picture data");
    objects_->RemoveAllObjects();
    maps->DeleteAllMapSources();

    QTV_Object* object = AddSelectedQuad("Head");
    QTV_Mesh* mesh = object->GetMesh();
    auto* material = new QTV_Material();
    material->SetName("%s", "Skin");
    const int32_t position = mesh->GetMaterialContainer().AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, position);

    QTV_MaterialMapSource* skin = maps->CreateNewImageMap("Skin.png", 5, 3);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetBytesPerPixel(), 3);
    uint8_t* pixels = skin->GetPixels();
    ASSERT_NE(pixels, nullptr);
    for (uint64_t i = 0; i < skin->GetByteCount(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + 1);
    const std::vector<uint8_t> painted(pixels, pixels + skin->GetByteCount());
    maps->AssignMapToMaterialChannel(mesh, skin, material, "color");
    QTV_MapManagerInterface::Get().OnMapBindingsChanged();
    ASSERT_EQ(material->Color->GetMapSource(), skin);

    // The project's blocks: the written maps in order, then the material
    // whose channel names its map by position among them.
    std::vector<QTV_MaterialMapSource*> written;
    QTV_GetWrittenMapSources(written);
    ASSERT_EQ(written, std::vector<QTV_MaterialMapSource*>{skin});
    QTV_SetUseBinaryData(binary);
    const std::string mapText = WrittenBlock([&](FILE* file) {
      TStartTextFileBlock block("map", skin->GetName().c_str(), file, true);
      skin->SaveToStream_Text(file, false);
    });
    QTV_SetUseBinaryData(false);
    const std::string materialText = WrittenBlock([&](FILE* file) { material->SaveToStream_Text(file, true); });
    EXPECT_NE(materialText.find("TextureIndex\t0\n"), std::string::npos) << materialText;

    // A fresh scene reads them back.
    objects_->RemoveAllObjects();
    maps->DeleteAllMapSources();
    QTV_MaterialMapSource* loaded = maps->CreateMapSource();
    ASSERT_NE(loaded, nullptr);
    ReadBlock(*loaded, mapText);
    QTV_Object* again = AddSelectedQuad("Head");
    QTV_Mesh* loadedMesh = again->GetMesh();
    auto* loadedMaterial = new QTV_Material();
    ReadBlock(*loadedMaterial, materialText);
    const int32_t loadedPosition = loadedMesh->GetMaterialContainer().AppendMaterial(loadedMaterial);
    for (int32_t p = 0; p < loadedMesh->GetPolygonCount(); ++p) loadedMesh->SetPolygonMaterial(p, loadedPosition);
    loadedMesh->GetMaterialContainer().BindChannelsToLoadedMaps({loaded});
    QTV_MapManagerInterface::Get().OnMapBindingsChanged();

    EXPECT_EQ(loaded->GetName(), "Skin.png");
    EXPECT_EQ(loaded->GetWidth(), 5);
    EXPECT_EQ(loaded->GetHeight(), 3);
    ASSERT_EQ(loaded->GetBytesPerPixel(), 3);
    const uint8_t* back = loaded->GetPixels();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(back, back + loaded->GetByteCount()), painted);
    EXPECT_EQ(loadedMaterial->GetName(), "Skin");
    EXPECT_EQ(loadedMaterial->Color->GetMapSource(), loaded);
    QTV_MaterialMapBinding* binding = maps->FindMapBinding(loadedMesh, loaded, false);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(loadedMaterial->Color->bindingID, static_cast<int32_t>(binding->GetID()));
    EXPECT_EQ(loadedMaterial->Bump->GetMapSource(), nullptr);
  }
  objects_->RemoveAllObjects();
  maps->DeleteAllMapSources();
}

TEST_F(AssembledProgram, MaterialManagerCreatesAndDeletesMaterialsOfARealObject) {
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  ASSERT_NE(materials, nullptr);
  QTV_Object* object = AddSelectedQuad("Head");
  QTV_Mesh* mesh = object->GetMesh();
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) mesh->GetHotSelectionContainer().SetVertexSelection(v, 1.0f);
  mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
  QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
  const int32_t before = container.GetMaterialListCount();

  materials->CreateNewMaterial();
  ASSERT_EQ(container.GetMaterialListCount(), before + 1);
  QTV_Material* created = container.GetMaterialAt(before);
  EXPECT_EQ(created->GetName(), "New Material");
  EXPECT_TRUE(created->IsHighlighted());
  EXPECT_EQ(mesh->GetPolygonMaterial(0), before) << "the selected polygon takes the new material";

  materials->DeleteMaterials();
  EXPECT_FALSE(QTV_IsLive(created));
  ASSERT_GE(container.GetMaterialListCount(), 1);
  EXPECT_LT(mesh->GetPolygonMaterial(0), container.GetMaterialListCount());
  for (int32_t m = 0; m < container.GetMaterialListCount(); ++m)
    EXPECT_NE(container.GetMaterialAt(m)->GetName(), "New Material");
}

}  // namespace
