#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/QTV_MeshRoot.h"

// A list in borrowed room holds what a list of its own holds, through the
// same adds, room taken and kept, and cuts: room that holds it all, room it
// outgrows (the values move into a block of its own and the room is left as
// the list last wrote it), no room at all, and a list that owned a block
// before it borrowed. A move takes the room along, and the room outlives
// neither list's use of it.
TEST(IntRun, BorrowedRoomHoldsWhatAnOwnListHolds) {
  struct Case {
    const char* name;
    size_t room;
    bool ownedBefore;
  } cases[] = {{"room for all", 400, false},
               {"room outgrown", 37, false},
               {"no room", 0, false},
               {"owned a block before", 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> room(c.room + 2, -7);  // a guard value after the room
    const int32_t guard = room[c.room];
    QTV_IntRun own, borrowed;
    if (c.ownedBefore) {
      borrowed.Reserve(16);
      borrowed.Add(99);
    }
    borrowed.Borrow(c.room ? room.data() : nullptr, c.room);
    EXPECT_EQ(borrowed.Size(), 0u);
    EXPECT_EQ(borrowed.Borrowed(), c.room > 0);
    for (QTV_IntRun* list : {&own, &borrowed}) {
      for (int32_t i = 0; i < 100; ++i) {
        list->Add(i * 3);
        if (i % 10 == 9) {
          int32_t* at = list->Room(4);
          at[0] = -i, at[1] = -i - 1, at[2] = -i - 2;
          list->Keep(3);
        }
        if (i == 50) list->Truncate(list->Size() - 5);
      }
    }
    ASSERT_EQ(borrowed.Size(), own.Size());
    for (size_t i = 0; i < own.Size(); ++i) ASSERT_EQ(borrowed[i], own[i]) << i;
    const bool fits = c.room >= own.Size();
    EXPECT_EQ(borrowed.Borrowed(), c.room > 0 && fits);
    if (fits && c.room > 0) {
      EXPECT_EQ(borrowed.Data(), room.data());
    }
    EXPECT_EQ(room[c.room], guard);  // nothing written past the room
    QTV_IntRun moved(std::move(borrowed));
    EXPECT_EQ(moved.Size(), own.Size());
    EXPECT_EQ(moved.Borrowed(), c.room > 0 && fits);
    for (size_t i = 0; i < own.Size(); ++i) ASSERT_EQ(moved[i], own[i]) << i;
    QTV_IntRun assigned;
    assigned.Reserve(8);
    assigned = std::move(moved);
    for (size_t i = 0; i < own.Size(); ++i) ASSERT_EQ(assigned[i], own[i]) << i;
  }
}
