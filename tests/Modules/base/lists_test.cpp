#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "qtv_error_text.h"

class ListBase : public QTV_RootClass {
 public:
  explicit ListBase(int id) : id(id) {}
  int id;
};
class ListDerived : public ListBase {
 public:
  using ListBase::ListBase;
};
class ListOther : public QTV_RootClass {};

namespace {

template <class U>
std::vector<U*> Drain(QTV_RootClassQueue<U*> queue) {
  std::vector<U*> out;
  while (!queue.empty()) {
    out.push_back(queue);
    queue.pop_front();
  }
  return out;
}

class ListsTest : public testing::Test {
 protected:
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override {
    QTV_SetErrorThrowMode(previousMode_);
    for (QTV_RootClass* item : owned_) delete item;
  }
  template <class T, class... A>
  T* Make(A... args) {
    T* item = new T(args...);
    owned_.push_back(item);
    return item;
  }
  bool previousMode_ = false;
  std::vector<QTV_RootClass*> owned_;
};

TEST_F(ListsTest, ParsingQueueSkipsNullAndOtherClasses) {
  ListDerived* first = Make<ListDerived>(1);
  ListBase* plain = Make<ListBase>(2);
  ListDerived* last = Make<ListDerived>(3);
  QTV_List<ListBase*> list;
  list.push_back(first);
  list.push_back(nullptr);
  list.push_back(plain);
  list.push_back(last);

  EXPECT_EQ(Drain(list.GetParsingQueue<ListDerived>()), (std::vector<ListDerived*>{first, last}));
  EXPECT_EQ(Drain(list.GetParsingQueue<ListBase>()), (std::vector<ListBase*>{first, plain, last}));
  EXPECT_EQ(Drain(list.GetParsingQueue_AllowNull<ListDerived>()),
            (std::vector<ListDerived*>{first, nullptr, nullptr, last}));
}

TEST_F(ListsTest, CrossCastThroughTheRoot) {
  QTV_List<QTV_RootClass*> list;
  ListOther* other = Make<ListOther>();
  ListBase* base = Make<ListBase>(4);
  list.push_back(other);
  list.push_back(base);
  EXPECT_EQ(Drain(list.GetParsingQueue<ListBase>()), (std::vector<ListBase*>{base}));
  EXPECT_EQ(Drain(list.GetParsingQueue_AllowNull<ListOther>()), (std::vector<ListOther*>{other, nullptr}));
}

TEST_F(ListsTest, QueueWalkCountsTakenAndCopies) {
  QTV_List<ListBase*> list{Make<ListBase>(1), Make<ListBase>(2), Make<ListBase>(3)};
  auto queue = list.GetParsingQueue<ListBase>();
  EXPECT_FALSE(queue.AllowsNull());
  EXPECT_EQ(queue->id, 1);
  queue.pop_front();
  EXPECT_EQ(queue.Taken(), 1);
  auto copy = queue;
  EXPECT_EQ(copy.Taken(), 1);
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy->id, 2);
  list.clear();  // the snapshot does not change with the list
  EXPECT_EQ(queue.size(), 2u);
}

