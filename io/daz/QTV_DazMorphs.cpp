// DSF morphs: the "modifier_library" entries with a "morph" block, each made
// a morph target of the mesh and a morph union of the same unique name. The
// union is made only once the morph's deltas have all been read, so that a
// morph that fails leaves nothing behind.
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "daz/QTV_DazImporters.h"
#include "daz/QTV_DazJson.h"
#include "daz/QTV_DazNumbers.h"
#include "daz/QTV_DazText.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "platform/QTV_OS.h"

namespace {

// LoadMorphs parses the file into a tree, walks the modifier entries and checks each morph's
// vertex count against the mesh. The deltas do not come from the tree: a QTV_DazArrayReader reads
// them from the raw text, starting at the offset the "values" node remembers, so text and tree
// must stay together until the loop ends. Until its last delta is in, a morph belongs to a
// unique_ptr and the mesh knows nothing of it. An error ends the call, but morphs attached from
// earlier entries stay.
constexpr int kShortestDeltaElement = 10;  // "[0,0,0,0]," 
constexpr const char* kCaller = "DsfFileImporter::LoadMorphs";

const QTV_CR2TreeNode* Child(const QTV_CR2TreeNode* node, const char* name) {
  return node ? QTV_CR2TreeNode::FindChild(node, name, nullptr, 0) : nullptr;
}

}  // namespace

// A null morphId loads every entry that has a name and a morph block; otherwise the call stops
// after the first matching entry that loads. False without a message means that nothing matched or
// that the matches held no deltas.
bool DsfFileImporter::LoadMorphs(QTV_Mesh* mesh, const char* path, const char* morphId, float strength) {
  QTV_TRACE("DsfFileImporter::LoadMorphs", 1);
  if (!mesh || !ImportTree(path)) return false;
  const std::string file = path ? path : "";
  const bool verbose = (optionFlags_ & 1) != 0;
  if (verbose) QTV_OS::PrintMessage(kDazText.importingFile, file.c_str());
  const QTV_CR2TreeNode* library = Child(GetRoot(), "modifier_library");
  if (!library) return ReportError(kDazText.noModifierLibrary, file.c_str(), morphId ? morphId : "");
  const std::string shortName = file.substr(file.find_last_of('/') + 1);
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();

  QTV_DazArrayReader::Element element;
  int loaded = 0;
  for (const QTV_CR2TreeNode* entry = library->FirstChild(); entry; entry = entry->NextSibling()) {
    // The id is compared with the entry's node name, ignoring case; the "name" child only supplies
    // the morph's name.
    if (morphId && StrCmpNoCase(entry->GetName(), morphId) != 0) continue;
    const QTV_CR2TreeNode* name = Child(entry, "name");
    const QTV_CR2TreeNode* morphNode = Child(entry, "morph");
    if (!name || !morphNode) continue;
    const QTV_CR2TreeNode* vertexCountNode = Child(morphNode, "vertex_count");
    if (!vertexCountNode) return ReportError(kDazText.noVertexCount, shortName.c_str());
    const char* countText = vertexCountNode->GetValue();
    long long vertexCount = 0;
    const auto read = std::from_chars(countText, countText + std::strlen(countText), vertexCount);
    // from_chars leaves vertexCount at 0 when it fails, so an overflowing number has to be caught
    // by its error code. Text that is no number goes on as 0 and fails the comparison with a mesh
    // that has vertices.
    if (read.ec == std::errc::result_out_of_range || vertexCount < 0 || vertexCount > INT32_MAX)
      return ReportError(kDazText.refusedCount, countText, "vertex_count", file.c_str());
    if (vertexCount != mesh->GetVertexCount()) return ReportError(kDazText.vertexCountMismatch, shortName.c_str());
    const QTV_CR2TreeNode* deltas = Child(morphNode, "deltas");
    if (!deltas) return ReportError(kDazText.noDeltas, shortName.c_str());
    const QTV_CR2TreeNode* values = Child(deltas, "values");
    if (!values) return ReportError(kDazText.noDeltaValues, shortName.c_str());
    int32_t n = 0;
    if (!ReadCheckedCount(deltas, "deltas", values->GetOffset(), kShortestDeltaElement, n)) return false;
    // Zero here also stands for a missing or non-numeric count, since ReadCheckedCount refuses
    // negative ones.
    if (n < 1) continue;

    const std::string uniqueName =
        morphs ? std::string(morphs->MakeUniqueMorphName(name->GetValue()).c_str()) : std::string(name->GetValue());
    if (verbose) QTV_OS::PrintMessage(kDazText.loadingMorph, uniqueName.c_str());
    std::unique_ptr<QTV_Morph> morph(container.CreateMorph(nullptr));
    morph->SetName("%s", uniqueName.c_str());
    morph->Strength = strength;
    float* target = morph->GetPointerToExpandedArray();
    QTV_DazArrayReader rows(GetText(), values->GetOffset());
    if (!rows.Ok()) return ReportError(kDazText.noDeltaValues, shortName.c_str());
    int32_t taken = 0;
    // The count is tested first, so the reader never moves past the announced rows.
    while (taken < n && rows.Next(element)) {
      // The vertex index, then its three offsets.
      int index = 0;
      float xyz[3];
      if (element.kind != QTV_DazArrayReader::Element::kNumbers || element.count < 4 ||
          !QTV_DazNumber(element.items[0], index) || !QTV_DazNumber(element.items[1], xyz[0]) ||
          !QTV_DazNumber(element.items[2], xyz[1]) || !QTV_DazNumber(element.items[3], xyz[2]))
        return ReportError(kDazText.invalidDelta, shortName.c_str());
      if (index < 0 || index >= vertexCount)
        return ReportError(kDazText.deltaVertexOutOfRange, shortName.c_str(), index, static_cast<int>(vertexCount));
      // Vertex 5 fills floats 15 to 17. A vertex listed twice keeps its last offsets. The 64-bit
      // product matters because three times a large int index would overflow.
      std::memcpy(target + 3 * static_cast<int64_t>(index), xyz, sizeof(xyz));
      ++taken;
    }
    if (taken != n) return ReportError(kDazText.deltaCountOutOfSync, shortName.c_str(), taken, n);

    // Filled: the morph joins the mesh and its union the morph manager's list.
    morph->MarkDeltasChanged();
    morph->PageOut(kCaller);
    // Ownership leaves the unique_ptr here, so each branch below must either hand the morph on or
    // delete it.
    QTV_Morph* attached = morph.release();
    if (QTV_MorphTreeGroup* group = container.GetMorphGroup())
      group->AddMember(attached);
    else
      delete attached;
    if (morphs) {
      auto* morphUnion = new QTV_MorphUnion();
      morphUnion->SetName("%s", uniqueName.c_str());
      morphUnion->Strength = strength;
      morphs->GetUnionTree()->AddMember(morphUnion);
    }
    ++loaded;
    if (morphId) break;
  }
  return loaded > 0;
}
