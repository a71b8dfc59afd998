// Experiment file access: open, read, write, delete and close keyed records of NAME.EXP, the key
// builders, the histogram-type and phase-type records, and the history walk.
// The error stops KEYERR and IOERR live in the run-time layer (suite/runtime/errors.h).
//
// The experiment file is a direct-access file of 82-byte records (isam.h holds the layout). Every
// record access goes through WRITEXP / READEXP / DELEXP; a channel is registered with the keyed
// engine on its first use. Keys are 12 characters; READEXP accepts 1..12 (a shortened key finds the
// first record in key order that begins with it, and the text then starts with the rest of that
// key).
//
// Records owned here:
//   "     VERSION"  (I5,5X,A) version and the 24-character program date; (I5) after an upgrade
//   "      DESCR "  two blanks and the 66-character title
//   "    HSTRY"+I3  (A,2(1X,A)) program name (8), platform (6), date (20)
//   "ZZZZZZZZZZZZ"  "  Last EXP file record" (new file) / "  Last record in the file"
//   " EXPR  NHST "  (I5) number of histograms, 0..99
//   " EXPR  HTYP"+I1 (2X,12(A,1X)) twelve 4-character histogram types
//   " EXPR NPHAS "  (9I5) phase types 1..9; older files (15I3), told apart by a non-blank column 3
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace tarq {

// Current experiment file version.
inline constexpr int EXPVER = 6;

// The keys of the two records every experiment holds: its version, and the last-record sentinel
// of a complete file.
inline constexpr std::string_view VERSION_KEY = "     VERSION";
inline constexpr std::string_view SENTINEL_KEY = "ZZZZZZZZZZZZ";

// Replaces or inserts a record. Trailing blanks and NULs of text are dropped; more than 68
// characters left is a programming error that stops the run.
void WRITEXP(int unit, std::string_view key, std::string_view text);

// Reads a record: key.size() is the key length (1..12); 12 blanks read the next record in key
// order and receive its key. text receives the record's text blank-padded or cut to text.size()
// (68 characters when text is empty on entry); blank when nothing is found. 0 found, 1 not found.
int READEXP(int unit, std::string& key, std::string& text);

// Deletes the record that READEXP would find with this key (READEXP's "DELETE"): 0 found and
// deleted, 1 not found. A next-record key (12 blanks) deletes the next record and receives its key.
int DELEXP(int unit, std::string& key);

// Opens the experiment file on a free channel from unit (FREUNT) and checks its version.
// mode "NEW" creates it when missing and writes "     VERSION"; "READ" uses an old file as it is,
// after a warning; other modes ("SHARED") upgrade an old file (upgrade.h). Every mode but "READ"
// opens for update: a file that cannot be written gives its errno (EACCES, EROFS) and is not
// touched. status: 0 opened, else the errno. A file of a later version stops the run.
void OPNEXP(std::string_view mode, std::string_view fileName, int& unit, int& status);

// The answer of an open of the experiment file that the run holds, by its name: status EEXIST (a
// file other than the one the run holds found under the name, openUnit) says so, names the file
// found, leaves it as it is and stops the run with stopText (after the line note, when given); any
// other status is left to the caller.
void stopIfReplaced(int status, const std::string& file, std::string_view stopText,
                    std::string_view note = {});

// Frees a registered channel and closes it with "KEEP" or "DELETE"; other channels are left alone.
void CLOSEXP(int unit, std::string_view status);

// Key prefixes: "HST " + I2, "HAP" + I1 + I2, "CRS" + I1 + two blanks.
std::string HSTKEY(int hist);
std::string HAPKEY(int phase, int hist);
std::string CRSKEY(int phase);

// Histogram types: the count and 4-character types of " EXPR  NHST " and " EXPR  HTYP"k.
using HistTypes = std::array<std::string, 108>;
void PUTHTP(int unit, int count, const HistTypes& types);
void GETHTP(int unit, int& count, HistTypes& types);

// Phase types 1..9 from " EXPR NPHAS " (either layout); nine zeros when the record is missing.
void GETNPH(int unit, std::array<int, 9>& types);

// Lists the last history record on the listing channel and gives the next history number (1 when
// there is none). At 999 records the last number is given again, with a warning.
void HSTRYN(int unit, int listUnit, int& next);

}  // namespace tarq
