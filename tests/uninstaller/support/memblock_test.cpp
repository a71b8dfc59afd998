// Tests of the memory unit: owned blocks, TMemBlock growth and edits, MemCompare and MemFind.
#include "uninstaller/support/memblock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace tideout;

namespace {

// Each element is read back through MemBlockGet, so a refused read is reported as well as a wrong
// value. The blocks passed here all hold four-byte elements, matching the int32_t that receives
// each one.
std::vector<int32_t> Elements(const TMemBlock& b) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < b.count; ++i) {
    int32_t v = 0;
    EXPECT_TRUE(MemBlockGet(b, i, &v));
    out.push_back(v);
  }
  return out;
}

// Three elements of four bytes per growth step give a granularity of 12 bytes, and the capacity
// figures in the tests below follow from that. TearDown runs even when an ASSERT ends a test
// early, so the storage is released either way.
struct BlockFixture : ::testing::Test {
  TMemBlock block;
  void SetUp() override { MemBlockInit(block, 3, 4, gmemDefault, nullptr); }
  void TearDown() override { MemBlockFree(block); }
  // The result of each append is dropped. A refused value shows up only when a later check
  // compares the elements or the count.
  void Add(std::initializer_list<int32_t> values) {
    for (int32_t v : values) MemBlockAddValue(block, v);
  }
};

}  // namespace

TEST(MemBlocks, OwnedBlocks) {
  void* p = GlobalAllocLock(gmemZeroInit, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, std::string(16, '\0').data(), 16), 0);
  // Marks the old bytes so that they can be told from the new ones: after growth from 16 to 64,
  // byte 15 must still be 'x' while bytes 16 and 63 are zero.
  std::memset(p, 'x', 16);
  p = GlobalReAllocLock(p, 64, gmemZeroInit);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<char*>(p)[15], 'x');
  EXPECT_EQ(static_cast<char*>(p)[16], 0);  // growth of a zero-initialised block is zero
  EXPECT_EQ(static_cast<char*>(p)[63], 0);

  // An address this unit did not allocate is refused, not freed.
  int onStack = 0;
  // The vector's storage is a heap address from another allocator, so refusing it needs more than
  // telling stack from heap. The vector still releases that storage itself, and a call that freed
  // it here would cause a double free.
  std::vector<char> elsewhere(8);
  EXPECT_FALSE(GlobalFreeBlock(&onStack));
  EXPECT_FALSE(GlobalFreeBlock(elsewhere.data()));
  EXPECT_EQ(GlobalReAllocLock(elsewhere.data(), 32, 0), nullptr);
  EXPECT_TRUE(GlobalFreeBlock(nullptr));
  EXPECT_TRUE(GlobalFreeBlock(p));
  EXPECT_FALSE(GlobalFreeBlock(p));  // freed twice: refused

  // MemRealloc takes the pointer by reference and updates it. Size 0 on a null pointer leaves it
  // null, a real size allocates, and the growth from 10 to 100 bytes must carry the ten letters
  // over.
  void* q = nullptr;
  EXPECT_EQ(MemRealloc(q, 0, 0), nullptr);
  EXPECT_EQ(q, nullptr);
  ASSERT_NE(MemRealloc(q, 10, gmemDefault), nullptr);
  std::memcpy(q, "abcdefghij", 10);
  ASSERT_NE(MemRealloc(q, 100, gmemDefault), nullptr);
  EXPECT_EQ(std::memcmp(q, "abcdefghij", 10), 0);
  MemFreeNil(q);
  EXPECT_EQ(q, nullptr);
  // The pointer was set to null by the call before, so this repeat must do nothing.
  MemFreeNil(q);
}

