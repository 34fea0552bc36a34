// Shared parts whose memory comes from a per-thread pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/src/block_pool.h"
#include "base/src/rc.h"

namespace vorn {
namespace {

struct Pooled {
  static constexpr bool kPooledRc = true;
  std::string text;
  uint64_t padding[13] = {};  // a size no other test's type shares, so the pool is this test's
};

// A type that cannot declare the member, pooled from outside.
struct Foreign {
  uint64_t padding[17] = {};
};

}  // namespace

template <>
inline constexpr bool rc_detail::kPooledRcFor<Foreign> = true;

namespace {

TEST(PooledRc, ATypeOptedInFromOutsideGoesBackToThePool) {
  constexpr size_t size = rc_detail::kValueOffset + sizeof(Foreign);
  using Pool = BlockPool<size>;
  const char* value = reinterpret_cast<const char*>(Rc<Foreign>::make().get());  // dropped at once
  // Had the block gone back to the allocator, this would take it.
  void* other = ::operator new(size, Pool::kAlign);
  void* kept = Pool::take();
  EXPECT_EQ(kept, value - rc_detail::kValueOffset);
  Pool::give(kept);
  ::operator delete(other, Pool::kAlign);
}

TEST(PooledRc, ReusesABlockOnlyOnceNoWeakReferenceSeesIt) {
  const void* first;
  {
    Rc<Pooled> a = Rc<Pooled>::make(Pooled{"one", {}});
    first = a.get();
  }
  Rc<Pooled> b = Rc<Pooled>::make(Pooled{"two", {}});
  EXPECT_EQ(b.get(), first);  // the dropped part's block, taken back

  // The value ends with the last strong reference, the block with the last weak one.
  Weak<Pooled> weak(b);
  b.reset();
  EXPECT_TRUE(weak.expired());
  Rc<Pooled> c = Rc<Pooled>::make(Pooled{"three", {}});
  EXPECT_NE(c.get(), first);
  weak = Weak<Pooled>();
  Rc<Pooled> d = Rc<Pooled>::make(Pooled{"four", {}});
  EXPECT_EQ(d.get(), first);
  EXPECT_EQ(d->text, "four");
  EXPECT_EQ(c->text, "three");
}

TEST(BlockPool, KeepsAtMostItsLimitAndEmptiesWhenTheThreadEnds) {
  using Pool = BlockPool<4 << 20>;  // 4 MiB blocks: 16 are kept
  static_assert(Pool::kKept == 16);
  std::thread worker([] {
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(Pool::take());
    for (void* block : blocks) Pool::give(block);
    // The 16 kept blocks come back last in, first out; the other four went to the allocator.
    for (size_t i = 0; i < Pool::kKept; ++i) EXPECT_EQ(Pool::take(), blocks[Pool::kKept - 1 - i]);
    for (size_t i = 0; i < Pool::kKept; ++i) Pool::give(blocks[i]);
  });
  worker.join();  // the thread's 64 MiB go back to the allocator (the sanitizer pass sees a leak otherwise)
}

}  // namespace
}  // namespace vorn
