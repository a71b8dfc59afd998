// Reflection files: one fixed-length binary record per reflection of a histogram, written field
// group by field group (PUTREF, OPNREF), and the small helpers UNPHKL, HEXINT and NWDBYT.
//
// File layout (kept by reflfile.cpp, checked by tests reading the bytes):
//  1. NAME.Snn (or NAME.Mnn when the histogram has the record HST(n)+" NREFM") beside the
//     experiment NAME.EXP, nn the histogram number with a leading zero. NAME is the experiment
//     file's name without its trailing ".EXP".
//  2. Record r (from 1) is REFLEN 4-byte words at byte 4*REFLEN*(r-1); nothing else is in the file
//     (no record markers). REFLEN is 36 for S files, 22 for M files.
//  3. Words are little-endian: reals 32-bit IEEE, integers 32-bit two's complement. A word holds
//  the
//     4 bytes its argument had: an integer stays an integer, a real a real.
//  4. Creating a histogram's file replaces any older file of that name completely.
//  5. Records are gathered and written in large blocks: when a block is full, when a record does
//     not follow the one before, when another histogram's file is opened, at flushReflections
//     (which the importer calls before it writes the reflection count) and before any stop. A
//     failed write stops the run (IOERR).
//
// Record words and the mask bits that select them: bit 0 words 1-3 (h, k, l); bit k = 1..21 the
// single word k+3; bits 22-25 the groups 25-27, 28-30, 31-33, 34-36. An M file stores words 1-22.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr int REFLEN_S = 36;
inline constexpr int REFLEN_M = 22;

// One 4-byte word of a reflection record, holding the bytes of a 32-bit real or integer.
struct RefWord {
  std::uint32_t bits = 0;
  RefWord() = default;
  RefWord(float v);
  RefWord(std::int32_t v);
};

// PUTREF's word arguments.
struct RefFields {
  std::array<RefWord, 3> hkl;
  std::array<RefWord, 21> w;  // W4..W24: w[i] is word i+4
  std::array<RefWord, 3> g25, g28, g31, g34;
};

// The writer's state for the run: the histogram whose file is open (0 none), its channel, its
// REFLEN and the record buffer, which is never cleared; and the records gathered for the next
// write, consecutive records from number `first` as the file holds them.
struct RefCom {
  int hist = 0;
  int unit = 0;
  int reflen = 0;
  std::array<RefWord, REFLEN_S> buffer{};
  long first = 0;
  std::string gathered;
};
extern RefCom REFCOM;

// Writes record (iref mod 100000) of histogram (iref / 100000): the fields whose mask bits are set
// replace those of the buffer, and words 1..REFLEN of the buffer are written. A new histogram
// closes the open file and opens its own (OPNREF with newf). References outside histograms 1-99
// and records 1-99999 stop the run before anything is written. Answers 0 (a failed write stops).
int PUTREF(int iexp, int iref, int mask, const RefFields& fields, int newf);

// Writes the gathered records to the open reflection file; a failed write stops the run (IOERR).
void flushReflections();
// Writes the gathered records and pushes the open reflection file, and its folder entry when the
// run made it, to the disk, so that a record that refers to them (the histogram's count) is
// written after them there too; the close does not push the file again. A failure stops the run
// (IOERR).
void syncReflections();

// Opens histogram hist's reflection file on a free channel: newf != 0 creates it anew (and writes
// HST(n)+"REFLEN" for an S file), newf = 0 opens it as it is (creating it when missing).
// A failed open stops the run through IOERR.
void OPNREF(int iexp, int newf, int& unit, int hist, int& reflen);

// The name of histogram hist's reflection file with this letter ('S' or 'M').
std::string reflectionFileName(int iexp, char letter, int hist);

// h, k, l of a packed index h*262144 + k*512 + l (k, l in -255..255, h in -8191..8191).
// A packed index outside that range stops the run.
void UNPHKL(int packed, std::array<int, 3>& hkl);

// Eight hexadecimal digits read as a 32-bit integer; blanks are passed over, so leading blanks
// count as zeros.
// Any other character stops the run (a programming error).
int HEXINT(std::string_view text);

// Bytes in n words.
constexpr int NWDBYT(int words) { return 4 * words; }

}  // namespace tarq
