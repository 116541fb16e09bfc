/*
 * Builds the rows of a pack-authoring tool and answers their events: option lists for the
 * configuration and the two objects, and buttons that run a test transfer, bleed lookup files or
 * write a pack. The row callbacks are static, so they find their tool through the row named in the
 * event. Lists store bare positions, which a later press turns back into a configuration or object
 * by loading or walking again, so both sides must enumerate in the same order. The button work
 * runs behind one shared guard.
 */
#include "authoring/QTV_VarnockDev.h"

#include <optional>
#include <string>
#include <vector>

#include "authoring/QTV_VarnockPackWriter.h"
#include "base/QTV_Random.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionVertexFunctions.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Gives null when the event names no object, when the id does not resolve to a parameter row, or
// when the row belongs to another kind of tool. dynamic_cast passes a null through, so the lookup
// needs no test of its own. Callers answer false on null.
QTV_VarnockDev* OwnerOfRow(const QTVEvent& event) {
  if (event.objectId == 0) return nullptr;
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  return row ? dynamic_cast<QTV_VarnockDev*>(row->owner) : nullptr;
}

// The framework's five requests of an option list over `options`.
bool ServeOptionList(QTVEvent& event, int32_t& member, const std::vector<std::string>& options) {
  const int32_t count = static_cast<int32_t>(options.size());
  // The stored index can lie outside the list: configurationIndex starts at -1, and an object
  // position can outlast its object. Such an index yields "ERROR" instead of a read beyond the
  // vector. The returned pointer belongs to `options`, so it is good only while the caller's
  // vector lives.
  const auto option = [&](int32_t index) {
    return index >= 0 && index < count ? options[static_cast<size_t>(index)].c_str() : "ERROR";
  };
  return QTV_ServeTypeListRequest(event, member, count, option, option);
}

// Both the option lists and ResolveObject go through here; filtering or sorting in just one of
// them would make a stored position name another object. Empty when there is no object manager.
std::vector<QTV_Object*> SceneObjects() {
  std::vector<QTV_Object*> objects;
  QTV_ObjectManager* manager = QTV_GetObjectManager();
  if (!manager) return objects;
  for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

// The work of one press of a button row. One press works at a time: a press
// that comes while another works (from the event loop of a box the work
// shows) is refused on the message line, never run beside it, and so is a
// click the toolkit held until the work was done. The buttons stay as they
// are; the work shows as the busy cursor and its name on the message line.
class ButtonWork {
 public:
  // refused_ copies running_ before this press sets it, so it tells whether an earlier press is
  // still at work. The flag is static and so shared by the three buttons: a running bleed also
  // holds off a transfer.
  explicit ButtonWork(const char* what) : refused_(running_) {
    if (refused_) {
      QTV_OS::PrintMessage("Still working: \"%s\" was not started", what);
      return;
    }
    running_ = true;
    cursor_.emplace();
    QTV_OS::PrintMessage("%s...", what);
  }
  // A refused press must leave the flag alone, since it belongs to the press still running;
  // clearing it here would let a third press start beside the first.
  ~ButtonWork() {
    if (!refused_) running_ = false;
  }
  ButtonWork(const ButtonWork&) = delete;
  ButtonWork& operator=(const ButtonWork&) = delete;
  bool Refused() const { return refused_; }

 private:
  static inline bool running_ = false;
  const bool refused_;
  std::optional<QTV_WaitCursor> cursor_;
};

}  // namespace

QTV_VarnockDev::QTV_VarnockDev() {
  QTV_InitCatalogueToolFixed(this, QTV_UITextTable::GetText(1907), QTV_UITextTable::GetText(1906), "VarnockDev");
}

void QTV_VarnockDev::AddToolParameters() {
  AddChoiceParameter("Package", "Conversion package", &OnPackageListEvent, false);
  AddChoiceParameter("Source", "Source Object", &OnSourceListEvent, false);
  AddChoiceParameter("Dest", "Destination Object", &OnDestListEvent, false);
  AddFloatParameter("Error Radius", "Error Radius", &errorRadius, 0.0f, 1.0f);
  AddCheckBoxParameter("Client Mode", "Client Mode", &clientMode);
  AddButtonParameter("Perform Transform", "Perform Transform", &OnPerformTransformButton, 0);
  AddSeparator("Utilities");
  AddButtonParameter("Create Client Package", "Create Client Package", &OnCreateClientPackageButton, 0);
  AddButtonParameter("Bleed Lookup Maps", "Bleed Lookup Maps", &OnBleedLookupMapsButton, 0);
}

bool QTV_VarnockDev::OnPackageListEvent(QTVEvent& event) {
  QTV_VarnockDev* tool = OwnerOfRow(event);
  if (!tool) return false;
  std::vector<std::string> options;
  // A row index is a position in job.configurations. SelectConfiguration loads with the same
  // second argument; changing it in one place only could shift the positions.
  VarnockConversionJob job;
  QTV_LoadVarnockConfigurations(job, true);
  for (const auto& configuration : job.configurations) options.push_back(configuration->description);
  return ServeOptionList(event, tool->configurationIndex, options);
}

bool QTV_VarnockDev::HandleObjectListEvent(QTVEvent& event, int32_t QTV_VarnockDev::*member) {
  QTV_VarnockDev* tool = OwnerOfRow(event);
  if (!tool) return false;
  std::vector<std::string> options;
  for (QTV_Object* object : SceneObjects()) options.push_back(object->GetName());
  return ServeOptionList(event, tool->*member, options);
}

bool QTV_VarnockDev::OnSourceListEvent(QTVEvent& event) {
  return HandleObjectListEvent(event, &QTV_VarnockDev::sourceObjectIndex);
}

