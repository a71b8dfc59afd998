// Memory blocks of the uninstaller: one allocator that knows its own blocks, byte moves,
// TMemBlock growth in steps of its granularity, MemCompare and MemFind.
#include "uninstaller/support/memblock.h"

#include "uninstaller/support/intmath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tideout {

namespace {

// The live blocks of this unit and their sizes: freeing or resizing an address that is not among
// them is refused instead of corrupting another allocator's heap.
struct BlockTable {
  // Guards `sizes`. The allocation, resize and free functions each take it themselves and it is
  // not recursive, so code that holds it must not call them.
  std::mutex lock;
  // Holds the size asked for, which is 0 for an empty block although one byte was really
  // allocated. GlobalReAllocLock reads it to learn where the old contents end.
  std::unordered_map<void*, size_t> sizes;
};

// The table is a function-local static, built on first use, so a block can be allocated while
// other units' globals are still being constructed.
BlockTable& Blocks() {
  static BlockTable table;
  return table;
}

unsigned char* Bytes(void* p) { return static_cast<unsigned char*>(p); }
const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Folds A to Z only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes from 128 up stay as
// they are.
unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

void* GlobalAllocLock(uint32_t flags, int32_t size) {
  if (size < 0) return nullptr;
  const size_t n = static_cast<size_t>(size);
  // A request for 0 bytes still allocates one, so null can only mean failure and each empty block
  // has its own address as key in the table.
  void* p = (flags & gmemZeroInit) ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1);
  if (!p) return nullptr;
  BlockTable& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  t.sizes[p] = n;
  return p;
}

void* GlobalReAllocLock(void* block, int32_t size, uint32_t flags) {
  if (!block || size < 0) return nullptr;
  BlockTable& t = Blocks();
  // The lock stays held from the lookup to the new entry. Once realloc gives up the old address,
  // another thread's malloc may return it, and that thread's entry must go in after the old one is
  // erased.
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.sizes.find(block);
  if (it == t.sizes.end()) return nullptr;
  const size_t oldSize = it->second, n = static_cast<size_t>(size);
  void* p = std::realloc(block, n ? n : 1);
  if (!p) return nullptr;
  // realloc leaves the added bytes undefined. Growing from 10 to 16 bytes clears offsets 10 to 15.
  if ((flags & gmemZeroInit) && n > oldSize) std::memset(Bytes(p) + oldSize, 0, n - oldSize);
  // Erase first, then insert: realloc may return the same address, and the opposite order would
  // then remove the entry of the live block.
  t.sizes.erase(it);
  t.sizes[p] = n;
  return p;
}

bool GlobalFreeBlock(void* block) {
  if (!block) return true;
  BlockTable& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.sizes.find(block);
  if (it == t.sizes.end()) return false;
  // With the entry gone, a second free of the same address is refused, unless the allocator has
  // handed that address out again in the meantime.
  t.sizes.erase(it);
  std::free(block);
  return true;
}

// A size of 0 does not free the block; MemFreeNil does that. The variable is written only on
// success, so a failed resize never loses the old address.
void* MemRealloc(void*& block, int32_t size, uint32_t flags) {
  if (size <= 0) return nullptr;
  void* p = block ? GlobalReAllocLock(block, size, flags) : GlobalAllocLock(flags, size);
  if (p) block = p;
  return p;
}

// When GlobalFreeBlock refuses the address, the variable keeps it.
void MemFreeNil(void*& block) {
  if (block && GlobalFreeBlock(block)) block = nullptr;
}

void MoveFwd(const void* source, void* destination, int32_t count) {
  // The sign test must come before the cast: a negative count would turn into a huge size_t.
  if (count > 0 && source && destination)
    std::memmove(destination, source, static_cast<size_t>(count));
}

void MoveAny(const void* source, void* destination, int32_t count) {
  MoveFwd(source, destination, count);
}

void MemMoveWithin(const void* sourceBase, void* destinationBase, int32_t sourceOffset,
                   int32_t count, int32_t destinationOffset) {
  // Null bases are rejected here because null plus an offset is no longer null and would pass the
  // test in MoveFwd.
  if (!sourceBase || !destinationBase || count <= 0) return;
  MoveAny(PtrOffset(sourceBase, sourceOffset), PtrOffset(destinationBase, destinationOffset),
          count);
}

