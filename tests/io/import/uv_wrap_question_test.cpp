// The question whether to wrap texture coordinates that lie outside {0..1} is
// asked once for a file of many such meshes, and its answer serves them all.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "io/manager/io_manager_scene.h"

namespace {

constexpr const char* kSpider = "/usr/share/assimp/models/FBX/spider.fbx";
constexpr const char* kQuestion = "The UV coordinates in this object are out of the {0..1} range.";

class UVWrapQuestion : public IOManagerScene {
 protected:
  UVWrapQuestion() : IOManagerScene("uv_wrap_question") {}
  int Questions() const {
    int count = 0;
    for (const auto& box : script_.Boxes()) count += box.text.find(kQuestion) != std::string::npos;
    return count;
  }
  int WrappedMeshes() {
    int wrapped = 0;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      QTV_Mesh* mesh = object->GetMesh();
      wrapped += mesh && mesh->GetCustomPropertyBool("import/doWrapUVs");
    }
    return wrapped;
  }
};

TEST_F(UVWrapQuestion, AFileOfManyMeshesAsksOnceAndEveryMeshTakesTheAnswer) {
  struct stat st;
  ASSERT_EQ(stat(kSpider, &st), 0) << kSpider << " is missing: install the package assimp-testmodels";
  script_.QueueBoxAnswers({QTV_Box::Yes});
  io_->ImportFileByKind(kSpider);
  ASSERT_GT(CountObjects(), 1) << Warnings();
  EXPECT_EQ(Questions(), 1);
  // Every mesh out of range took the one answer (the others are marked as
  // asked too, with nothing to wrap).
  EXPECT_GT(WrappedMeshes(), 1);

  // The next import asks again.
  objects_->RemoveAllObjects();
  script_.QueueBoxAnswers({QTV_Box::No});
  io_->ImportFileByKind(kSpider);
  EXPECT_EQ(Questions(), 2);
  EXPECT_EQ(WrappedMeshes(), 0);
}

}  // namespace
