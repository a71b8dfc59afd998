// Reflection files: PUTREF, OPNREF, UNPHKL, HEXINT and the file naming.
#include "suite/store/reflfile.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"

namespace tarq {

// Keeps the reflection file of one histogram open at a time and appends fixed-length records to it
// through a gathering buffer. PUTREF is the entry: it splits the reference, switches files through
// OPNREF when the histogram changes, merges the selected fields into REFCOM's buffer and queues
// that record. flushReflections writes the queue at its first record number, so the queue may hold
// only consecutive records of the open file. UNPHKL and HEXINT are stateless decoders.
static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4, "reflection words are 4 bytes");
static_assert(std::endian::native == std::endian::little,
              "reflection files are written little-endian");
static_assert(sizeof(RefWord) == 4,
              "the record buffer holds the record's bytes as they are written");

RefCom REFCOM;

RefWord::RefWord(float v) { std::memcpy(&bits, &v, 4); }
RefWord::RefWord(std::int32_t v) { std::memcpy(&bits, &v, 4); }

namespace {

constexpr int kRecordsPerHist = 100000;

// Records are written in blocks of about this many bytes.
constexpr std::size_t kBlockBytes = 256 * 1024;

[[noreturn]] void halt(const std::string& message, std::string_view routine) {
  writeLine(TERMOUT, message);
  stop(StopKind::Failure, "Halt in " + std::string(routine));
}

bool recordExists(int iexp, const std::string& key, std::string& text) {
  std::string k = key;
  text.assign(68, ' ');
  return READEXP(iexp, k, text) == 0;
}

void copyWords(std::array<RefWord, REFLEN_S>& buffer, int first,
               const std::array<RefWord, 3>& words) {
  for (int i = 0; i < 3; ++i)
    buffer[static_cast<std::size_t>(first - 1 + i)] = words[static_cast<std::size_t>(i)];
}

}  // namespace

// For an experiment file PAT.EXP, letter S and histogram 3 give PAT.S03.
std::string reflectionFileName(int iexp, char letter, int hist) {
  return std::string(withoutExp(unitName(iexp))) + "." + letter + fmtWrite("(I2.2)", {hist});
}

void OPNREF(int iexp, int newf, int& unit, int hist, int& reflen) {
  const std::string prefix = HSTKEY(hist);
  std::string text;
  reflen = REFLEN_S;
  // Without a stored REFLEN record the default of 36 words stands.
  if (recordExists(iexp, prefix + "REFLEN", text) && fmtRead(text, "(I5)", {&reflen}) != 0)
    KEYERR(prefix + "REFLEN");
  char letter = 'S';
  if (recordExists(iexp, prefix + " NREFM", text)) {
    letter = 'M';
    reflen = REFLEN_M;
  }
  // A new file without the NREFM record gets 36 words, whatever length was stored before.
  if (newf != 0 && reflen != REFLEN_M) reflen = REFLEN_S;
  // A stored length that no record layout has would address the wrong bytes.
  if (reflen < 1 || reflen > REFLEN_S) KEYERR(prefix + "REFLEN");

  const std::string name = reflectionFileName(iexp, letter, hist);
  unit = 11;
  FREUNT(unit);
  const OpenSpec spec{newf != 0 ? OpenStatus::New : OpenStatus::Unknown, Access::Direct, false,
                      NWDBYT(reflen)};
  if (newf != 0 &&
      openUnit(unit, name, {OpenStatus::Old, Access::Direct, false, NWDBYT(reflen)}) == 0)
    closeUnit(unit, CloseStatus::Delete);
  if (const int status = openUnit(unit, name, spec); status != 0) IOERR(status, unit, name);
  if (newf != 0 && reflen != REFLEN_M) WRITEXP(iexp, prefix + "REFLEN", fmtWrite("(I5)", {reflen}));
}

