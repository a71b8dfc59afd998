// Keyed-record engine: keyed access to direct-access text files of 82-byte records.
//
// On-disk layout (every invariant below is kept by isam.cpp and checked by tests reading bytes):
//  1. Record r (from 1) occupies bytes 82*(r-1) .. 82*r-1 of the file: 12 key bytes, 68 text bytes,
//     CR (13), LF (10). The text is blank-padded; nothing else is ever written.
//  2. A deleted record is the 12-byte marker "~~~~~~~~~~~~", 68 blanks, CR, LF. It stays in place.
//     A record whose key is 12 blanks counts as deleted when a file is loaded.
//  3. Records are never moved: a replaced record is rewritten in place; a new record is written as
//     record (number of records at load + records inserted since) + 1, so an insert never
//     touches bytes of existing records.
//  4. Every write goes straight to the file (pwrite) before the call returns; closing writes
//  nothing.
//  5. A file holds at most ISAM_MAXREC records; a load or insert beyond it stops the run before
//     anything is written.
//  6. The load checks the layout from the bytes: every record is 82 bytes ending in CR LF (no
//     bytes after the last whole record), and no live key occurs twice. A file that breaks either
//     stops the run at its load, before anything is written, with a message naming the file and
//     the first bad record's number or the duplicated key.
//
// In memory, per registered file (ISAM key table, ISAM_PLACES places):
//  - each index position holds an entry: the key of one physical record (the marker once deleted),
//    its record number and a copy of its 80 columns; every write changes the file and the copy
//    together, and the file belongs to the run while it is registered, so reads are served from the
//    copy with the bytes the file holds;
//  - index positions 1..count list the entries; the live keys among them ascend strictly (bytes
//    compared as unsigned values); the load sorts in O(n log n) with exactly the order SRTCHR's
//    Shell sort gives;
//  - the entries of a load are stored in key order, inserted ones after them, so that a walk in key
//    order reads memory in order;
//  - a record deleted during the run keeps its index position; lookups and walks skip it; a new key
//    is placed right after the last live key not above it (before deleted entries that follow);
//  - the cursor is the index position of the record last found (0 before the first); an insert at
//  or
//    before the cursor moves it up by one, so it stays on that record.
// Lookups use binary search over the index, with exactly the results of a scan from position 1.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr int ISAM_PLACES = 3;
inline constexpr int ISAM_MAXREC = 30000;
inline constexpr int ISAM_RECLEN = 82;
inline constexpr std::string_view ISAM_DELETED = "~~~~~~~~~~~~";

// True when the 82 bytes at rec end in CR LF, as every record of a keyed file must.
inline bool wholeRecord(const char* rec) {
  return rec[ISAM_RECLEN - 2] == '\r' && rec[ISAM_RECLEN - 1] == '\n';
}

// True when bytes are whole records only (at most ISAM_MAXREC), none holding a live key another
// holds: the layout a load accepts (invariant 6).
bool soundRecords(std::string_view bytes);

// Registers a channel (open as a direct-access file with 82-byte records) and loads its keys.
// No free place: " *** ERROR *** No more ISAM style files can be opened", stop "Halt in STARTISAM".
// A damaged file (a record that is not 82 bytes ending in CR LF, a key held twice) stops the run;
// a file whose size or records cannot be read stops it through IOERR, with the system's reason.
void STARTISAM(int unit);

// True when the channel is registered.
bool ISMOPN(int unit);

// Reads a record. key.size() is the key length k (1..12). A key of 12 blanks reads the next record
// in key order and receives its key. Otherwise the first record in key order whose key begins with
// the k characters is found; text receives record columns k+1..k+68. text is always 68 characters
// (blank when nothing is found). 0 found, 1 not found.
int ISMRD(int unit, std::string& key, std::string& text);

// Puts the cursor before the first record, so that the next next-record read (12 blanks) finds
// the first live record in key order.
void isamRewind(int unit);

// Replaces the record with this key (padded to 12), or inserts it. text: at most 68 characters.
void ISMWRT(int unit, std::string_view key, std::string_view text);

// Marks the record with this key (padded to 12) deleted, in the table and in the file.
void ISMDEL(int unit, std::string_view key);

// Fills index[0..n) with 1..n and Shell-sorts it so that the keys (n keys of keylen bytes laid end
// to end) it points to ascend. Equal keys are never swapped.
void SRTCHR(std::span<const char> keys, std::span<int> index, int n, int keylen);

// Frees the channel's place (CLOSEXP). False when it was not registered.
bool isamRelease(int unit);
// Frees every place (a fresh ISAM key table).
void isamReleaseAll();

// Record counts of a registered channel, for checks: index positions in use and physical records.
struct IsamCounts {
  int count = 0;
  int physical = 0;
  int cursor = 0;
};
IsamCounts isamCounts(int unit);

}  // namespace tarq
