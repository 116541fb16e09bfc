#include <gtest/gtest.h>

#include "manager/QTV_UndoManager.h"

TEST(UndoManager, StartsWithEmptyLists) {
  QTV_UndoManager manager;
  EXPECT_FALSE(manager.HasUndo());
  EXPECT_FALSE(manager.HasRedo());
}