TEST_F(ListsTest, DeletedEntriesAndNullEntriesAreReported) {
  auto* doomed = new ListBase(9);
  QTV_List<ListBase*> list{doomed};
  auto queue = list.GetParsingQueue<ListBase>();
  auto allowNull = list.GetParsingQueue_AllowNull<ListBase>();
  delete doomed;  // the block stays queued, so its marks still tell

  QTV_RootClassQueue<ListBase*> strict(false), lenient(true);
  strict.push_back(nullptr);
  lenient.push_back(nullptr);
  QTV_List<QTV_SafePtr<ListBase>> safeList;
  {
    auto* alive = new ListBase(1);
    safeList.push_back(QTV_SafePtr<ListBase>(alive));
    delete alive;
  }

  struct Case {
    const char* expected;
    std::function<void()> action;
  };
  const Case cases[] = {
      {"Item has already been deleted before QTV_RootClassQueue<class ListBase *>::operator ->",
       [&] { (void)queue->id; }},
      {"Item has already been deleted before QTV_RootClassQueue<class ListBase *>::operator class ListBase *",
       [&] { (void)static_cast<ListBase*>(allowNull); }},
      {"Item has already been deleted before QTV_List<class ListBase *>::GetParsingQueue",
       [&] { list.GetParsingQueue<ListBase>(); }},
      {"Item has already been deleted before QTV_List<class ListBase *>::GetParsingQueue_AllowNull",
       [&] { list.GetParsingQueue_AllowNull<ListBase>(); }},
      {"Item has already been deleted before QTV_List<class QTV_SafePtr<class ListBase> >::GetParsingQueue",
       [&] { safeList.GetParsingQueue<ListBase>(); }},
      {"Item is NULL in QTV_RootClassQueue<class ListBase *>::operator class ListBase *",
       [&] { (void)static_cast<ListBase*>(strict); }},
      {"Item is NULL in QTV_RootClassQueue<class ListBase *>::operator ->", [&] { (void)lenient->id; }},
      {"<no error>", [&] { EXPECT_EQ(static_cast<ListBase*>(lenient), nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.action), c.expected);
}

// ---- QTV_SimpleArray ----

TEST(SimpleArray, FreshArrayIsEmpty) {
  QTV_SimpleArray<int> array;
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Data(), nullptr);
  EXPECT_FALSE(array.WrapsExternalData());
}

TEST(SimpleArray, GrowsByHalfWhenFull) {
  struct Case {
    int capacity;
    int grown;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{2, 3}, Case{4, 6}, Case{10, 15}}) {
    QTV_SimpleArray<float> array;
    if (c.capacity) {
      ASSERT_TRUE(array.allocate(c.capacity));
    }
    for (int i = 0; i < c.capacity; ++i) ASSERT_TRUE(array.add(static_cast<float>(i)));
    EXPECT_EQ(array.Capacity(), c.capacity);
    ASSERT_TRUE(array.add(100.0f));
    EXPECT_EQ(array.Capacity(), c.grown) << "from capacity " << c.capacity;
    ASSERT_EQ(array.Count(), c.capacity + 1);
    for (int i = 0; i < c.capacity; ++i) EXPECT_EQ(array[i], static_cast<float>(i));
    EXPECT_EQ(array[c.capacity], 100.0f);
  }
}

TEST(SimpleArray, AllocateKeepsPrefixAndZeroFrees) {
  QTV_SimpleArray<unsigned int> array;
  for (unsigned i = 0; i < 10; ++i) array.add(i * 3);
  ASSERT_TRUE(array.allocate(4));
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.Capacity(), 4);
  EXPECT_EQ(array[3], 9u);
  ASSERT_TRUE(array.allocate(20));
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.Capacity(), 20);
  ASSERT_TRUE(array.allocate(0));
  EXPECT_EQ(array.Data(), nullptr);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 0);
  array.add(5);
  array.clear();
  EXPECT_EQ(array.Data(), nullptr);
  EXPECT_EQ(array.Capacity(), 0);
}

TEST(SimpleArray, ExternalDataIsNeitherChangedNorFreed) {
  const bool previousMode = QTV_SetErrorThrowMode(true);
  int external[3] = {1, 2, 3};
  {
    QTV_SimpleArray<int> array;
    array.add(42);
    array.WrapExternalData(external, 3);
    EXPECT_TRUE(array.WrapsExternalData());
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(array[1], 2);
    EXPECT_EQ(ErrorText([&] { array.allocate(8); }), "ExternalDataNotAllowed");
    EXPECT_EQ(ErrorText([&] { array.add(4); }), "ExternalDataNotAllowed");
    EXPECT_EQ(ErrorText([&] { array.clear(); }), "ExternalDataNotAllowed");
    EXPECT_EQ(array.Data(), external);
    EXPECT_EQ(array.Count(), 3);
  }  // the destructor must leave the stack buffer alone
  EXPECT_EQ(external[2], 3);
  QTV_SetErrorThrowMode(previousMode);
}

TEST(SimpleArray, FailedGrowthLeavesArrayUnchanged) {
  QTV_SimpleArray<char> array;
  for (char c : {'a', 'b', 'c', 'd'}) array.add(c);
  const double window = QTV_SetMemoryRetrySeconds(0.0);
  QTV_SetRawAllocator([](std::size_t) -> void* { return nullptr; });
  EXPECT_FALSE(array.add('e'));
  EXPECT_FALSE(array.allocate(100));
  QTV_SetRawAllocator(nullptr);
  QTV_SetMemoryRetrySeconds(window);
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array.Capacity(), 4);
  EXPECT_EQ(array[3], 'd');
}

}  // namespace