TEST(MemBlocks, MovesAndSizes) {
  char buf[] = "abcdefghij";
  // The source comes first here: "abcde" lands on offset 2. A plain ascending byte copy would
  // reread bytes it had just written and give "abababahij".
  MoveAny(buf, buf + 2, 5);  // overlapping, destination above the source
  EXPECT_STREQ(buf, "ababcdehij");
  MoveFwd(buf + 2, buf, 5);  // overlapping, destination below
  EXPECT_STREQ(buf, "abcdedehij");
  // Copies three bytes from offset 0 to offset 7, so "abc" replaces "hij".
  MemMoveWithin(buf, buf, 0, 3, 7);
  EXPECT_STREQ(buf, "abcdedeabc");
  // A null buffer must be tolerated. The call has no result to check, and the next comparison
  // would reveal damage to buf.
  MemMoveWithin(nullptr, buf, 0, 3, 0);
  MemCopyIn(buf, 1, 2, "XY");
  EXPECT_STREQ(buf, "aXYdedeabc");
  // A count of zero writes nothing; the later comparison still finds "XY" at offset 1.
  MemCopyIn(buf, 1, 0, "ZZ");
  char out[3] = {};
  MemCopyOut(out, 2, 2, 2, buf);  // from offset 4
  EXPECT_STREQ(out, "ed");
  MemZeroRange(buf, 8, 2);
  // Both strings are built with an explicit length because the text ends in zero bytes, where a
  // plain literal would be cut short.
  EXPECT_EQ(std::string(buf, 10), std::string("aXYdedea\0\0", 10));
  MemClear(buf, 3);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(PtrOffset(buf, 4), buf + 4);

  struct Case {
    int32_t count, bits, unit, want;
  };
  // The bits are rounded up to whole bytes, then to a multiple of the unit: 10 x 24 bits is 30
  // bytes and gives 32, while 33 x 1 bit is 5 bytes and gives 8.
  const Case aligned[] = {{10, 24, 4, 32}, {33, 1, 4, 8}, {0, 8, 4, 0},
                          {1, 1, 4, 4},    {32, 1, 4, 4}, {3, 8, 1, 3}};
  for (const Case& c : aligned)
    EXPECT_EQ(AlignedSize(c.count, c.bits, c.unit), c.want) << c.count << "x" << c.bits;
  // The sign is dropped before rounding, so -10 becomes 10 and then 12. A multiple of 0 leaves the
  // value as it is.
  EXPECT_EQ(RoundUpMultiple(-10, 4), 12);
  EXPECT_EQ(RoundUpMultiple(5, 0), 5);
  EXPECT_EQ(RoundUpMultiple(12, 4), 12);
  EXPECT_EQ(RoundUpMultiple(-7, 1), 7);
  // The magnitude of INT_MIN does not fit in 32 bits, so the result is the largest int even though
  // that is no multiple of 4.
  EXPECT_EQ(RoundUpMultiple(INT_MIN, 4), INT_MAX);  // saturated, no overflow
}

// Capacity is counted in bytes and rises in multiples of 12. Three elements fill 12 bytes, the
// fourth needs 16 and takes the block to 24, and seven elements need 28 and take it to 36.
TEST_F(BlockFixture, GrowsInStepsOfItsGranularity) {
  EXPECT_EQ(block.granularity, 12);
  EXPECT_EQ(MemBlockAddValue(block, 10), 0);
  EXPECT_EQ(block.capacity, 12);
  EXPECT_EQ(MemBlockAddValue(block, 20), 1);
  EXPECT_EQ(MemBlockAddValue(block, 30), 2);
  EXPECT_EQ(block.capacity, 12);
  EXPECT_EQ(MemBlockAddValue(block, 40), 3);
  EXPECT_EQ(block.capacity, 24);
  EXPECT_EQ(block.size, 16);
  EXPECT_EQ(block.count, 4);
  EXPECT_EQ(MemBlockInsertValue(block, 1, 99), 1);
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{10, 99, 20, 30, 40}));
  EXPECT_EQ(MemBlockInsertValue(block, 17, 7), 5);  // an invalid index appends
  EXPECT_EQ(MemBlockInsertValue(block, -1, 8), 6);
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{10, 99, 20, 30, 40, 7, 8}));
  EXPECT_EQ(block.capacity, 36);
}

