// The weld tool: its rows, its flags, and the work of its Unweld button over
// chosen meshes with its messages (the weld itself is the utility manager's).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/mesh/mesh_fixture.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "utility/QTV_WeldTool.h"

namespace {

// Two triangles whose first corners coincide.
QTV_Mesh* SeamMesh() {
  // The caller owns the mesh and has to delete it.
  auto* mesh = new QTV_Mesh();
  // Vertices 0 and 3 are both at the origin but belong to different triangles, so a weld has
  // exactly one pair to join.
  BuildMesh(mesh, MeshData{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}, {1, 0, -1}},
                           {},
                           {{0, 1, 2}, {3, 4, 5}},
                           {}});
  return mesh;
}

// Every report and the answer of the confirmation box.
struct Reports {
  // Installs recording handlers for the lifetime of the object, so a test needs to hold one before
  // it calls the code under test. The log is static and outlives each test, hence the clearing
  // first.
  Reports() {
    texts().clear();
    QTV_OS::SetMessageHandler([](const QTV_String& t) { texts().push_back(std::string("message:") + t.c_str()); });
    QTV_OS::SetWarningHandler([](const QTV_String& t) { texts().push_back(std::string("warning:") + t.c_str()); });
    // Repeated warnings and messages get the same prefixes as first ones, so a test need not know
    // which of the two routes a report took.
    QTV_OS::SetRepeatHandler([](const QTV_String& t) { texts().push_back(std::string("warning:") + t.c_str()); });
    QTV_OS::SetRepeatMessageHandler(
        [](const QTV_String& t) { texts().push_back(std::string("message:") + t.c_str()); });
    QTV_OS::SetBoxHandler([](const QTV_String& t, const char*, long) -> long {
      texts().push_back(std::string("box:") + t.c_str());
      return answer();
    });
  }
  // The handlers are removed with the object, so later tests do not write into this log.
  ~Reports() {
    QTV_OS::SetMessageHandler(nullptr);
    QTV_OS::SetWarningHandler(nullptr);
    QTV_OS::SetRepeatHandler(nullptr);
    QTV_OS::SetRepeatMessageHandler(nullptr);
    QTV_OS::SetBoxHandler(nullptr);
  }
  // The handlers capture nothing, so the log and the answer have to be reachable through static
  // functions.
  static std::vector<std::string>& texts() {
    static std::vector<std::string> v;
    return v;
  }
  static long& answer() {
    // Boxes are answered No by default. The constructor does not reset this value, so a test that
    // changes it has to put it back.
    static long a = QTV_Box::No;
    return a;
  }
};

}  // namespace

TEST(WeldTool, RowsFlagsAndName) {
  auto toolOwner = std::make_unique<QTV_WeldVertices>();
  QTV_WeldVertices* tool = toolOwner.get();
  EXPECT_EQ(tool->GetName(), "Weld Vertices");
  EXPECT_FALSE(tool->HasFlag(0x1));
  EXPECT_FALSE(tool->HasFlag(0x10));
  EXPECT_FALSE(tool->HasFlag(0x200));
  // Setting 0x211 on both sides masks the three flags checked above, so this compares all the
  // remaining bits with the defaults.
  EXPECT_EQ(tool->flags | 0x211u, QTV_Tool::kDefaultFlags | 0x211u);
  tool->AddToolParameters();
  QTV_List<QTV_Parameter*>& rows = tool->GetParameters();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->kind, 1);
  EXPECT_EQ(rows[0]->value, QTV_UtilityManagerInterface::Get().GetWeldThreshold());
  EXPECT_EQ(rows[0]->GetMinimum(), 0.0f);
  EXPECT_EQ(rows[0]->GetMaximum(), 10.0f);
  const int32_t events[] = {1022, 1023, 1024};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i + 1]->kind, 4);
    EXPECT_EQ(rows[i + 1]->userValue, events[i]);
    // The three buttons have no callback; each is told apart by the event number in its userValue.
    EXPECT_EQ(rows[i + 1]->callback, nullptr);
  }
}

TEST(WeldTool, UnweldReportsItsMeshes) {
  Reports reports;
  std::vector<QTV_Mesh*> meshes = {SeamMesh(), SeamMesh()};
  // The seam vertices coincide exactly, so even this tiny threshold joins them. Without the weld
  // there would be nothing for the unweld to undo.
  for (QTV_Mesh* mesh : meshes) mesh->GetWeldContainer().Weld(1e-8f, false);
  for (QTV_Mesh* mesh : meshes) EXPECT_TRUE(mesh->GetWeldContainer().IsWelded());
  EXPECT_EQ(QTV_UnweldChosenMeshes(meshes), 2);
  for (QTV_Mesh* mesh : meshes) EXPECT_FALSE(mesh->GetWeldContainer().IsWelded());
  EXPECT_EQ(Reports::texts().back(), "message:Unwelded the vertices in (2) object(s)");
  for (QTV_Mesh* mesh : meshes) delete mesh;
}

TEST(WeldTool, NothingChosenWarnsAndChangesNothing) {
  Reports reports;
  EXPECT_EQ(QTV_UnweldChosenMeshes({}), 0);
  // back() on an empty vector is undefined, so the test has to stop here if nothing was reported.
  ASSERT_FALSE(Reports::texts().empty());
  // rfind with position 0 is a test for the prefix: it checks that the report is a warning and
  // leaves its wording open.
  EXPECT_EQ(Reports::texts().back().rfind("warning:", 0), 0u);
}
