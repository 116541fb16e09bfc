#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "base/QTV_Locks.h"
#include "base/QTV_Memory.h"
#include "qtv_error_text.h"

class LifetimeProbe : public QTV_RootClass {
 public:
  int value = 7;
};

namespace {

class LifetimeTest : public testing::Test {
 protected:
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

TEST_F(LifetimeTest, MarksFollowConstructionAndDestruction) {
  auto* probe = new LifetimeProbe;
  const QTV_GarbageCollectionItem* item = probe;
  EXPECT_EQ(item->CreatedMark(), item);
  EXPECT_EQ(item->AliveMark(), item);
  delete probe;
  // The block waits in the queue, so the marks can still be read.
  EXPECT_EQ(item->CreatedMark(), item);
  EXPECT_EQ(item->AliveMark(), nullptr);
}

TEST_F(LifetimeTest, DeletedBlockIsFreedOnTheEleventhPass) {
  auto* probe = new LifetimeProbe;
  void* block = probe;
  const int64_t deletedAt = QTV_GetReclaimPassCount();
  delete probe;
  for (int pass = 0; pass < 10; ++pass) {
    EXPECT_TRUE(QTV_IsDeletionPending(block)) << "pass reading " << QTV_GetReclaimPassCount();
    QTV_ReclaimDeferredDeletions();
  }
  EXPECT_EQ(QTV_GetReclaimPassCount(), deletedAt + 10);
  EXPECT_TRUE(QTV_IsDeletionPending(block));
  QTV_ReclaimDeferredDeletions();  // the pass reading deletedAt + 10
  EXPECT_FALSE(QTV_IsDeletionPending(block));
}

TEST_F(LifetimeTest, ReclaimPassWithEmptyQueueOnlyCounts) {
  for (int i = 0; i < 12; ++i) QTV_ReclaimDeferredDeletions();  // drain what other tests left
  const int64_t before = QTV_GetReclaimPassCount();
  QTV_ReclaimDeferredDeletions();
  EXPECT_EQ(QTV_GetReclaimPassCount(), before + 1);
}

TEST_F(LifetimeTest, NullDeleteIsIgnored) {
  LifetimeProbe* none = nullptr;
  delete none;
  QTV_GarbageCollectionItem::operator delete(nullptr);
  EXPECT_FALSE(QTV_IsDeletionPending(nullptr));
}

TEST_F(LifetimeTest, FailedAllocationGivesNullObject) {
  const double window = QTV_SetMemoryRetrySeconds(0.0);
  QTV_SetRawAllocator([](std::size_t) -> void* { return nullptr; });
  LifetimeProbe* probe = new LifetimeProbe;
  QTV_SetRawAllocator(nullptr);
  QTV_SetMemoryRetrySeconds(window);
  EXPECT_EQ(probe, nullptr);
}

TEST_F(LifetimeTest, SafePtrReportsDeletedAndNullTargets) {
  auto* probe = new LifetimeProbe;
  QTV_SafePtr<LifetimeProbe> safe(probe);
  EXPECT_EQ(safe->value, 7);
  EXPECT_EQ(static_cast<LifetimeProbe*>(safe), probe);
  delete probe;

  struct Case {
    const char* expected;
    std::function<void()> action;
  };
  QTV_SafePtr<LifetimeProbe> empty;
  const Case cases[] = {
      {"Item has already been deleted before QTV_SafePtr<class LifetimeProbe>::operator ->",
       [&] { (void)safe->value; }},
      {"Item has already been deleted before QTV_SafePtr<class LifetimeProbe>::operator class LifetimeProbe *",
       [&] { (void)static_cast<LifetimeProbe*>(safe); }},
      {"Item has already been deleted before QTV_SafePtr<class LifetimeProbe>::QTV_SafePtr",
       [&] { QTV_SafePtr<LifetimeProbe> copy(probe); }},
      {"Item has already been deleted before QTV_SafePtr<class LifetimeProbe>::operator =",
       [&] { empty = probe; }},
      {"Item is NULL in QTV_SafePtr<class LifetimeProbe>::operator ->", [&] { (void)empty->value; }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.action), c.expected);

  // A null target passes through construction, assignment and conversion.
  EXPECT_EQ(ErrorText([&] {
              QTV_SafePtr<LifetimeProbe> none(nullptr);
              none = nullptr;
              EXPECT_EQ(static_cast<LifetimeProbe*>(none), nullptr);
            }),
            "<no error>");
}

TEST_F(LifetimeTest, ItemThatWasNeverBuiltIsReported) {
  alignas(QTV_GarbageCollectionItem) unsigned char raw[sizeof(QTV_GarbageCollectionItem)] = {};
  auto* item = reinterpret_cast<const QTV_GarbageCollectionItem*>(raw);
  EXPECT_EQ(ErrorText([&] { QTV_ValidateGarbageCollectionItem(item, "Reader"); }),
            "Item was not created before Reader");
  EXPECT_EQ(ErrorText([&] { QTV_ValidateGarbageCollectionItem(nullptr, "Reader"); }), "Item is NULL in Reader");
}

TEST_F(LifetimeTest, EmbeddedItemsOnlyLoseTheirAliveMark) {
  void* storage = QTV_Malloc(sizeof(LifetimeProbe));
  ASSERT_NE(storage, nullptr);
  auto* probe = ::new (storage) LifetimeProbe;
  const QTV_GarbageCollectionItem* item = probe;
  probe->~LifetimeProbe();
  EXPECT_EQ(item->CreatedMark(), item);
  EXPECT_EQ(item->AliveMark(), nullptr);
  EXPECT_FALSE(QTV_IsDeletionPending(storage));
  QTV_Free(storage);
}

TEST(LifetimeNames, TypesInNamingForm) {
  EXPECT_EQ(QTV_TypeDisplayName(typeid(LifetimeProbe)), "class LifetimeProbe");
  EXPECT_EQ(QTV_TypeDisplayName(typeid(LifetimeProbe*)), "class LifetimeProbe *");
  EXPECT_EQ(QTV_TypeDisplayName(typeid(QTV_SafePtr<LifetimeProbe>)), "class QTV_SafePtr<class LifetimeProbe>");
  EXPECT_EQ(QTV_TypeDisplayName(typeid(int)), "int");
  EXPECT_EQ(QTV_TypeDisplayName(typeid(unsigned int*)), "unsigned int *");
  EXPECT_STREQ(QTV_SafePtrAccessorName(typeid(ThreadLocker), "operator ->"),
               "QTV_SafePtr<class ThreadLocker>::operator ->");
  EXPECT_STREQ(QTV_SafePtrAccessorName(typeid(ThreadLocker), "operator T *"),
               "QTV_SafePtr<class ThreadLocker>::operator class ThreadLocker *");
  EXPECT_STREQ(QTV_AccessorName(typeid(QTV_SafePtr<LifetimeProbe>), "operator", &typeid(LifetimeProbe*)),
               "QTV_SafePtr<class LifetimeProbe>::operator class LifetimeProbe *");
}

// ---- Temporary-file tracker ----

class TempFileTrackerTest : public testing::Test {
 protected:
  std::string MakeFile(const char* name) {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    return path;
  }
  static bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }
  int keyA_ = 0, keyB_ = 0;
};

TEST_F(TempFileTrackerTest, ForgettingAHandleDeletesItsCopy) {
  const std::string path = MakeFile("qtv_tracker_a.tmp");
  QTV_RegisterTempFile(&keyA_, path.c_str());
  EXPECT_TRUE(Exists(path));
  QTV_ForgetTempFile(&keyA_);
  EXPECT_FALSE(Exists(path));
  QTV_ForgetTempFile(&keyA_);  // already forgotten: nothing happens
}

TEST_F(TempFileTrackerTest, UnknownHandleDeletesNothing) {
  const std::string path = MakeFile("qtv_tracker_b.tmp");
  QTV_RegisterTempFile(&keyA_, path.c_str());
  QTV_ForgetTempFile(&keyB_);
  EXPECT_TRUE(Exists(path));
  QTV_ForgetTempFile(&keyA_);
  EXPECT_FALSE(Exists(path));
}

TEST_F(TempFileTrackerTest, ReusedHandleKeepsTheNewerCopy) {
  const std::string older = MakeFile("qtv_tracker_old.tmp");
  const std::string newer = MakeFile("qtv_tracker_new.tmp");
  QTV_RegisterTempFile(&keyA_, older.c_str());
  QTV_RegisterTempFile(&keyA_, newer.c_str());
  QTV_ForgetTempFile(&keyA_);
  EXPECT_FALSE(Exists(newer));
  EXPECT_TRUE(Exists(older));
  std::remove(older.c_str());
}

}  // namespace
