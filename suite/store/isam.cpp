// Keyed-record engine: the ISAM key table, loading, lookups, writes and deletes (see isam.h).
#include "suite/store/isam.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "suite/runtime/errors.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

using Key = std::array<char, 12>;
using Record = std::array<char, 80>;

Key toKey(std::string_view s) {
  Key k;
  k.fill(' ');
  std::memcpy(k.data(), s.data(), std::min<std::size_t>(s.size(), 12));
  return k;
}

const Key kDeleted = toKey(ISAM_DELETED);
const Key
    kLowest{};  // below every key: the order key of deleted entries with no live key before them

// One place of the ISAM key table.
//
// Each record in the index is an entry. The entries of a load are stored in key order and the
// entries of later inserts after them, so that a walk in key order reads memory in order; the
// index lists entries by position.
struct Place {
  int unit = 0;
  int count = 0;     // index positions in use
  int physical = 0;  // records in the file, deleted ones included
  int cursor = 0;    // index position of the record last found
  std::vector<Record>
      recs;  // entry e: columns 1-80 of its record as in the file (the marker once deleted)
  std::vector<Key>
      order;  // entry e: its order key (the key when live, else the live key before it)
  std::vector<int> slots;  // entry e: its physical record number
  std::vector<int> index;  // position p-1: the entry at index position p

  int entryAt(int pos) const { return index[static_cast<std::size_t>(pos - 1)]; }
  const char* keyAt(int pos) const { return recs[static_cast<std::size_t>(entryAt(pos))].data(); }
  const Record& recAt(int pos) const { return recs[static_cast<std::size_t>(entryAt(pos))]; }
  const Key& orderAt(int pos) const { return order[static_cast<std::size_t>(entryAt(pos))]; }
  int slotAt(int pos) const { return slots[static_cast<std::size_t>(entryAt(pos))]; }
  bool deadAt(int pos) const { return std::memcmp(keyAt(pos), kDeleted.data(), 12) == 0; }

  // Order key for an entry at pos that is (or becomes) deleted: the live key before it.
  const Key& orderBefore(int pos) const { return pos > 1 ? orderAt(pos - 1) : kLowest; }

  // Gives the deleted entries that follow pos the order key o.
  void reorderDeadAfter(int pos, const Key& o) {
    for (int r = pos + 1; r <= count && deadAt(r); ++r)
      order[static_cast<std::size_t>(entryAt(r))] = o;
  }