int PUTREF(int iexp, int iref, int mask, const RefFields& fields, int newf) {
  // 1200005 gives histogram 12, record 5; 1200000 gives record 0 and is refused.
  const int hist = iref / kRecordsPerHist;
  const int record = iref - hist * kRecordsPerHist;
  if (hist < 1 || hist > 99 || record < 1)
    halt(fmtWrite("(A,I12,A)", {" *** Reflection reference", iref, " names no reflection record"}),
         "PUTREF");

  RefCom& r = REFCOM;
  if (hist != r.hist) {
    // The queue must go out while r.unit still names the old file, because flushReflections writes
    // to that channel.
    if (r.hist != 0) {
      flushReflections();
      const std::string name = unitName(r.unit);
      if (const int err = closeUnit(r.unit)) IOERR(err, r.unit, name);
    }
    beforeStop(flushReflections);
    OPNREF(iexp, newf, r.unit, hist, r.reflen);
    r.hist = hist;
  }

  if (mask & 1) copyWords(r.buffer, 1, fields.hkl);
  // Bit 1 sets buffer[3], which is word 4, from w[0]; bit 21 sets buffer[23], word 24, from w[20].
  for (int bit = 1; bit <= 21; ++bit)
    if (mask & (1 << bit))
      r.buffer[static_cast<std::size_t>(bit + 2)] = fields.w[static_cast<std::size_t>(bit - 1)];
  // An M record has no room for the last two groups; bits 20 to 23 fill words it does not write.
  if (mask & (1 << 22)) copyWords(r.buffer, 25, fields.g25);
  if (mask & (1 << 23)) copyWords(r.buffer, 28, fields.g28);
  if (r.reflen > REFLEN_M) {
    if (mask & (1 << 24)) copyWords(r.buffer, 31, fields.g31);
    if (mask & (1 << 25)) copyWords(r.buffer, 34, fields.g34);
  }

  const std::size_t size = static_cast<std::size_t>(NWDBYT(r.reflen));
  // With first 10 and three records queued, only record 13 extends the queue; a gap, a step back
  // or a repeat flushes first.
  if (!r.gathered.empty() && record != r.first + static_cast<long>(r.gathered.size() / size))
    flushReflections();
  if (r.gathered.empty()) {
    r.gathered.reserve(kBlockBytes + size);
    r.first = record;
  }
  // The whole buffer is queued, so words whose bits were not set repeat the values of earlier
  // calls.
  r.gathered.append(reinterpret_cast<const char*>(r.buffer.data()), size);
  // With 144-byte records the queue reaches the limit at the 1821st record, within the reserved
  // block plus one record.
  if (r.gathered.size() >= kBlockBytes) flushReflections();
  return 0;
}

void flushReflections() {
  RefCom& r = REFCOM;
  if (r.gathered.empty()) return;
  const int status = writeRecords(r.unit, r.first, r.gathered);
  // Cleared before the status is checked: IOERR stops the run, and the flush registered with
  // beforeStop must find nothing left to write again.
  r.gathered.clear();
  if (status != 0) IOERR(status, r.unit);
}

void syncReflections() {
  flushReflections();
  RefCom& r = REFCOM;
  if (r.hist == 0) return;
  if (const int status = syncUnit(r.unit)) IOERR(status, r.unit);
}

void UNPHKL(int packed, std::array<int, 3>& hkl) {
  // Widened first, since the absolute value of the smallest int does not fit in an int.
  const long long a = std::llabs(static_cast<long long>(packed));
  long long h = a / 262144, k = a / 512 - h * 512, l = a % 512;
  // A remainder of 256 or more stands for a negative index that borrowed from the next one. 261631
  // splits into 0, 510, 511; the two corrections give 1, -1, -1.
  if (k >= 256) {
    k -= 512;
    h += 1;
  }
  if (l >= 256) {
    l -= 512;
    k += 1;
  }
  // Checked after the carries, which can raise k to 256.
  if (h > 8191 || k > 255 || k < -255 || l < -255)
    halt(fmtWrite("(A,I12,A)", {" *** Packed reflection index", packed, " is out of range"}),
         "UNPHKL");
  // The split used the magnitude, so the sign applies to all three: -261631 gives -1, 1, 1.
  const int sign = packed < 0 ? -1 : 1;
  hkl = {static_cast<int>(sign * h), static_cast<int>(sign * k), static_cast<int>(sign * l)};
}

int HEXINT(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : pad(text, 8)) {
    int digit;
    if (c == ' ') continue;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      halt(" *** \"" + std::string(text) + "\" is not a hexadecimal number", "HEXINT");
    // Unsigned arithmetic lets FFFFFFFF accumulate without signed overflow; it is returned as -1.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return static_cast<int>(value);
}

}  // namespace tarq