void MemCopyIn(void* base, int32_t offset, int32_t count, const void* source) {
  if (!base || !source || count <= 0) return;
  MoveFwd(source, PtrOffset(base, offset), count);
}

void MemCopyOut(void* destination, int32_t count, int32_t elementSize, int32_t index,
                const void* base) {
  if (!destination || !base || count <= 0) return;
  // The index is widened before the multiplication, so on 64-bit builds the product is not limited
  // to 32 bits.
  MoveFwd(PtrOffset(base, static_cast<intptr_t>(index) * elementSize), destination, count);
}

void MemZeroRange(void* base, int32_t offset, int32_t count) {
  if (base && count > 0) std::memset(PtrOffset(base, offset), 0, static_cast<size_t>(count));
}

void MemClear(void* block, int32_t count) { MemZeroRange(block, 0, count); }

void* PtrOffset(void* address, intptr_t offset) { return Bytes(address) + offset; }

const void* PtrOffset(const void* address, intptr_t offset) { return Bytes(address) + offset; }

int32_t AlignedSize(int32_t count, int32_t bits, int32_t unit) {
  // 8 * unit is the number of bits in a unit, so the division counts units and the last factor
  // turns them into bytes. For 3 items of 12 bits and a unit of 4, 36 bits need 2 units, or 8
  // bytes.
  return IntMulDiv(count, bits, 8 * unit) * unit;
}

