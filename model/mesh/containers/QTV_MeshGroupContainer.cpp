#include "mesh/containers/QTV_MeshGroupContainer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshScratch.h"
#include "object/QTV_TextBlock.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

// ---------------------------------------------------------------------------
// QTV_Group2

void QTV_Group2::ResizeVertexList(int32_t count) {
  if (count < 0) count = 0;
  identityCount_ = -1;
  vertices_.assign(static_cast<size_t>(count), 0);
  shared_.assign(static_cast<size_t>(count), false);
}

void QTV_Group2::SetVertexList(std::vector<int32_t>&& vertices) {
  const size_t count = vertices.size();
  size_t i = 0;
  while (i < count && vertices[i] == static_cast<int32_t>(i)) ++i;
  if (count > 0 && i == count) {
    // Every entry names its own index: the count says it all.
    identityCount_ = static_cast<int32_t>(count);
    std::vector<int32_t>().swap(vertices_);
    std::vector<int32_t>().swap(vertices);
  } else {
    identityCount_ = -1;
    vertices_ = std::move(vertices);
  }
  shared_.assign(count, false);
}

void QTV_Group2::MakeVertexArray() {
  std::vector<int32_t> list(static_cast<size_t>(identityCount_));
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int32_t>(i);
  vertices_ = std::move(list);
  identityCount_ = -1;
}

void QTV_Group2::ClearVertexList() {
  identityCount_ = -1;
  vertices_.clear();
  vertices_.shrink_to_fit();
  shared_.clear();
  shared_.shrink_to_fit();
}

bool QTV_Group2::SaveToStream_Text(FILE* file, bool openBlock) {
  if (GetCustomPropertyBool("excludeFromSaving")) return false;
  TStartTextFileBlock block("polygroup", GetName().c_str(), file, openBlock);
  return QTV_UserAsset::SaveToStream_Text(file, false);
}

bool QTV_Group2::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  if (QTV_UserAsset::LoadFromStream_Text_ConsiderCommand(file, key, value)) return true;
  QTV_TextBlockLine line(key, value);
  if (line.IsKey("Name")) {
    SetName("%s", value.c_str());
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// QTV_MeshGroupContainer

QTV_MeshGroupContainer::QTV_MeshGroupContainer() : groups_(new QTV_Group2List()) {
  if (!groups_) QTV_ThrowError("Cannot create the group list of a mesh");
  groups_->RegisterID();
}

QTV_MeshGroupContainer::~QTV_MeshGroupContainer() {
  for (QTV_BaseClass* item : groups_->GetMembers())
    if (auto* group = dynamic_cast<QTV_Group2*>(item); group && group->IsIntact()) group->ClearVertexList();
  delete groups_;  // deletes the groups with it
  groups_ = nullptr;
}

QTV_Group2* QTV_MeshGroupContainer::FindGroupByName(const char* name) {
  if (!name || !*name) return nullptr;
  const int32_t count = groups_->GetCount();
  for (int32_t g = 0; g < count; ++g) {
    QTV_Group2* group = groups_->GetItem(g);
    if (group && group->GetName() == name) return group;
  }
  return nullptr;
}

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Whether `word` occurs in `text` as a whole word: its first occurrence
// (compared without case) must start at the beginning or after a blank or
// tab, and end at the end or before a blank or tab. Only the first occurrence
// counts.
bool NamesWholeWord(const std::string& text, const std::string& word) {
  if (word.empty() || word.size() > text.size()) return false;
  const size_t last = text.size() - word.size();
  for (size_t at = 0; at <= last; ++at) {
    if (StrNCmpNoCase(text.c_str() + at, word.c_str(), static_cast<int>(word.size())) != 0) continue;
    const bool startOk = at == 0 || IsBlankOrTab(text[at - 1]);
    const size_t end = at + word.size();
    const bool endOk = end == text.size() || IsBlankOrTab(text[end]);
    return startOk && endOk;
  }
  return false;
}

bool IsCompound(const std::string& name) { return name.find_first_of(" \t") != std::string::npos; }

}  // namespace