  // First position whose order key, cut to n bytes, is not below the given bytes.
  int lowerBound(const char* k, std::size_t n) const {
    int lo = 1, hi = count + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (std::memcmp(orderAt(mid).data(), k, n) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // First live position whose key begins with the n given bytes, or 0.
  int find(const char* k, std::size_t n) const {
    int pos = lowerBound(k, n);
    while (pos <= count && deadAt(pos)) ++pos;
    return pos <= count && std::memcmp(keyAt(pos), k, n) == 0 ? pos : 0;
  }

  // Where a new key goes: right after the last live key not above it.
  int insertPosition(const Key& k) const {
    int lo = 1, hi = count + 1;  // first position whose order key is above k
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (std::memcmp(orderAt(mid).data(), k.data(), 12) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    while (lo > 1 && deadAt(lo - 1)) --lo;
    return lo;
  }
};

// The ISAM key table.
std::array<Place, ISAM_PLACES>& isamTable() {
  static std::array<Place, ISAM_PLACES> table;
  return table;
}

Place* placeOf(int unit) {
  if (unit == 0) return nullptr;
  for (Place& p : isamTable())
    if (p.unit == unit) return &p;
  return nullptr;
}

std::string describe(int unit) {
  const std::string name = unitName(unit);
  return "channel " + std::to_string(unit) + (name.empty() ? std::string() : " (" + name + ")");
}

// Writes an entry's record to the file and to the in-memory copy: both always hold the same bytes.
void writeEntry(Place& p, int entry, const Key& key, std::string_view text) {
  std::array<char, ISAM_RECLEN> rec;
  std::memcpy(rec.data(), key.data(), 12);
  const std::size_t n = std::min<std::size_t>(text.size(), 68);
  std::memcpy(rec.data() + 12, text.data(), n);
  std::memset(rec.data() + 12 + n, ' ', 68 - n);
  rec[80] = '\r';
  rec[81] = '\n';
  std::memcpy(p.recs[static_cast<std::size_t>(entry)].data(), rec.data(), 80);
  if (const int r = writeRecord(p.unit, p.slots[static_cast<std::size_t>(entry)],
                                std::string_view(rec.data(), rec.size())))
    IOERR(r, p.unit);
}

// A file that cannot be loaded as it is: the run stops before anything is written.
[[noreturn]] void damaged(int unit, const std::string& what) {
  const std::string name = unitName(unit);
  writeLine(TERMOUT, " *** ERROR *** The file " + (name.empty() ? describe(unit) : name) +
                         " is damaged: " + what);
  writeLine(TERMOUT, " *** Nothing was changed.");
  stop(StopKind::Failure, "Halt in STARTISAM");
}

// A key as two integers that compare as the key's bytes do (unsigned, first byte highest), with
// its record number.
struct SortKey {
  std::uint64_t high;  // bytes 1-8
  std::uint64_t rest;  // bytes 9-12, then the record number
  int slot() const { return static_cast<int>(rest & 0xFFFFFFFFU); }
  std::uint32_t low() const { return static_cast<std::uint32_t>(rest >> 32); }
  bool sameKey(const SortKey& o) const { return high == o.high && low() == o.low(); }
  bool deleted() const { return high == 0x7E7E7E7E7E7E7E7EULL && low() == 0x7E7E7E7EU; }
};

SortKey sortKey(const char* key, int slot) {
  std::uint64_t high;
  std::uint32_t low;
  std::memcpy(&high, key, 8);
  std::memcpy(&low, key + 8, 4);
  if constexpr (std::endian::native == std::endian::little) {
    high = __builtin_bswap64(high);
    low = __builtin_bswap32(low);
  }
  if (high == 0x2020202020202020ULL && low == 0x20202020U) {  // a blank key counts as deleted
    high = 0x7E7E7E7E7E7E7E7EULL;
    low = 0x7E7E7E7EU;
  }
  return {high, static_cast<std::uint64_t>(low) << 32 | static_cast<std::uint32_t>(slot)};
}

// Sorts by key, equal keys by record number: a least-significant-byte-first radix sort, which keeps
// the order of equal keys (the record order the keys come in), skipping bytes that all keys share.
void radixSort(std::vector<SortKey>& keys) {
  std::vector<SortKey> other(keys.size());
  const auto byteOf = [](const SortKey& k, int d) {  // key byte d, 0 the first
    return d < 8 ? static_cast<unsigned>(k.high >> (56 - 8 * d)) & 0xFFU
                 : static_cast<unsigned>(k.rest >> (120 - 8 * d)) & 0xFFU;
  };
  for (int d = 11; d >= 0; --d) {
    std::array<std::size_t, 257> start{};
    for (const SortKey& k : keys) ++start[byteOf(k, d) + 1];
    if (std::find(start.begin() + 1, start.end(), keys.size()) != start.end())
      continue;  // one value
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const SortKey& k : keys) other[start[byteOf(k, d)]++] = k;
    keys.swap(other);
  }
}

// The load's index over records 1..n (laid end to end, ISAM_RECLEN bytes each): their record
// numbers in key order, equal keys in record order; keys receives the sort keys in that order.
// This is exactly the order SRTCHR's Shell sort gives wherever the order can be seen: live keys
// all differ (the load refuses a file holding one twice), so they have one ascending order, and
// deleted entries are all alike, so their order among themselves changes nothing.
std::vector<int> loadOrder(const char* records, int n, std::vector<SortKey>& keys) {
  keys.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    keys[static_cast<std::size_t>(i)] =
        sortKey(records + static_cast<std::size_t>(i) * ISAM_RECLEN, i + 1);
  radixSort(keys);
  std::vector<int> index(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    index[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)].slot();
  return index;
}

// The first of two live entries with one key among the sorted keys of a load, or nullptr. Live
// keys sort together, so a key held twice stands twice in a row; deleted ones sort last.
const SortKey* keyHeldTwice(const std::vector<SortKey>& keys) {
  auto count = keys.size();
  while (count > 0 && keys[count - 1].deleted()) --count;
  for (std::size_t pos = 1; pos < count; ++pos)
    if (!keys[pos - 1].deleted() && keys[pos - 1].sameKey(keys[pos])) return &keys[pos - 1];
  return nullptr;
}

}  // namespace

bool soundRecords(std::string_view bytes) {
  if (bytes.size() % ISAM_RECLEN != 0 || bytes.size() / ISAM_RECLEN > ISAM_MAXREC) return false;
  const int n = static_cast<int>(bytes.size() / ISAM_RECLEN);
  for (int r = 0; r < n; ++r)
    if (!wholeRecord(bytes.data() + static_cast<std::size_t>(r) * ISAM_RECLEN)) return false;
  std::vector<SortKey> keys;
  loadOrder(bytes.data(), n, keys);
  return keyHeldTwice(keys) == nullptr;
}

void SRTCHR(std::span<const char> keys, std::span<int> index, int n, int keylen) {
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) index[static_cast<std::size_t>(i)] = i + 1;
  const auto key = [&](int pos) {  // key of the entry at 1-based index position pos
    return keys.data() + static_cast<std::size_t>(index[static_cast<std::size_t>(pos - 1)] - 1) *
                             static_cast<std::size_t>(keylen);
  };
  int gap = n;
  int divisor = 8;
  for (;;) {
    if (gap == 15) divisor = 4;
    if (gap == 1) return;
    gap = (gap / divisor) * 2 + 1;
    for (int j = 1; j <= n - gap; ++j) {
      for (int i = j; i > 0; i -= gap) {
        if (std::memcmp(key(i), key(i + gap), static_cast<std::size_t>(keylen)) <= 0) break;
        std::swap(index[static_cast<std::size_t>(i - 1)],
                  index[static_cast<std::size_t>(i + gap - 1)]);
      }
    }
  }
}

