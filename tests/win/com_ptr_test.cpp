/*
 * Tests ComPtr's reference handling on a small object with two interfaces. The fixture's Make
 * hands out a Counted, which raises alive_ when built and lowers it when destroyed. Checks inside
 * a test catch an object freed too early, and TearDown, which runs after the test's local pointers
 * are gone, catches one never freed.
 */
#include <gtest/gtest.h>

#include "platform/win/com.h"

namespace {

// The protected destructor stops outside code from deleting through the interface; the object goes
// away through Release.
struct IOther : IUnknown {
  static constexpr IID iid{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Value() = 0;

 protected:
  ~IOther() = default;
};

// Left out of Counted's interface list, so that queries for it must fail.
struct INotImplemented : IUnknown {
  static constexpr IID iid{0x87654321, 0x4321, 0x8765, {8, 7, 6, 5, 4, 3, 2, 1}};

 protected:
  ~INotImplemented() = default;
};

struct IThird : IUnknown {
  static constexpr IID iid{0x0badf00d, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};
  virtual int Number() = 0;

 protected:
  ~IThird() = default;
};

// Counts itself into `alive` so that a test sees every reference went back.
class Counted final : public ComObject<IOther, IThird> {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  int Value() override { return 7; }
  int Number() override { return 3; }

 private:
  // Private, so a test cannot delete a Counted directly or put one on the stack.
  ~Counted() override { --alive_; }
  int& alive_;
};

class ComPtrTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(alive_, 0) << "a reference was not released"; }
  // Attach takes over the new object's first reference; adding another would leave alive_ at 1
  // after Reset.
  ComPtr<IOther> Make() { return ComPtr<IOther>::Attach(new Counted(alive_)); }
  int alive_ = 0;
};

TEST_F(ComPtrTest, CopyAndMoveRelease) {
  ComPtr<IOther> a = Make();
  {
    ComPtr<IOther> copy = a;
    ComPtr<IOther> assigned;
    assigned = copy;
    ComPtr<IOther> moved = std::move(copy);
    EXPECT_FALSE(copy);
    // Drops the reference `assigned` already had and takes the one from `moved`, so the count goes
    // from three to two, and to one after the block.
    assigned = std::move(moved);
    EXPECT_EQ(assigned->Value(), 7);
  }
  EXPECT_EQ(alive_, 1);
  ComPtr<IOther>& self = a;
  // Releasing the old pointer before securing the new one would destroy the object here.
  a = self;  // self-assignment keeps it alive
  EXPECT_EQ(alive_, 1);
}

TEST_F(ComPtrTest, ResetPutAndDetachRelease) {
  ComPtr<IOther> a = Make();
  a.Reset();
  EXPECT_EQ(alive_, 0);
  EXPECT_FALSE(a);

  ComPtr<IOther> b = Make();
  ComPtr<IOther> source = Make();
  // Two objects exist until Put releases b's own; the query then gives b a reference to source's
  // object.
  source->QueryInterface(IOther::iid, reinterpret_cast<void**>(b.Put()));  // the old one goes
  EXPECT_EQ(alive_, 1);
  EXPECT_EQ(b.Get(), source.Get());

  // Detach gives up the pointer without releasing it, so the caller owes the Release below.
  IOther* raw = source.Detach();
  EXPECT_FALSE(source);
  raw->Release();  // b still holds it
  EXPECT_EQ(alive_, 1);
  ComPtr<IOther> taken(b.Get());  // takes a new reference
  b = nullptr;
  EXPECT_EQ(alive_, 1);
}

TEST_F(ComPtrTest, AsQueriesAndReleases) {
  ComPtr<IOther> a = Make();
  {
    ComPtr<IUnknown> unknown = a.As<IUnknown>();
    EXPECT_TRUE(unknown);
    ComPtr<INotImplemented> none = a.As<INotImplemented>();
    EXPECT_FALSE(none);
    ComPtr<IOther> back = unknown.As<IOther>();
    EXPECT_EQ(back.Get(), a.Get());
    a.Reset();
    EXPECT_EQ(alive_, 1);
  }
  // Querying an empty pointer gives an empty one instead of calling through null.
  EXPECT_EQ(ComPtr<IOther>().As<IUnknown>().Get(), nullptr);
}

TEST_F(ComPtrTest, AnObjectGivesEachOfItsInterfacesAndNoOther) {
  ComPtr<IOther> a = Make();
  ComPtr<IThird> third = a.As<IThird>();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Number(), 3);
  EXPECT_EQ(third.As<IOther>().Get(), a.Get());
  // COM identifies an object by its IUnknown pointer, so both routes must give the same one.
  EXPECT_EQ(third.As<IUnknown>().Get(), a.As<IUnknown>().Get()) << "one identity";

  // Starts non-null so that the check below proves a failed query clears it.
  void* object = &object;
  EXPECT_EQ(a->QueryInterface(INotImplemented::iid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(a->QueryInterface(IOther::iid, nullptr), E_POINTER);
  a.Reset();
  EXPECT_EQ(alive_, 1) << "the other interface still holds it";
  third.Reset();
  EXPECT_EQ(alive_, 0);
}

}  // namespace