TEST_F(BlockFixture, DeletesAndShrinks) {
  Add({10, 20, 30, 40});
  // Two elements leave 8 bytes in use, so the capacity falls back from 24 to 12.
  EXPECT_TRUE(MemBlockDeleteN(block, 1, 2));
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{10, 40}));
  EXPECT_EQ(block.capacity, 12);
  Add({50});
  // Index -1 stands for the last element, here the 50 just added.
  EXPECT_TRUE(MemBlockDelete(block, -1));
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{10, 40}));
  EXPECT_FALSE(MemBlockDelete(block, 2));
  // Elements 1 and 2 are asked for but only 0 and 1 exist. The request is refused whole instead of
  // being clipped, and the contents stay as they were.
  EXPECT_FALSE(MemBlockDeleteN(block, 1, 2));
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{10, 40}));
  int32_t v = 0;
  EXPECT_FALSE(MemBlockGet(block, 2, &v));
  EXPECT_TRUE(MemBlockDelete(block, 0));
  // Removing the last element gives the storage back, yet the block keeps its setup, so the next
  // append works without another MemBlockInit.
  EXPECT_TRUE(MemBlockDelete(block, 0));
  EXPECT_EQ(block.count, 0);
  EXPECT_EQ(block.capacity, 0);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(MemBlockAddValue(block, 5), 0);  // allocates again
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{5}));
}

TEST_F(BlockFixture, RangeChecksAndRefusedSizes) {
  Add({1, 2, 3, 4});
  struct Case {
    int32_t index, n, want;
  };
  // The wanted value is the first index of the range, or -1 when it is refused. Index -1 asks for
  // the last n elements: with four stored, n = 2 starts at 2, n = 4 at 0, and n = 5 does not fit.
  // An empty range is refused too.
  const Case cases[] = {{0, 4, 0},  {1, 3, 1},   {1, 4, -1}, {-1, 2, 2},
                        {-1, 4, 0}, {-1, 5, -1}, {4, 1, -1}, {0, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(MemBlockCheckRange(block, c.index, c.n), c.want) << c.index << "," << c.n;

  EXPECT_FALSE(MemBlockSetSize(block, 6));  // not a multiple of the element size
  EXPECT_EQ(block.size, 16);
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(MemBlockSetSize(block, 8));
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{1, 2}));
  // A negative size counts as zero and empties the block.
  EXPECT_TRUE(MemBlockSetSize(block, -5));
  EXPECT_EQ(block.count, 0);
  EXPECT_EQ(MemBlockDeleteBytes(block, 4, 4, 0), -1);
  // The size 2147483644 is a multiple of 4 and so passes the element check, but the next multiple
  // of 12 is 2147483652, which is above INT_MAX.
  EXPECT_FALSE(MemBlockSetSize(block, INT_MAX - 3));  // cannot be rounded up in 32 bits

  TMemBlock odd;
  // An integer value cannot be stored in a three-byte element, so MemBlockAddValue refuses it,
  // while MemBlockAppend copies the raw bytes and succeeds. Inserting zero bytes is refused as
  // well.
  MemBlockInit(odd, 2, 3, gmemDefault, nullptr);
  EXPECT_EQ(MemBlockAddValue(odd, 1), -1);
  EXPECT_EQ(odd.count, 0);
  const char three[3] = {'a', 'b', 'c'};
  EXPECT_EQ(MemBlockAppend(odd, three), 0);
  EXPECT_EQ(MemBlockInsertBytes(odd, 0, 3, 0, three), -1);
  MemBlockFree(odd);

  TMemBlock bytes, words;
  MemBlockInit(bytes, 4, 1, gmemDefault, nullptr);
  MemBlockInit(words, 4, 2, gmemDefault, nullptr);
  // Values wider than the element keep only their low bits: one byte of 0x1234 is 0x34, and two
  // bytes of 0x12345678 are 0x5678.
  MemBlockAddValue(bytes, 0x1234);
  MemBlockAddValue(words, 0x12345678);
  EXPECT_EQ(*static_cast<uint8_t*>(bytes.data), 0x34);
  EXPECT_EQ(*static_cast<uint16_t*>(words.data), 0x5678);
  MemBlockFree(bytes);
  MemBlockFree(words);
}