void STARTISAM(int unit) {
  Place* p = nullptr;
  for (Place& q : isamTable())
    if (q.unit == 0) {
      p = &q;
      break;
    }
  if (!p) {
    writeLine(TERMOUT, " *** ERROR *** No more ISAM style files can be opened");
    stop(StopKind::Failure, "Halt in STARTISAM");
  }
  // Load the records 1, 2, ... up to the first one that cannot be read whole (one more than the
  // table holds at most, to tell a file that is too long). A channel that is no direct-access file
  // holds none; a size that cannot be read is a failed look, never a file of fewer records.
  long records = 0;
  if (const int err = recordCount(unit, records); err != 0 && err != EINVAL) IOERR(err, unit);
  const long whole = std::min<long>(records, ISAM_MAXREC + 1);
  const std::size_t bytes = static_cast<std::size_t>(whole) * ISAM_RECLEN;
  const std::unique_ptr<char[]> raw(new char[bytes]);  // filled by the read, not cleared first
  long got = 0;
  if (whole > 0)
    if (const int err = readRecords(unit, 1, std::span<char>(raw.get(), bytes), got);
        err != 0 && err != EINVAL)
      IOERR(err, unit);
  for (long r = 0; r < std::min<long>(got, ISAM_MAXREC); ++r)
    if (!wholeRecord(raw.get() + r * ISAM_RECLEN))
      damaged(unit, "record " + std::to_string(r + 1) + " does not end in CR LF");
  if (got > ISAM_MAXREC) {
    writeLine(TERMOUT, " *** ERROR *** The keyed file on " + describe(unit) + " holds more than " +
                           std::to_string(ISAM_MAXREC) + " records");
    stop(StopKind::Failure, "Halt in STARTISAM");
  }
  // Bytes after the last whole record: a record cut short or something appended.
  if (std::array<char, 1> byte{}; readRecord(unit, got + 1, byte) == 0)
    damaged(unit, "record " + std::to_string(got + 1) + " is not 82 bytes long");
  const int n = static_cast<int>(got);
  std::vector<SortKey> keys;
  const std::vector<int> sorted = loadOrder(raw.get(), n, keys);
  int count = n;
  while (count > 0 && keys[static_cast<std::size_t>(count - 1)].deleted()) --count;
  if (const SortKey* k = keyHeldTwice(keys))
    damaged(unit,
            "the key \"" +
                std::string(raw.get() + static_cast<std::size_t>(k->slot() - 1) * ISAM_RECLEN, 12) +
                "\" occurs twice");
  p->unit = unit;
  p->physical = n;
  p->count = count;
  // The entries in key order; deleted records after the last live one leave the index.
  for (auto* v : {&p->slots, &p->index}) {
    v->clear();
    v->reserve(ISAM_MAXREC);
  }
  p->recs.clear();
  p->recs.reserve(ISAM_MAXREC);
  p->order.clear();
  p->order.reserve(ISAM_MAXREC);
  Key before = kLowest;
  for (int pos = 1; pos <= count; ++pos) {
    const int slot = sorted[static_cast<std::size_t>(pos - 1)];
    Record rec;
    std::memcpy(rec.data(), raw.get() + static_cast<std::size_t>(slot - 1) * ISAM_RECLEN, 80);
    if (keys[static_cast<std::size_t>(pos - 1)].deleted())
      std::memcpy(rec.data(), kDeleted.data(), 12);  // blank keys too
    else
      std::memcpy(before.data(), rec.data(), 12);
    p->recs.push_back(rec);
    p->order.push_back(before);
    p->slots.push_back(slot);
    p->index.push_back(pos - 1);
  }
  p->cursor = 0;
}