namespace {

// Groups of this many polygons or more list their vertices on the worker threads.
constexpr int64_t kParallelGroupPolygons = 65536;

// The i-th polygon of the buckets: null buckets stand for one bucket that
// holds every polygon in order.
inline int32_t BucketedPolygon(const int32_t* bucketed, int32_t i) { return bucketed ? bucketed[i] : i; }

// The vertices of the polygons of group c and of the compound groups that
// name it, ascending, once each: marked on the worker threads, then listed
// in blocks of vertices (each block counted, then filled from the sum of the
// counts before it).
std::vector<int32_t> ListGroupVertices(QTV_Mesh* mesh, int32_t c, const std::vector<int32_t>& namedBy,
                                       const std::vector<int32_t>& bucketStart, const int32_t* bucketed) {
  const int32_t vertexCount = mesh->GetVertexCount();
  QTV_MeshScratch<uint8_t> marks(vertexCount, true, "the group vertex marks");
  uint8_t* mark = marks.Data();
  auto markGroup = [&](int32_t d) {
    const int32_t first = bucketStart[static_cast<size_t>(d)];
    QTV_MeshParallelFor(bucketStart[static_cast<size_t>(d) + 1] - first, "ResolveGroupVertexMaps marks",
                        [&](int32_t from, int32_t to) {
                          // Locals: a byte store may alias anything, so the
                          // values behind the captures would be read again
                          // after every mark.
                          const QTV_Mesh* const source = mesh;
                          const int32_t* const order = bucketed;
                          uint8_t* const marked = mark;
                          const uint32_t limit = static_cast<uint32_t>(vertexCount);
                          for (int32_t i = first + from; i < first + to; ++i) {
                            const QTV_Polygon* polygon = source->GetPolygon(BucketedPolygon(order, i));
                            const QTV_PolygonCorner* const corners = polygon->corners;
                            if (!corners) continue;
                            const int32_t n = polygon->cornerCount;
                            for (int32_t k = 0; k < n; ++k) {
                              const int32_t v = corners[k].vertex;
                              if (static_cast<uint32_t>(v) < limit)
                                std::atomic_ref<uint8_t>(marked[v]).store(1, std::memory_order_relaxed);
                            }
                          }
                        });
  };
  markGroup(c);
  for (int32_t a : namedBy) markGroup(a);
  // Each marked vertex a row of one entry, laid out in order.
  std::vector<int32_t> list;
  QTV_MeshParallelLayout(
      vertexCount, "ResolveGroupVertexMaps list", [&](int32_t v) { return int64_t(mark[v]); },
      [&](int64_t total) { list.resize(static_cast<size_t>(total)); },
      [&](int32_t v, int64_t at) {
        if (mark[v]) list[static_cast<size_t>(at)] = v;
      });
  return list;
}

}  // namespace

