// Memory blocks of the uninstaller: owned heap blocks, byte moves, growable element arrays
// (TMemBlock), byte-range comparison and a substring search that reports every occurrence.
#pragma once
#include <cstdint>

namespace tideout {

// Allocation flags (a 16-bit word, as the Windows global memory functions take it).
enum : uint32_t {
  gmemMoveable = 0x2,
  gmemDefault = 0x8,    // adds the default flags (moveable)
  gmemZeroInit = 0x40,  // new bytes, at allocation and on growth, are zero
};

// Blocks come from one allocator of this unit; their address is all the owner keeps and it stays
// fixed between resizes.
// Allocates a block of size bytes (size >= 0); null on failure.
void* GlobalAllocLock(uint32_t flags, int32_t size);
// Resizes a block of this unit; its new address, or null (the block unchanged) on failure or
// when the address is not a block of this unit.
void* GlobalReAllocLock(void* block, int32_t size, uint32_t flags);
// Frees a block of this unit; null does nothing. An address this unit did not allocate is
// refused (false) and left alone.
bool GlobalFreeBlock(void* block);
// size <= 0: nothing. Allocates (null variable) or resizes; the variable receives the new address.
// On failure the variable keeps its block and the result is null.
void* MemRealloc(void*& block, int32_t size, uint32_t flags);
// Frees a non-null block and sets the variable to null.
void MemFreeNil(void*& block);

// Byte moves; nothing for a count <= 0. Both are safe for overlapping ranges.
void MoveFwd(const void* source, void* destination, int32_t count);
void MoveAny(const void* source, void* destination, int32_t count);
// MoveAny from source base + source offset to destination base + destination offset.
void MemMoveWithin(const void* sourceBase, void* destinationBase, int32_t sourceOffset,
                   int32_t count, int32_t destinationOffset);
// count bytes from source to base + offset.
void MemCopyIn(void* base, int32_t offset, int32_t count, const void* source);
// count bytes from base + index * element size to destination.
void MemCopyOut(void* destination, int32_t count, int32_t elementSize, int32_t index,
                const void* base);
void MemZeroRange(void* base, int32_t offset, int32_t count);
void MemClear(void* block, int32_t count);
void* PtrOffset(void* address, intptr_t offset);
const void* PtrOffset(const void* address, intptr_t offset);

// Bytes for count items of the given bits, rounded up to whole units.
int32_t AlignedSize(int32_t count, int32_t bits, int32_t unit);
// |value| rounded up to a multiple of multiple when multiple > 1, else |value| (saturated to the
// 32-bit range).
int32_t RoundUpMultiple(int32_t value, int32_t multiple);

struct TMemBlock;
// Optional storage routine of a block: returns storage of capacity bytes holding the old contents
// (like realloc), or frees it for capacity 0 and returns null. Returns null on failure, the old
// storage untouched.
using MemResizeFunc = void* (*)(TMemBlock& block, int32_t capacity, uint32_t flags);

// Flag of a block whose storage the owner supplies: never reallocated nor freed.
enum : uint32_t { mbFixedStorage = 0x1 };

// A growable array of fixed-size elements. Invariants: count = size / elementSize; size is a
// multiple of elementSize; size <= capacity; capacity is size rounded up to a multiple of the
// granularity (0 when size is 0), except for fixed storage.
struct TMemBlock {
  void* data = nullptr;  // the elements; null while empty
  int32_t size = 0;      // bytes in use
  int32_t capacity = 0;  // bytes allocated
  int32_t granularity = 0;
  int32_t count = 0;
  int32_t elementSize = 0;
  uint32_t flags = 0;  // mbFixedStorage, or the allocation flags of the storage
  MemResizeFunc resize = nullptr;
};

// Clears the block and sets the element size. Fixed storage (flags bit 0 or a storage address):
// capacity bytes that already hold count elements. Otherwise an empty block.
void MemBlockSetup(TMemBlock& block, int32_t elementSize, int32_t count, int32_t granularity,
                   int32_t capacity, void* storage, uint32_t flags);
// An empty block that grows in steps of n elements.
void MemBlockInit(TMemBlock& block, int32_t n, int32_t elementSize, uint32_t flags,
                  MemResizeFunc resize);
// Sets the size in bytes (negative counts as 0); refused (false, no change) when it is not a
// multiple of the element size, exceeds fixed storage or the storage cannot be had.
bool MemBlockSetSize(TMemBlock& block, int32_t size);
bool MemBlockValidIndex(const TMemBlock& block, int32_t index);
// Opens a zeroed gap of count bytes at element index (negative or beyond the end: at the end) and
// copies count bytes from source into it when source is not null (source may lie in the block).
// Returns the gap's byte offset, or -1.
int32_t MemBlockInsertBytes(TMemBlock& block, int32_t count, int32_t elementSize, int32_t index,
                            const void* source);
// Removes up to count bytes from element index on; returns the bytes removed, or -1.
int32_t MemBlockDeleteBytes(TMemBlock& block, int32_t count, int32_t elementSize, int32_t index);
// Inserts one element from source before index (an invalid index: at the end); the index used, or
// -1.
int32_t MemBlockInsert(TMemBlock& block, int32_t index, const void* source);
int32_t MemBlockAppend(TMemBlock& block, const void* source);
// Inserts the low 1, 2 or 4 bytes of value as an element (element sizes 1, 2, 4 only; else -1).
int32_t MemBlockInsertValue(TMemBlock& block, int32_t index, int32_t value);
int32_t MemBlockAddValue(TMemBlock& block, int32_t value);
// For n > 0 (a negative index means the last n): index when index and index + n - 1 are valid, else
// -1.
int32_t MemBlockCheckRange(const TMemBlock& block, int32_t index, int32_t n);
bool MemBlockDeleteN(TMemBlock& block, int32_t index, int32_t n);
// Deletes one element; -1 deletes the last.
bool MemBlockDelete(TMemBlock& block, int32_t index);
bool MemBlockGet(const TMemBlock& block, int32_t index, void* destination);
// Frees the storage; the block stays set up for reuse.
void MemBlockFree(TMemBlock& block);

// MemCompare flags and result kinds.
enum : uint32_t {
  mcExact = 0x1,        // compare bytes exactly (else ASCII letters fold to lower case)
  mcFirstLength = 0x2,  // compare the first range's length; the second holds at least as many bytes
};
enum : int32_t { mcInvalid = 0, mcEqual = 1, mcBefore = 2, mcAfter = 3 };

struct MemCompareResult {
  int32_t kind = mcInvalid;
  int32_t offset1 = 0;  // first difference (or end of the common part) in buffer 1, from its start
  int32_t offset2 = 0;  // the same in buffer 2
};

// Compares buffer 1 [start1, end1) with buffer 2 [start2, end2); maximum 0 compares nothing, a
// positive maximum up to the compare length makes it a prefix compare.
void MemCompare(const void* buffer1, int32_t start1, int32_t end1, const void* buffer2,
                int32_t start2, int32_t end2, int32_t maximum, uint32_t flags,
                MemCompareResult& result);

// MemFind flags.
enum : uint32_t {
  mfExact = 0x1,           // compare bytes exactly (else ASCII letters match either case)
  mfBackward = 0x2,        // scan from start down to 0
  mfNonOverlapping = 0x20  // continue after each occurrence, not at the next position
};

// An occurrence reported by MemFind.
struct MemFindHit {
  int32_t remaining = 0;  // positions of the range still to scan after this occurrence
  int32_t next = 0;       // just after the occurrence (forward), just before it (backward)
  int32_t length = 0;     // the pattern length
  int32_t offset = 0;     // the occurrence's offset from the text start
};
// Returns true to go on searching.
using MemFindFunc = bool (*)(const MemFindHit& hit, intptr_t data);

// Reports every occurrence of the pattern lying wholly in the range (start, count; a negative count
// runs to the end of the scan, 0 finds nothing) in scan order, until the callback returns false.
void MemFind(const void* text, int32_t textLength, int32_t start, int32_t count,
             const void* pattern, int32_t patternLength, uint32_t flags, MemFindFunc callback,
             intptr_t data);
// Appends the offset of every occurrence to the block (element size 1, 2 or 4; else nothing);
// returns the number of occurrences stored.
int32_t MemFindAll(const void* text, int32_t textLength, int32_t start, int32_t count,
                   const void* pattern, int32_t patternLength, uint32_t flags, TMemBlock& block);

}  // namespace tideout