bool ISMOPN(int unit) { return placeOf(unit) != nullptr; }

int ISMRD(int unit, std::string& key, std::string& text) {
  text.assign(68, ' ');
  Place* p = placeOf(unit);
  if (!p) return 1;
  const std::size_t k = std::min<std::size_t>(key.size(), 12);
  if (k == 12 && rtrim(key).empty()) {
    if (p->cursor < p->count) {
      ++p->cursor;
      while (p->deadAt(p->cursor) && p->cursor < p->count) ++p->cursor;
      if (!p->deadAt(p->cursor)) {
        const Record& rec = p->recAt(p->cursor);
        key.assign(rec.data(), 12);
        text.assign(rec.data() + 12, 68);
        return 0;
      }
    }
    return 1;
  }
  const int pos = p->find(key.data(), k);
  if (pos == 0) {
    p->cursor = p->count;
    return 1;
  }
  p->cursor = pos;
  const Record& rec = p->recAt(pos);
  text.assign(rec.data() + k, 68);
  return 0;
}

void isamRewind(int unit) {
  if (Place* p = placeOf(unit)) p->cursor = 0;
}

void ISMWRT(int unit, std::string_view key, std::string_view text) {
  Place* p = placeOf(unit);
  if (!p) return;
  const Key k = toKey(key);
  int entry = 0;
  if (const int pos = p->find(k.data(), 12)) {
    entry = p->entryAt(pos);
  } else {
    if (p->physical >= ISAM_MAXREC) {
      writeLine(TERMOUT, " *** ERROR *** The keyed file on " + describe(unit) + " is full (" +
                             std::to_string(ISAM_MAXREC) + " records)");
      stop(StopKind::Failure, "Halt in ISMWRT");
    }
    entry = static_cast<int>(p->recs.size());
    p->slots.push_back(++p->physical);
    p->recs.emplace_back();
    std::memcpy(p->recs.back().data(), k.data(), 12);
    p->order.push_back(k);
    const int q = p->insertPosition(k);
    p->index.insert(p->index.begin() + (q - 1), entry);
    ++p->count;
    p->reorderDeadAfter(q, k);
    if (q <= p->cursor) ++p->cursor;
  }
  writeEntry(*p, entry, k, text);
}

void ISMDEL(int unit, std::string_view key) {
  Place* p = placeOf(unit);
  if (!p) return;
  const Key k = toKey(key);
  const int pos = p->find(k.data(), 12);
  if (pos == 0) return;
  const int entry = p->entryAt(pos);
  const Key o = p->orderBefore(pos);
  writeEntry(*p, entry, kDeleted, "");
  p->order[static_cast<std::size_t>(entry)] = o;
  p->reorderDeadAfter(pos, o);
}

bool isamRelease(int unit) {
  Place* p = placeOf(unit);
  if (!p) return false;
  *p = Place{};
  return true;
}

void isamReleaseAll() {
  for (Place& p : isamTable()) p = Place{};
}

IsamCounts isamCounts(int unit) {
  const Place* p = placeOf(unit);
  return p ? IsamCounts{p->count, p->physical, p->cursor} : IsamCounts{};
}

}  // namespace tarq