void QTV_MeshGroupContainer::ResolveGroupVertexMaps() {
  QTV_TRACE("QTV_MeshGroupContainer::ResolveGroupVertexMaps", 1);
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  const int32_t groupCount = groups_->GetCount();
  if (groupCount == 0) return;
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t polygonCount = mesh->GetPolygonCount();

  std::vector<QTV_Group2*> groups(static_cast<size_t>(groupCount));
  std::vector<char> compound(static_cast<size_t>(groupCount), 0);
  for (int32_t g = 0; g < groupCount; ++g) {
    groups[g] = groups_->GetItem(g);
    compound[g] = groups[g] && IsCompound(groups[g]->GetName());
  }

  // Pass 1: for every simple group c, the compound groups that name it
  // (in list order, each once). A polygon of group d belongs to c when d == c
  // or d names c.
  std::vector<std::vector<int32_t>> namedBy(static_cast<size_t>(groupCount));
  for (int32_t a = 0; a < groupCount; ++a) {
    if (!compound[a]) continue;
    const std::string& compoundName = groups[a]->GetName();
    for (int32_t c = 0; c < groupCount; ++c) {
      if (compound[c] || !groups[c]) continue;
      const std::string& name = groups[c]->GetName();
      if (StrCmpNoCase(name.c_str(), compoundName.c_str()) == 0) continue;
      if (NamesWholeWord(compoundName, name)) namedBy[c].push_back(a);
    }
  }

  // Pass 2: each simple group's vertex list, ascending. The polygons are
  // bucketed by group number once, so a group visits only its own polygons
  // and those of the compound groups that name it.
  // In blocks of polygons on the worker threads: each block counts its
  // polygons per group, then writes them from the sum of the counts before
  // it, so that every bucket lists its polygons in ascending order.
  constexpr int32_t kBucketBlock = 65536;
  const int32_t bucketBlocks = (polygonCount + kBucketBlock - 1) / kBucketBlock;
  const bool blocked = bucketBlocks > 1 && static_cast<int64_t>(bucketBlocks) * groupCount <= (int64_t(1) << 22);
  const int32_t countBlocks = blocked ? bucketBlocks : 1;
  const int32_t blockSize = blocked ? kBucketBlock : polygonCount;
  // places[b * groupCount + d]: block b's polygons of group d, then where they go.
  std::vector<int32_t> places(static_cast<size_t>(countBlocks) * groupCount, 0);
  // Calls f(place, p) for every polygon p of block b that has a group, with
  // its group's entry of `at`, which starts as a copy of the block's places.
  // The blocks' places lie side by side (for a mesh of few groups, all in
  // one cache line), so each block works on a copy of its own, and the
  // count writes it back once: the threads do not take turns at the same
  // line on every polygon.
  auto forEachInBlock = [&](int32_t b, std::vector<int32_t>& at, auto&& f) {
    const int32_t* row = places.data() + static_cast<size_t>(b) * groupCount;
    at.assign(row, row + groupCount);
    const int32_t first = b * blockSize;
    const int32_t end = b + 1 == countBlocks ? polygonCount : first + blockSize;
    for (int32_t p = first; p < end; ++p) {
      const int32_t d = mesh->GetPolygon(p)->group;
      if (d >= 0 && d < groupCount) f(at[d], p);
    }
  };
  QTV_ThreadCrunchDealt(countBlocks, 1, "GroupBucketsCount", [&](int32_t firstBlock, int32_t endBlock) {
    std::vector<int32_t> at;
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      forEachInBlock(b, at, [](int32_t& count, int32_t) { ++count; });
      std::copy(at.begin(), at.end(), places.begin() + static_cast<ptrdiff_t>(b) * groupCount);
    }
  });
  std::vector<int32_t> bucketStart(static_cast<size_t>(groupCount) + 1, 0);
  {
    int32_t total = 0;
    for (int32_t d = 0; d < groupCount; ++d) {
      bucketStart[static_cast<size_t>(d)] = total;
      for (int32_t b = 0; b < countBlocks; ++b) {
        int32_t& place = places[static_cast<size_t>(b) * groupCount + d];
        const int32_t count = place;
        place = total;
        total += count;
      }
    }
    bucketStart[static_cast<size_t>(groupCount)] = total;
  }
  // One group holding every polygon (a mesh of one group) has them in
  // order: its bucket is not written out.
  bool oneBucket = false;
  for (int32_t d = 0; d < groupCount && !oneBucket; ++d)
    oneBucket = polygonCount > 0 && bucketStart[d + 1] - bucketStart[d] == polygonCount;
  QTV_MeshScratch<int32_t> bucketed(oneBucket ? 0 : bucketStart[groupCount], false, "the polygons by group");
  if (!oneBucket)
    QTV_ThreadCrunchDealt(countBlocks, 1, "GroupBucketsFill", [&](int32_t firstBlock, int32_t endBlock) {
      std::vector<int32_t> at;
      for (int32_t b = firstBlock; b < endBlock; ++b)
        forEachInBlock(b, at, [&](int32_t& place, int32_t p) { bucketed[place++] = p; });
    });
  // Stamps for the groups listed one at a time below, made for the first of them.
  std::optional<QTV_MeshScratch<uint32_t>> stamps;
  uint32_t generation = 0;
  std::vector<int32_t> found;
  for (int32_t c = 0; c < groupCount; ++c) {
    if (compound[c] || !groups[c]) continue;
    int64_t groupPolygons = bucketStart[c + 1] - bucketStart[c];
    for (int32_t a : namedBy[c]) groupPolygons += bucketStart[a + 1] - bucketStart[a];
    if (groupPolygons >= kParallelGroupPolygons) {
      groups[c]->SetVertexList(ListGroupVertices(mesh, c, namedBy[c], bucketStart, bucketed.Data()));
      continue;
    }
    if (!stamps) stamps.emplace(vertexCount, true, "the group vertex stamps");
    QTV_MeshScratch<uint32_t>& stamp = *stamps;
    ++generation;
    found.clear();
    auto take = [&](int32_t d) {
      for (int32_t i = bucketStart[d]; i < bucketStart[d + 1]; ++i) {
        const QTV_Polygon* polygon = mesh->GetPolygon(BucketedPolygon(bucketed.Data(), i));
        if (!polygon->corners) continue;
        for (int32_t k = 0; k < polygon->cornerCount; ++k) {
          const int32_t v = polygon->corners[k].vertex;
          if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexCount)) continue;
          if (stamp[v] == generation) continue;
          stamp[v] = generation;
          found.push_back(v);
        }
      }
    };
    take(c);
    for (int32_t a : namedBy[c]) take(a);
    // Ascending: a group holding much of the mesh reads its vertices off the
    // stamps in index order, which costs less than sorting them.
    const size_t size = found.size();
    if (size > 1024 && size * 16 > static_cast<size_t>(vertexCount)) {
      size_t i = 0;
      for (int32_t v = 0; v < vertexCount; ++v)
        if (stamp[v] == generation) found[i++] = v;
    } else {
      std::sort(found.begin(), found.end());
    }
    groups[c]->SetVertexList(std::vector<int32_t>(found));
  }

  // Pass 3: shared bits, every group in list order (compound ones with
  // whatever lists they hold). A single simple group's list, just made,
  // holds each vertex once and has no shared bit.
  if (groupCount == 1 && !compound[0]) return;
  QTV_MeshScratch<uint8_t> mark(vertexCount, true, "the shared-vertex marks");
  for (int32_t g = 0; g < groupCount; ++g) {
    QTV_Group2* group = groups[g];
    if (!group) continue;
    const int32_t entries = group->GetVertexCount();
    for (int32_t i = 0; i < entries; ++i) {
      const int32_t v = group->GetVertex(i);
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexCount)) continue;
      if (mark[v])
        group->SetShared(i, true);
      else
        mark[v] = 1;
    }
  }
}
