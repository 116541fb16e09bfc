// The input/output manager's brush shape loader hands a brush set, whatever
// the case of its extension, to the ABR import.
#include <gtest/gtest.h>

#include <string>

#include "io/manager/io_manager_scene.h"

namespace {

class BrushShapeLoader : public IOManagerScene {
 protected:
  BrushShapeLoader() : IOManagerScene("brush_shape_loader") {}
};

TEST_F(BrushShapeLoader, BrushSetsGoToTheAbrImport) {
  for (const char* name : {"old.abr", "OLD.ABR"}) {
    log_.warnings.clear();
    const std::string path = WriteFile(name, std::string("\x00\x01\x00\x02", 4));
    EXPECT_TRUE(io_->LoadBrushShape(path.c_str())) << name;
    EXPECT_EQ(log_.warnings,
              std::vector<std::string>{"This ABR file does not have any supported brush shapes. Only bitmap shapes "
                                       "from ABR files v6.1 and v6.2 are supported"})
        << name;
  }
}

}  // namespace
