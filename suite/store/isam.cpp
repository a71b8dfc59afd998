// Keyed-record engine: the ISAM key table, loading, lookups, writes and deletes (see isam.h).
#include "isam.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "expfile.h"
#include "runtime.h"
#include "text.h"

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
const Key kLowest{};  // below every key: the order key of deleted entries with no live key before them

// One place of the ISAM key table.
struct Place {
  int unit = 0;
  int count = 0;     // index positions in use
  int physical = 0;  // records in the file, deleted ones included
  int cursor = 0;    // index position of the record last found
  std::vector<Key> keys;   // slot k-1: key of physical record k
  std::vector<Record> recs;  // slot k-1: columns 1-80 of physical record k, as in the file
  std::vector<Key> order;  // slot k-1: its order key (the key when live, else the live key before it)
  std::vector<int> index;  // position p-1: key slot (1-based) at index position p

  int slotAt(int pos) const { return index[static_cast<std::size_t>(pos - 1)]; }
  const Key& keyAt(int pos) const { return keys[static_cast<std::size_t>(slotAt(pos) - 1)]; }
  const Key& orderAt(int pos) const { return order[static_cast<std::size_t>(slotAt(pos) - 1)]; }
  bool deadAt(int pos) const { return keyAt(pos) == kDeleted; }

  // Order key for an entry at pos that is (or becomes) deleted: the live key before it.
  const Key& orderBefore(int pos) const { return pos > 1 ? orderAt(pos - 1) : kLowest; }

  // Gives the deleted entries that follow pos the order key o.
  void reorderDeadAfter(int pos, const Key& o) {
    for (int r = pos + 1; r <= count && deadAt(r); ++r) order[static_cast<std::size_t>(slotAt(r) - 1)] = o;
  }