bool QTV_VarnockDev::OnDestListEvent(QTVEvent& event) {
  return HandleObjectListEvent(event, &QTV_VarnockDev::destObjectIndex);
}

// With three objects in the scene, 0 to 2 resolve, while -1 and 3 give null. A position is not
// tied to an object: once objects are added or removed, the same number can name a different one.
QTV_Object* QTV_VarnockDev::ResolveObject(int32_t position) {
  const std::vector<QTV_Object*> objects = SceneObjects();
  return position >= 0 && position < static_cast<int32_t>(objects.size()) ? objects[static_cast<size_t>(position)]
                                                                          : nullptr;
}

// Both the result and the pointer are tested, so true guarantees the caller a non-null
// currentConfiguration, which PerformTransform dereferences for its folder.
bool QTV_VarnockDev::SelectConfiguration(VarnockConversionJob& job) const {
  QTV_LoadVarnockConfigurations(job, true);
  if (job.SelectConfiguration(configurationIndex) && job.currentConfiguration) return true;
  QTV_OS::ShowError("Error setting configuration");
  return false;
}

bool QTV_VarnockDev::OnPerformTransformButton(QTVEvent& event) {
  QTV_VarnockDev* tool = OwnerOfRow(event);
  if (!tool) return false;
  // The guard must be a named local: it then holds the flag until this function returns, so the
  // whole transfer, message boxes included, runs under it.
  const ButtonWork work("Perform Transform");
  if (!work.Refused()) tool->PerformTransform();
  return true;
}

bool QTV_VarnockDev::OnCreateClientPackageButton(QTVEvent& event) {
  QTV_VarnockDev* tool = OwnerOfRow(event);
  if (!tool) return false;
  const ButtonWork work("Create Client Package");
  if (!work.Refused()) tool->WritePackage();
  return true;
}

bool QTV_VarnockDev::OnBleedLookupMapsButton(QTVEvent& event) {
  QTV_VarnockDev* tool = OwnerOfRow(event);
  if (!tool) return false;
  QTV_TRACE("QTV_VarnockDev::OnBleedLookupMapsButton", 1);
  const ButtonWork work("Bleed Lookup Maps");
  if (work.Refused()) return true;
  // Bleeding needs no objects and no SetUp; the engine gets only the file name mode and the
  // configuration before the call.
  QTV_VarnockTransferEngine engine;
  engine.simpleFileNames = true;
  VarnockConversionJob job;
  if (!tool->SelectConfiguration(job)) return false;
  engine.configuration = job.currentConfiguration;
  engine.BleedLookupFiles();
  return true;
}

void QTV_VarnockDev::PerformTransform() {
  QTV_TRACE("QTV_VarnockDev::PerformTransform", 1);
  QTV_VarnockTransferEngine engine;
  engine.simpleFileNames = true;
  VarnockConversionJob job;
  if (!SelectConfiguration(job)) return;
  QTV_Object* source = ResolveObject(sourceObjectIndex);
  QTV_Object* dest = ResolveObject(destObjectIndex);
  // Has to come before the selection test, which dereferences the destination's mesh.
  if (!source || !dest || !source->GetMesh() || !dest->GetMesh()) return;
  if (dest->GetMesh()->GetSelectedPolygonCount() == 0) {
    QTV_OS::ShowMessage("Please select a portion, or all of the destination object");
    return;
  }
  // Nothing is written with the export off; the new maps only take their
  // names from this folder, and the engine accepts no empty one.
  job.outputFolder = job.currentConfiguration->folder;
  // A draw of 42 gives the prefix "Trans42_", so the maps of successive test transfers usually get
  // different names.
  job.filePrefix = "Trans" + std::to_string(QTV_RandomInt(10000)) + "_";
  engine.SetUp(job.currentConfiguration, source->GetMesh(), dest->GetMesh(), job.outputFolder.c_str(),
               job.filePrefix.c_str(), job.imageFormat.c_str(), job.outputSize);
  engine.clientMode = clientMode;
  engine.SetErrorRadius(errorRadius);
  engine.exportMaps = false;
  engine.Run();
  // An engine error takes precedence. The second message is held back for a cancelled run, where
  // having converted nothing does not show that the source maps could not be sampled.
  if (engine.GetError() != 0)
    QTV_OS::PrintMessage("Error in transfer");
  else if (engine.nothingConverted && !engine.cancelled)
    QTV_OS::PrintMessage("Nothing was transferred: no map of the source object could be sampled");
  else
    QTV_OS::PrintMessage("Transfer Complete");
}

void QTV_VarnockDev::WritePackage() {
  QTV_TRACE("QTV_VarnockDev::WritePackage", 1);
  VarnockConversionJob job;
  if (!SelectConfiguration(job)) return;
  QTV_Object* source = ResolveObject(sourceObjectIndex);
  // The source is checked first, so with both objects absent only the source box appears. Unlike
  // PerformTransform, this needs no selected polygons.
  if (!source || !source->GetMesh()) {
    QTV_OS::ShowError("Please specify the source object");
    return;
  }
  QTV_Object* dest = ResolveObject(destObjectIndex);
  if (!dest || !dest->GetMesh()) {
    QTV_OS::ShowError("Please specify the destination object");
    return;
  }
  QTV_WriteVarnockPack(job.currentConfiguration, source->GetMesh(), dest->GetMesh());
}

void QTV_RegisterVarnockAuthoring() {
  QTV_RegisterToolClass("QTV_VarnockDev", []() -> QTV_Tool* { return new QTV_VarnockDev(); });
}