int32_t RoundUpMultiple(int32_t value, int32_t multiple) {
  // Widened before the negation because -INT32_MIN does not fit in 32 bits. With multiple 8, -13
  // gives 13 and then 16. A result cut to INT32_MAX need not be a multiple.
  int64_t v = value < 0 ? -int64_t{value} : value;
  if (multiple > 1) v = (v + multiple - 1) / multiple * multiple;
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// ---- TMemBlock ----

void MemBlockSetup(TMemBlock& block, int32_t elementSize, int32_t count, int32_t granularity,
                   int32_t capacity, void* storage, uint32_t flags) {
  // Overwrites every field without freeing, so a block that owns storage must go through
  // MemBlockFree before it is set up again.
  block = TMemBlock{};
  block.elementSize = elementSize;
  if ((flags & mbFixedStorage) || storage) {
    block.flags = mbFixedStorage;
    block.data = storage;
    block.capacity = capacity > 0 ? capacity : 0;
    // The elements said to be there must fit in the storage.
    if (elementSize > 0 && count > 0) {
      // For example, 10 bytes of storage with elements of 4 bytes and a count of 5 give count 2
      // and size 8.
      block.count = count <= block.capacity / elementSize ? count : block.capacity / elementSize;
      block.size = block.count * elementSize;
    }
  } else {
    block.granularity = granularity > 0 ? granularity : 0;
    block.flags = flags;
  }
}

void MemBlockInit(TMemBlock& block, int32_t n, int32_t elementSize, uint32_t flags,
                  MemResizeFunc resize) {
  // The step is kept in bytes: 16 elements of 4 bytes give 64. A product outside the 32-bit range
  // becomes 0, which MemBlockSetSize treats as a step of one byte.
  const int64_t granularity = int64_t{n} * elementSize;
  MemBlockSetup(block, elementSize, 0,
                granularity > 0 && granularity <= INT32_MAX ? static_cast<int32_t>(granularity) : 0,
                0, nullptr, flags & ~uint32_t{mbFixedStorage});
  // Set after MemBlockSetup, which resets the whole block and would clear it.
  block.resize = resize;
}

// Growing, shrinking and freeing all come through here. Size and count are written last, so each
// refusal leaves them as they were.
bool MemBlockSetSize(TMemBlock& block, int32_t size) {
  if (size < 0) size = 0;
  // The element size is tested first, which also keeps a block that was not set up from dividing
  // by zero.
  if (block.elementSize <= 0 || size % block.elementSize != 0) return false;
  // This case comes before the one for size 0, so emptying a fixed block only resets its size and
  // count and the owner's storage stays attached.
  if (block.flags & mbFixedStorage) {
    if (size > block.capacity) return false;
  } else if (size == 0) {
    if (block.resize)
      block.resize(block, 0, block.flags);
    else
      MemFreeNil(block.data);
    block.data = nullptr;
    block.capacity = 0;
  } else {
    const int64_t g = block.granularity > 1 ? block.granularity : 1;
    // With granularity 64, a size of 70 gives (70 + 63) / 64 * 64 = 128. The 64-bit sum cannot
    // overflow near INT32_MAX.
    const int64_t rounded = (int64_t{size} + g - 1) / g * g;
    if (rounded > INT32_MAX) return false;
    const int32_t capacity = static_cast<int32_t>(rounded);
    // Storage is touched only when the rounded capacity changes: with granularity 64, going from
    // 70 to 120 bytes stays at 128, while 60 reallocates to 64. Pointers into the data may be
    // invalid after such a change.
    if (capacity != block.capacity || !block.data) {
      void* p = block.resize ? block.resize(block, capacity, block.flags)
                             : MemRealloc(block.data, capacity, block.flags & 0xFFFF);
      if (!p) return false;  // no storage: the block keeps its old size and contents
      block.data = p;
      block.capacity = capacity;
    }
  }
  block.size = size;
  block.count = size / block.elementSize;
  return true;
}

bool MemBlockValidIndex(const TMemBlock& block, int32_t index) {
  return index >= 0 && index < block.count;
}

// `elementSize` only turns the index into a byte offset. MemBlockSetSize checks the new total
// against the block's own element size, so a count that breaks the multiple is refused.
int32_t MemBlockInsertBytes(TMemBlock& block, int32_t count, int32_t elementSize, int32_t index,
                            const void* source) {
  if (count <= 0) return -1;
  const int32_t oldSize = block.size;
  int64_t offset = index < 0 ? oldSize : int64_t{index} * elementSize;
  if (offset < 0 || offset > oldSize) offset = oldSize;
  if (int64_t{oldSize} + count > INT32_MAX) return -1;
  // A source inside the block would move with it when the block grows: copy it out first.
  std::vector<unsigned char> copy;
  // Addresses are compared as integers because ordering pointers to unrelated objects has no
  // defined result.
  const uintptr_t from = reinterpret_cast<uintptr_t>(source),
                  base = reinterpret_cast<uintptr_t>(block.data);
  if (source && block.data && from >= base &&
      from - base < static_cast<uintptr_t>(block.capacity)) {
    copy.assign(Bytes(source), Bytes(source) + count);
    source = copy.data();
  }
  // The data may move here, so the position is kept as an offset and block.data is read again
  // afterwards.
  if (!MemBlockSetSize(block, oldSize + count)) return -1;
  const int32_t at = static_cast<int32_t>(offset);
  // The tail moves up before the gap is cleared. Inserting 4 bytes at offset 4 of 12 moves bytes 4
  // to 11 to 8 to 15, then clears 4 to 7.
  MemMoveWithin(block.data, block.data, at, oldSize - at, at + count);
  MemZeroRange(block.data, at, count);
  if (source) MemCopyIn(block.data, at, count, source);
  return at;
}

int32_t MemBlockDeleteBytes(TMemBlock& block, int32_t count, int32_t elementSize, int32_t index) {
  const int64_t offset = int64_t{index} * elementSize;
  if (count <= 0 || index < 0 || offset >= block.size) return -1;
  const int32_t at = static_cast<int32_t>(offset);
  const int32_t n = count < block.size - at ? count : block.size - at;
  // Tested before any byte moves, so a refused deletion leaves the contents intact.
  if (block.elementSize <= 0 || (block.size - n) % block.elementSize != 0) return -1;
  // The tail must move down before the size drops, because shrinking may cut off the storage it
  // lies in.
  MemMoveWithin(block.data, block.data, at + n, block.size - at - n, at);
  if (!MemBlockSetSize(block, block.size - n)) {
    // Shrinking could not get its storage: keep the capacity, the size still drops.
    block.size -= n;
    block.count = block.size / block.elementSize;
  }
  return n;
}

int32_t MemBlockInsert(TMemBlock& block, int32_t index, const void* source) {
  // The index is settled here so that the caller gets the new element's index and not the byte
  // offset MemBlockInsertBytes returns.
  if (!MemBlockValidIndex(block, index)) index = block.count;
  if (MemBlockInsertBytes(block, block.elementSize, block.elementSize, index, source) < 0)
    return -1;
  return index;
}

int32_t MemBlockAppend(TMemBlock& block, const void* source) {
  return MemBlockInsert(block, -1, source);
}

int32_t MemBlockInsertValue(TMemBlock& block, int32_t index, int32_t value) {
  // Each case copies the value into a variable of the element's exact width, so the right bytes
  // are stored in either byte order. With element size 2, -1 is stored as 0xFFFF.
  const uint32_t v = static_cast<uint32_t>(value);
  switch (block.elementSize) {
    case 1: {
      const uint8_t b = static_cast<uint8_t>(v);
      return MemBlockInsert(block, index, &b);
    }
    case 2: {
      const uint16_t h = static_cast<uint16_t>(v);
      return MemBlockInsert(block, index, &h);
    }
    case 4: return MemBlockInsert(block, index, &v);
    default: return -1;
  }
}

int32_t MemBlockAddValue(TMemBlock& block, int32_t value) {
  return MemBlockInsertValue(block, -1, value);
}

int32_t MemBlockCheckRange(const TMemBlock& block, int32_t index, int32_t n) {
  if (n <= 0) return -1;
  // With 10 elements and n = 3 the index becomes 7 and the last one 9. With n = 12 it becomes -2
  // and the range is refused.
  if (index < 0) index = block.count - n;
  const int64_t last = int64_t{index} + n - 1;
  return MemBlockValidIndex(block, index) && last < block.count ? index : -1;
}

bool MemBlockDeleteN(TMemBlock& block, int32_t index, int32_t n) {
  index = MemBlockCheckRange(block, index, n);
  if (index < 0) return false;
  // The byte count cannot overflow: the checked range has n <= count, and count * elementSize is
  // the block's size.
  return MemBlockDeleteBytes(block, n * block.elementSize, block.elementSize, index) > 0;
}

bool MemBlockDelete(TMemBlock& block, int32_t index) { return MemBlockDeleteN(block, index, 1); }

bool MemBlockGet(const TMemBlock& block, int32_t index, void* destination) {
  if (!MemBlockValidIndex(block, index) || !destination) return false;
  MemCopyOut(destination, block.elementSize, block.elementSize, index, block.data);
  return true;
}

void MemBlockFree(TMemBlock& block) {
  MemBlockSetSize(block, 0);
  // MemBlockSetSize returns early for a block without an element size, so the count is cleared
  // here in any case.
  block.count = 0;
}

// ---- Comparison and search ----

void MemCompare(const void* buffer1, int32_t start1, int32_t end1, const void* buffer2,
                int32_t start2, int32_t end2, int32_t maximum, uint32_t flags,
                MemCompareResult& result) {
  // The result stays mcInvalid with zero offsets when a range is refused or the maximum is 0.
  result = MemCompareResult{};
  auto invalid = [](const void* b, int32_t s, int32_t e) { return !b || s < 0 || e <= 0 || e < s; };
  if (invalid(buffer1, start1, end1) || invalid(buffer2, start2, end2)) return;
  const int32_t len1 = end1 - start1, len2 = end2 - start2;
  // `kind` is the verdict if the common part turns out equal: the shorter range sorts first.
  int32_t kind = mcEqual, length = len1;
  if (!(flags & mcFirstLength)) {
    if (len1 < len2)
      kind = mcBefore;
    else if (len1 > len2)
      kind = mcAfter, length = len2;
  }
  if (maximum == 0) return;
  // Comparing "abc" with "abcd" gives mcBefore, but a maximum of 3 gives mcEqual. A maximum of 4
  // exceeds the common length and changes nothing, and a negative one sets no limit.
  if (maximum > 0 && maximum <= length) length = maximum, kind = mcEqual;
  const unsigned char* a = Bytes(buffer1) + start1;
  const unsigned char* b = Bytes(buffer2) + start2;
  const bool exact = flags & mcExact;
  for (int32_t i = 0; i < length; ++i) {
    // Folding also affects the order: '_' (95) sorts before 'A', which counts as 97, but after it
    // in an exact compare.
    const unsigned char x = exact ? a[i] : FoldAscii(a[i]);
    const unsigned char y = exact ? b[i] : FoldAscii(b[i]);
    if (x != y) {
      result = {x < y ? mcBefore : mcAfter, start1 + i, start2 + i};
      return;
    }
  }
  result.kind = kind;
  // The offsets point at the end of the common part when only the lengths differ; for equal ranges
  // they stay 0.
  if (kind != mcEqual) result.offset1 = start1 + length, result.offset2 = start2 + length;
}

void MemFind(const void* text, int32_t textLength, int32_t start, int32_t count,
             const void* pattern, int32_t patternLength, uint32_t flags, MemFindFunc callback,
             intptr_t data) {
  if (!callback || !pattern || !text || start < 0 || textLength <= 0 || count == 0 ||
      patternLength <= 0)
    return;
  if (start >= textLength) return;  // the range would lie past the text
  const unsigned char* t = Bytes(text);
  const unsigned char* p = Bytes(pattern);
  const bool exact = flags & mfExact, backward = flags & mfBackward,
             skip = flags & mfNonOverlapping;
  // The range [low, high]; an occurrence must lie wholly inside it.
  int64_t low, high;
  // Backward, `start` is the highest position and the count runs down from it: start 9 and count 4
  // cover 6 to 9. Forward, start 2 and count 5 cover 2 to 6.
  if (backward) {
    high = start;
    low = count > 0 ? high - count + 1 : 0;
    if (low < 0) low = 0;
  } else {
    low = start;
    high = count > 0 ? low + count - 1 : textLength - 1;
    if (high > textLength - 1) high = textLength - 1;
  }
  const unsigned char first = exact ? p[0] : FoldAscii(p[0]);
  // Needs q <= lastStart, which keeps q + patternLength - 1 within `high` and so inside the text.
  // The first byte is folded once beforehand, and a mismatch there ends the test early.
  auto matchesAt = [&](int64_t q) {
    if (!exact && FoldAscii(t[q]) != first) return false;
    if (exact && t[q] != first) return false;
    for (int32_t j = 1; j < patternLength; ++j)
      if (exact ? t[q + j] != p[j] : FoldAscii(t[q + j]) != FoldAscii(p[j])) return false;
    return true;
  };
  const int64_t lastStart = high - patternLength + 1;  // the highest start that still fits
  if (lastStart < low) return;
  if (!backward) {
    for (int64_t q = low; q <= lastStart;) {
      if (!matchesAt(q)) {
        ++q;
        continue;
      }
      const int64_t next = q + patternLength;
      const MemFindHit hit{static_cast<int32_t>(high - next + 1 > 0 ? high - next + 1 : 0),
                           static_cast<int32_t>(next), patternLength, static_cast<int32_t>(q)};
      if (!callback(hit, data)) return;
      // Searching "aaaa" for "aa" reports offsets 0, 1 and 2, or only 0 and 2 with
      // mfNonOverlapping.
      q = skip ? next : q + 1;
    }
  } else {
    for (int64_t q = lastStart; q >= low;) {
      if (!matchesAt(q)) {
        --q;
        continue;
      }
      // For an occurrence at offset 0, `next` is -1 and the remaining count is 0.
      const int64_t next = q - 1;
      const MemFindHit hit{static_cast<int32_t>(next - low + 1 > 0 ? next - low + 1 : 0),
                           static_cast<int32_t>(next), patternLength, static_cast<int32_t>(q)};
      if (!callback(hit, data)) return;
      // Stepping back a whole pattern length makes the next candidate end just before this
      // occurrence.
      q = skip ? q - patternLength : q - 1;
    }
  }
}

namespace {

// State that MemFindAll passes to Collect through the callback's integer argument; the block
// belongs to the caller.
struct Collector {
  TMemBlock* block;
  int32_t found;
};

bool Collect(const MemFindHit& hit, intptr_t data) {
  auto* c = reinterpret_cast<Collector*>(data);
  // A failed append ends the search, so `found` counts only stored offsets. The offset is cut to
  // the element size; 4-byte elements hold every possible one.
  if (MemBlockAddValue(*c->block, hit.offset) < 0) return false;
  ++c->found;
  return true;
}

}  // namespace

int32_t MemFindAll(const void* text, int32_t textLength, int32_t start, int32_t count,
                   const void* pattern, int32_t patternLength, uint32_t flags, TMemBlock& block) {
  // Checked up front because these are the only element sizes MemBlockInsertValue accepts.
  if (block.elementSize != 1 && block.elementSize != 2 && block.elementSize != 4) return 0;
  // A local is enough, since MemFind makes all its callbacks before it returns. Elements already
  // in the block stay and are not counted.
  Collector c{&block, 0};
  MemFind(text, textLength, start, count, pattern, patternLength, flags, Collect,
          reinterpret_cast<intptr_t>(&c));
  return c.found;
}

}  // namespace tideout