  // First position whose order key, cut to n bytes, is not below the given bytes.
  int lowerBound(const char* k, std::size_t n) const {
    int lo = 1, hi = count + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (std::memcmp(orderAt(mid).data(), k, n) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // First live position whose key begins with the n given bytes, or 0.
  int find(const char* k, std::size_t n) const {
    int pos = lowerBound(k, n);
    while (pos <= count && deadAt(pos)) ++pos;
    return pos <= count && std::memcmp(keyAt(pos).data(), k, n) == 0 ? pos : 0;
  }

  // Where a new key goes: right after the last live key not above it.
  int insertPosition(const Key& k) const {
    int lo = 1, hi = count + 1;  // first position whose order key is above k
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (std::memcmp(orderAt(mid).data(), k.data(), 12) <= 0) lo = mid + 1;
      else hi = mid;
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

// Writes a record to the file and to the in-memory copy: both always hold the same bytes.
void writeSlot(Place& p, int slot, const Key& key, std::string_view text) {
  std::string rec(key.data(), key.size());
  rec.append(pad(text, 68));
  std::memcpy(p.recs[static_cast<std::size_t>(slot - 1)].data(), rec.data(), 80);
  rec.append("\r\n");
  if (const int r = writeRecord(p.unit, slot, rec)) IOERR(r, p.unit);
}

// A file that cannot be loaded as it is: the run stops before anything is written.
[[noreturn]] void damaged(int unit, const std::string& what) {
  const std::string name = unitName(unit);
  writeLine(TERMOUT, " *** ERROR *** The file " + (name.empty() ? describe(unit) : name) + " is damaged: " + what);
  writeLine(TERMOUT, " *** Nothing was changed.");
  stop(StopKind::Failure, "Halt in STARTISAM");
}

}  // namespace

void SRTCHR(std::span<const char> keys, std::span<int> index, int n, int keylen) {
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) index[static_cast<std::size_t>(i)] = i + 1;
  const auto key = [&](int pos) {  // key of the entry at 1-based index position pos
    return keys.data() + static_cast<std::size_t>(index[static_cast<std::size_t>(pos - 1)] - 1) * static_cast<std::size_t>(keylen);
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
        std::swap(index[static_cast<std::size_t>(i - 1)], index[static_cast<std::size_t>(i + gap - 1)]);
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
  // Load the keys of records 1, 2, ... up to the first one that cannot be read whole.
  std::vector<Key> keys;
  std::vector<Record> recs;
  std::vector<char> buf(static_cast<std::size_t>(ISAM_RECLEN) * 1024);
  for (;;) {
    long got = 0;
    const int err = readRecords(unit, static_cast<long>(keys.size()) + 1, buf, got);
    if (err != 0 && err != EINVAL) IOERR(err, unit);
    if (static_cast<long>(keys.size()) + got > ISAM_MAXREC) {
      writeLine(TERMOUT, " *** ERROR *** The keyed file on " + describe(unit) + " holds more than " +
                             std::to_string(ISAM_MAXREC) + " records");
      stop(StopKind::Failure, "Halt in STARTISAM");
    }
    for (long r = 0; r < got; ++r) {
      if (!wholeRecord(buf.data() + r * ISAM_RECLEN))
        damaged(unit, "record " + std::to_string(keys.size() + 1) + " does not end in CR LF");
      Key k;
      std::memcpy(k.data(), buf.data() + r * ISAM_RECLEN, 12);
      keys.push_back(k == toKey("") ? kDeleted : k);
      recs.emplace_back();
      std::memcpy(recs.back().data(), buf.data() + r * ISAM_RECLEN, 80);
    }
    if (err != 0 || got < 1024) break;
  }
  // Bytes after the last whole record: a record cut short or something appended.
  if (std::array<char, 1> byte{}; readRecord(unit, static_cast<long>(keys.size()) + 1, byte) == 0)
    damaged(unit, "record " + std::to_string(keys.size() + 1) + " is not 82 bytes long");
  p->unit = unit;
  p->physical = static_cast<int>(keys.size());
  p->count = p->physical;
  p->keys = std::move(keys);
  p->keys.reserve(ISAM_MAXREC);
  p->recs = std::move(recs);
  p->recs.reserve(ISAM_MAXREC);
  p->index.assign(static_cast<std::size_t>(p->count), 0);
  p->index.reserve(ISAM_MAXREC);
  if (p->count > 0)
    SRTCHR(std::span<const char>(p->keys.front().data(), p->keys.size() * 12), p->index, p->count, 12);
  while (p->count > 0 && p->deadAt(p->count)) --p->count;
  // Live keys are sorted, so a key held twice stands twice in a row.
  for (int pos = 1; pos < p->count; ++pos) {
    if (p->deadAt(pos) || p->keyAt(pos) != p->keyAt(pos + 1)) continue;
    const Key k = p->keyAt(pos);
    *p = Place{};
    damaged(unit, "the key \"" + std::string(k.data(), k.size()) + "\" occurs twice");
  }
  p->index.resize(static_cast<std::size_t>(p->count));
  p->order.assign(p->keys.size(), kLowest);
  p->order.reserve(ISAM_MAXREC);
  for (int pos = 1; pos <= p->count; ++pos)
    p->order[static_cast<std::size_t>(p->slotAt(pos) - 1)] = p->deadAt(pos) ? p->orderBefore(pos) : p->keyAt(pos);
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
        const Record& rec = p->recs[static_cast<std::size_t>(p->slotAt(p->cursor) - 1)];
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
  const Record& rec = p->recs[static_cast<std::size_t>(p->slotAt(pos) - 1)];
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
  int slot = 0;
  if (const int pos = p->find(k.data(), 12)) {
    slot = p->slotAt(pos);
  } else {
    if (p->physical >= ISAM_MAXREC) {
      writeLine(TERMOUT, " *** ERROR *** The keyed file on " + describe(unit) + " is full (" +
                             std::to_string(ISAM_MAXREC) + " records)");
      stop(StopKind::Failure, "Halt in ISMWRT");
    }
    slot = ++p->physical;
    p->keys.push_back(k);
    p->recs.emplace_back();
    p->order.push_back(k);
    const int q = p->insertPosition(k);
    p->index.insert(p->index.begin() + (q - 1), slot);
    ++p->count;
    p->reorderDeadAfter(q, k);
    if (q <= p->cursor) ++p->cursor;
  }
  writeSlot(*p, slot, k, text);
}

void ISMDEL(int unit, std::string_view key) {
  Place* p = placeOf(unit);
  if (!p) return;
  const Key k = toKey(key);
  const int pos = p->find(k.data(), 12);
  if (pos == 0) return;
  const int slot = p->slotAt(pos);
  p->keys[static_cast<std::size_t>(slot - 1)] = kDeleted;
  const Key o = p->orderBefore(pos);
  p->order[static_cast<std::size_t>(slot - 1)] = o;
  p->reorderDeadAfter(pos, o);
  writeSlot(*p, slot, kDeleted, "");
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
