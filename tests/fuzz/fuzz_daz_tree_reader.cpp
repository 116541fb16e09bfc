// Fuzz target of the DAZ JSON reader and the DSF loaders: the input is read
// into a DSF and a DUF tree, then loaded as geometry onto a new object, and
// as a UV set and as morphs onto a fixture quad.
//
// Findings besides crashes and sanitizer reports: a "values" node with
// children in a DSF tree; a mesh whose corners name vertices or texture
// vertices it does not have; a morph union without its morph, or a morph
// attached with another vertex count than its mesh's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "daz/QTV_DazImporters.h"
#include "engine/QTV_Engine.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "fuzz_support.h"
#include "qtv_daz_texts.h"

namespace {


void CheckValuesLeaves(const QTV_CR2TreeNode* node) {
  for (const QTV_CR2TreeNode* n = node; n; n = n->NextSibling()) {
    if (std::strcmp(n->GetName(), "values") == 0 && n->FirstChild())
      fuzz::Finding("a \"values\" node of a DSF tree has children");
    if (n->FirstChild()) CheckValuesLeaves(n->FirstChild());
  }
}

void CheckMesh(QTV_Mesh* mesh, bool built) {
  if (!mesh || !built) return;
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t uvs = mesh->GetTextureVertexCount();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c) {
      const int32_t v = mesh->GetPolygonCornerVertex(p, c);
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      if (v < 0 || v >= vertices) fuzz::Finding("a corner names vertex %d of %d", v, vertices);
      if (t < -1 || t >= uvs) fuzz::Finding("a corner names texture vertex %d of %d", t, uvs);
    }
}

size_t UnionCount() {
  QTV_List<QTV_MorphUnion*> unions;
  if (QTV_MorphManager* morphs = QTV_GetMorphManager()) QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  return unions.size();
}

}  // namespace

int FuzzDazTreeReader(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  fuzz::IOEngine();
  QTV_Engine* engine = fuzz::Engine();
  const std::string path = fuzz::WriteFile("input.dsf", data, size);
  static const std::string quad = QuadDsf();
  const std::string fixture = fuzz::WriteFile("quad.dsf", reinterpret_cast<const uint8_t*>(quad.data()), quad.size());
  if (path.empty() || fixture.empty()) return 0;
  {
    DsfFileImporter dsf;
    if (const QTV_CR2TreeNode* root = dsf.ImportTree(path.c_str())) CheckValuesLeaves(root->FirstChild());
    DufFileImporter duf;
    duf.ImportTree(path.c_str());
  }
  {
    QTV_Object object;
    DsfFileImporter importer;
    const bool built = importer.LoadGeometry(path.c_str(), "geo", &object);
    CheckMesh(object.GetMesh(), built);
  }
  {
    QTV_Object quad;
    {
      DsfFileImporter importer;
      if (!importer.LoadGeometry(fixture.c_str(), "geo", &quad)) fuzz::Finding("the fixture quad did not load");
    }
    QTV_Mesh* mesh = quad.GetMesh();
    {
      DsfFileImporter importer;
      importer.LoadUVSet(mesh, path.c_str(), "uvs");
      CheckMesh(mesh, true);
    }
    const size_t unionsBefore = UnionCount();
    size_t morphsBefore = 0;
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) ++morphsBefore;
    DsfFileImporter importer;
    importer.LoadMorphs(mesh, path.c_str(), nullptr, 0.0f);
    size_t morphsAfter = 0;
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
      QTV_Morph* morph = queue;
      if (morph->GetVertexCount() != mesh->GetVertexCount()) fuzz::Finding("a morph of another vertex count was attached");
      ++morphsAfter;
    }
    if (UnionCount() - unionsBefore != morphsAfter - morphsBefore)
      fuzz::Finding("the morph unions made differ from the morphs attached");
  }
  engine->ResetScene();
  fuzz::Reclaim();
  return 0;
}