TEST_F(BlockFixture, InsertsFromItsOwnStorage) {
  Add({1, 2, 3});  // full: the next insert moves the storage
  const void* before = block.data;
  // The eight source bytes are elements 1 and 2 of the block itself. Growth may move them and
  // opening the gap at the front shifts them, yet the inserted values must be the 2 and 3 held
  // before the call.
  EXPECT_EQ(MemBlockInsertBytes(block, 8, 4, 0, static_cast<char*>(block.data) + 4), 0);
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{2, 3, 1, 2, 3}));
  (void)before;
  // The position is an index times a unit, and the result is the byte offset: index 2 with unit 4
  // gives 8.
  EXPECT_EQ(MemBlockInsertBytes(block, 4, 4, 2, nullptr), 8);  // a zeroed gap
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{2, 3, 0, 1, 2, 3}));
  // Deletion starts at byte 16 of 24, so only 8 of the 400 bytes asked for exist, and the result
  // is the number removed.
  EXPECT_EQ(MemBlockDeleteBytes(block, 400, 4, 4), 8);  // never beyond the size
  EXPECT_EQ(Elements(block), (std::vector<int32_t>{2, 3, 0, 1}));
}

TEST(MemBlocks, FixedStorageAndCallback) {
  int32_t storage[4] = {7, 8, 0, 0};
  TMemBlock fixed;
  // The caller's array is adopted with two of its four elements in use, so exactly two more values
  // fit.
  MemBlockSetup(fixed, 4, 2, 0, sizeof storage, storage, 0);
  EXPECT_EQ(fixed.flags, uint32_t{mbFixedStorage});
  EXPECT_EQ(Elements(fixed), (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(MemBlockAddValue(fixed, 9), 2);
  EXPECT_EQ(MemBlockAddValue(fixed, 10), 3);
  EXPECT_EQ(MemBlockAddValue(fixed, 11), -1);  // beyond the storage
  EXPECT_EQ(storage[3], 10);
  MemBlockFree(fixed);
  EXPECT_EQ(fixed.data, static_cast<void*>(storage));  // never freed
  EXPECT_EQ(fixed.count, 0);

  // Static storage lets the lambda record calls without a capture. The list outlives the test
  // body, so it is cleared first in case the test is repeated.
  static std::vector<int32_t> calls;
  calls.clear();
  auto resize = [](TMemBlock& b, int32_t capacity, uint32_t) -> void* {
    calls.push_back(capacity);
    // Capacity 0 is the request to release the storage. The callback owns allocation entirely,
    // which is why it frees the data itself.
    if (capacity == 0) {
      std::free(b.data);
      return nullptr;
    }
    return std::realloc(b.data, static_cast<size_t>(capacity));
  };
  TMemBlock viaCallback;
  MemBlockInit(viaCallback, 2, 4, gmemDefault, resize);
  for (int32_t v : {1, 2, 3}) MemBlockAddValue(viaCallback, v);
  EXPECT_EQ(Elements(viaCallback), (std::vector<int32_t>{1, 2, 3}));
  MemBlockFree(viaCallback);
  // The first two values fit in 8 bytes, the third asks for 16, and MemBlockFree ends with 0.
  EXPECT_EQ(calls, (std::vector<int32_t>{8, 16, 0}));
}

TEST(MemCompare, KindsAndOffsets) {
  struct Case {
    std::string a, b;
    int32_t maximum;
    uint32_t flags;
    int32_t kind, off1, off2;
  };
  // A maximum of -1 sets no limit, and equal or invalid results report offsets of 0. A range that
  // is a prefix of the other sorts before it, with the difference at its end. The pair '[' and '{'
  // differs by 0x20 just as letter cases do, so folding by that bit alone would wrongly call them
  // equal.
  const Case cases[] = {
      {"abc", "abd", -1, mcExact, mcBefore, 2, 2},
      {"abc", "ABC", -1, 0, mcEqual, 0, 0},
      {"abc", "ABC", -1, mcExact, mcAfter, 0, 0},
      {"ab", "abc", -1, mcExact, mcBefore, 2, 2},
      {"abc", "ab", -1, mcExact, mcAfter, 2, 2},
      {"abc", "ab", 2, mcExact, mcEqual, 0, 0},
      {"abc", "abc", 0, mcExact, mcInvalid, 0, 0},
      {"a[c", "A{C", -1, 0, mcBefore, 1, 1},
      {"\xE9", "\xC9", -1, 0, mcAfter, 0, 0},  // only ASCII letters fold
      {"ab", "abc", -1, mcExact | mcFirstLength, mcEqual, 0, 0},
      {"abz", "abc", 5, mcExact, mcAfter, 2, 2},
  };
  for (const Case& c : cases) {
    MemCompareResult r;
    MemCompare(c.a.data(), 0, static_cast<int32_t>(c.a.size()), c.b.data(), 0,
               static_cast<int32_t>(c.b.size()), c.maximum, c.flags, r);
    EXPECT_EQ(r.kind, c.kind) << c.a << " vs " << c.b;
    EXPECT_EQ(r.offset1, c.off1) << c.a << " vs " << c.b;
    EXPECT_EQ(r.offset2, c.off2) << c.a << " vs " << c.b;
  }
  // Offsets count from each buffer's start, not from the range start.
  MemCompareResult r;
  // The ranges are "abc" and "abd", given by start and exclusive end. They differ at their third
  // byte, so the offsets are 2 + 2 = 4 and 1 + 2 = 3.
  MemCompare("xxabc", 2, 5, "yabd", 1, 4, -1, mcExact, r);
  EXPECT_EQ(r.kind, mcBefore);
  EXPECT_EQ(r.offset1, 4);
  EXPECT_EQ(r.offset2, 3);
  MemCompare("abc", 0, 3, "abcd", 1, 4, -1, mcExact, r);
  EXPECT_EQ(r.kind, mcBefore);
  // Invalid arguments.
  for (auto [s1, e1] : {std::pair{-1, 3}, {0, 0}, {3, 2}}) {
    // Covers a negative start, an empty range and an end before the start.
    MemCompare("abc", s1, e1, "abc", 0, 3, -1, 0, r);
    EXPECT_EQ(r.kind, mcInvalid);
  }
  MemCompare(nullptr, 0, 3, "abc", 0, 3, -1, 0, r);
  EXPECT_EQ(r.kind, mcInvalid);
}

namespace {

// The default limit is far above the number of hits in these texts, so a search runs to its end
// unless a test lowers it.
struct Hits {
  std::vector<int32_t> offsets;
  std::vector<MemFindHit> all;
  size_t stopAfter = 1000;
};

// The integer argument carries the address of a Hits object, which must stay alive until the
// search returns. Returning false ends the search, and that happens once stopAfter hits are
// recorded.
bool Note(const MemFindHit& hit, intptr_t data) {
  auto* h = reinterpret_cast<Hits*>(data);
  h->offsets.push_back(hit.offset);
  h->all.push_back(hit);
  return h->offsets.size() < h->stopAfter;
}

// A negative textLength means the whole text. A smaller value hides the tail from the search
// without changing the string.
std::vector<int32_t> Find(const std::string& text, int32_t start, int32_t count,
                          const std::string& pattern, uint32_t flags, int32_t textLength = -1) {
  Hits h;
  MemFind(text.data(), textLength < 0 ? static_cast<int32_t>(text.size()) : textLength, start,
          count, pattern.data(), static_cast<int32_t>(pattern.size()), flags, Note,
          reinterpret_cast<intptr_t>(&h));
  return h.offsets;
}

}  // namespace

TEST(MemFind, Occurrences) {
  using V = std::vector<int32_t>;
  EXPECT_EQ(Find("abcabc", 0, -1, "bc", mfExact), (V{1, 4}));
  // Four bytes from offset 1 end at offset 4, so the match at 4..5 is only half inside and is not
  // reported.
  EXPECT_EQ(Find("abcabc", 1, 4, "bc", mfExact), (V{1}));
  EXPECT_EQ(Find("abcabc", 5, -1, "bc", mfExact | mfBackward), (V{4, 1}));
  EXPECT_EQ(Find("abcabc", 4, -1, "bc", mfExact | mfBackward),
            (V{1}));  // 4..5 ends after the start
  // Going backward, the count runs down from the start: bytes 5, 4 and 3, which excludes the match
  // at 1.
  EXPECT_EQ(Find("abcabc", 5, 3, "bc", mfExact | mfBackward), (V{4}));
  EXPECT_EQ(Find("aXbxc", 0, -1, "x", 0), (V{1, 3}));
  EXPECT_EQ(Find("aXbxc", 0, -1, "x", mfExact), (V{3}));
  // The literal is split because a hex escape takes in every hex digit after it, and 'b' would
  // become part of the number.
  EXPECT_EQ(Find("a\xC9"
                 "b\xE9",
                 0, -1, "\xE9", 0),
            (V{3}));
  EXPECT_EQ(Find("aaaa", 0, -1, "aa", mfExact | mfNonOverlapping), (V{0, 2}));
  EXPECT_EQ(Find("aaaa", 0, -1, "aa", mfExact), (V{0, 1, 2}));
  // The hit at 2 uses bytes 2 and 3, so the next one may end at byte 1 at the latest, which leaves
  // 0.
  EXPECT_EQ(Find("aaaa", 3, -1, "aa", mfExact | mfBackward | mfNonOverlapping), (V{2, 0}));
  EXPECT_EQ(Find("a.b*c", 0, -1, ".", mfExact), (V{1}));
  EXPECT_EQ(Find("abc", 0, 0, "a", mfExact), V{});
  EXPECT_EQ(Find("abc", -1, -1, "a", mfExact), V{});
  EXPECT_EQ(Find("abc", 0, -1, "", mfExact), V{});
  EXPECT_EQ(Find("abc", 3, -1, "c", mfExact | mfBackward), V{});  // start beyond the text: nothing
  EXPECT_EQ(Find("abc", 9, -1, "c", mfExact), V{});
  EXPECT_EQ(Find("abcd", 0, -1, "cd", mfExact, 3), V{});  // the text length bounds the search

  Hits h;
  h.stopAfter = 1;
  const std::string text = "x;y;z";
  MemFind(text.data(), 5, 0, -1, ";", 1, mfExact, Note, reinterpret_cast<intptr_t>(&h));
  ASSERT_EQ(h.offsets, (V{1}));  // the callback ended the search
  EXPECT_EQ(h.all[0].length, 1);
  // The search would resume after the one-byte match at 1, and the three bytes "y;z" are left from
  // there.
  EXPECT_EQ(h.all[0].next, 2);
  EXPECT_EQ(h.all[0].remaining, 3);
}

TEST(MemFind, FindAllCollectsOffsets) {
  const std::string text = "one\r\ntwo\r\n\r\nthree";
  TMemBlock offsets;
  MemBlockInit(offsets, 8, 4, gmemDefault, nullptr);
  EXPECT_EQ(
      MemFindAll(text.data(), static_cast<int32_t>(text.size()), 0, -1, "\r\n", 2, 0x21, offsets),
      3);
  EXPECT_EQ(Elements(offsets), (std::vector<int32_t>{3, 8, 10}));
  MemBlockFree(offsets);

  TMemBlock wide;
  // Offsets are stored only in blocks of suitable element size; with eight-byte elements the
  // result is 0 and nothing is added.
  MemBlockInit(wide, 8, 8, gmemDefault, nullptr);
  EXPECT_EQ(
      MemFindAll(text.data(), static_cast<int32_t>(text.size()), 0, -1, "\r\n", 2, 0x21, wide), 0);
  EXPECT_EQ(wide.count, 0);

  // Storing stops, with the count so far, when the block refuses to grow.
  uint8_t storage[2];
  TMemBlock small;
  // Two one-byte elements fit in the storage, so offsets 3 and 8 are kept and the third, 10, finds
  // no room.
  MemBlockSetup(small, 1, 0, 0, 2, storage, 0);
  EXPECT_EQ(
      MemFindAll(text.data(), static_cast<int32_t>(text.size()), 0, -1, "\r\n", 2, 0x21, small), 2);
  EXPECT_EQ(storage[1], 8);
}
