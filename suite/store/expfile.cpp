// Experiment file access: WRITEXP, READEXP, DELEXP, OPNEXP, CLOSEXP and the shared helpers.
#include "suite/store/expfile.h"

#include <algorithm>
#include <cerrno>

#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/isam.h"
#include "suite/store/upgrade.h"

namespace tarq {

namespace {

void registerUnit(int unit) {
  if (!ISMOPN(unit)) STARTISAM(unit);
}

// text without trailing blanks and NULs, keeping at least one character.
std::size_t cutLength(std::string_view text) {
  std::size_t n = text.size();
  while (n > 1 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return n;
}

// Reads a record's text by full key: 0 found, 1 not (text blank).
int readKey(int unit, std::string_view key, std::string& text) {
  std::string k = pad(key, 12);
  text.assign(68, ' ');
  return READEXP(unit, k, text);
}

// Reads the version from "     VERSION": 0 when absent; a text that is not a number stops.
int readVersion(int unit) {
  std::string text;
  if (readKey(unit, VERSION_KEY, text) != 0) return 0;
  int version = 0;
  if (fmtRead(text, "(I5)", {&version}) != 0) {
    writeLine(TERMOUT, " *** The VERSION record of " + unitName(unit) + " cannot be read: \"" +
                           std::string(rtrim(text)) + "\"");
    stop(StopKind::Failure, "Program terminated in OPNEXP");
  }
  return version;
}

}  // namespace

void WRITEXP(int unit, std::string_view key, std::string_view text) {
  registerUnit(unit);
  const std::size_t len = cutLength(text);
  if (len > 68) {
    writeLine(TERMOUT, " *****  PROGRAMMER ERROR ****  String length greater than 68 characters");
    writeLine(TERMOUT, "");
    writeLine(TERMOUT, fmtWrite("(A,I3)", {" The string length is ", static_cast<int>(len)}));
    writeLine(TERMOUT, " KEYVAL : " + pad(key, 12));
    writeLine(TERMOUT, " String : " + std::string(text));
    writeLine(TERMOUT, "");
    stop(StopKind::Failure, "***** PROGRAMMER error detected in WRITEXP *****");
  }
  ISMWRT(unit, pad(key, 12), text.substr(0, len));
}

namespace {

// Looks a record up with a key of 1 to 12 characters (12 blanks: the next record, whose key is
// filled in). work receives the 68 characters after the key. The full key of the record found is
// given back in fullKey.
int lookUp(int unit, std::string& key, std::string& work, std::string& fullKey) {
  registerUnit(unit);
  const std::size_t k = std::min<std::size_t>(key.size(), 12);
  std::string lookup = key.substr(0, k);
  const int r = ISMRD(unit, lookup, work);
  key.replace(0, k, lookup);
  fullKey = k <= 11 ? lookup + work.substr(0, 12 - k) : lookup;
  return r;
}

}  // namespace

int READEXP(int unit, std::string& key, std::string& text) {
  // The common case, a key of at most 12 characters and a 68-character text, straight from the
  // engine.
  if (key.size() <= 12 && (text.size() == 68 || text.empty())) {
    registerUnit(unit);
    return ISMRD(unit, key, text);
  }
  std::string work, fullKey;
  const int r = lookUp(unit, key, work, fullKey);
  text = pad(work, text.empty() ? 68 : text.size());
  return r;
}

int DELEXP(int unit, std::string& key) {
  std::string work, fullKey;
  const int r = lookUp(unit, key, work, fullKey);
  if (r == 0) ISMDEL(unit, fullKey);
  return r;
}

void OPNEXP(std::string_view mode, std::string_view fileName, int& unit, int& status) {
  FREUNT(unit);
  const bool create = eqPadded(mode, "NEW");
  // Every mode but "READ" opens for update: a file that cannot be written is refused here, with the
  // system's reason, before anything is written.
  const bool update = !eqPadded(mode, "READ");
  status = openUnit(
      unit, fileName,
      {create ? OpenStatus::Unknown : OpenStatus::Old, Access::Direct, true, ISAM_RECLEN, update});
  if (status != 0) return;
  std::string text;
  // A new file gets its VERSION record; an existing file keeps the one it has, so that an old or
  // later-version file is never marked current without conversion.
  if (create && readKey(unit, VERSION_KEY, text) != 0)
    WRITEXP(unit, VERSION_KEY, fmtWrite("(I5,5X,A)", {EXPVER, PRGDAT()}));
  int version = readVersion(unit);
  if (version < EXPVER) {
    if (eqPadded(mode, "READ")) {
      writeLine(TERMOUT, " **** WARNING *****   This is an old EXP file");
      writeLine(TERMOUT, fmtWrite("(A,I3,A,I3)", {"  It is version ", version,
                                                  " and current files are version ", EXPVER}));
      writeLine(TERMOUT, " Use KORMIT to convert it.");
    } else {
      upgradeExperiment(unit, version);
    }
  } else if (version > EXPVER) {
    writeLine(TERMOUT, " ******\a  This file is from a later version of TARQ than this one.");
    writeLine(TERMOUT, " \a It cannot be processed with this version of TARQ.");
    stop(StopKind::Failure, "Program terminated in OPNEXP");
  }
}

void stopIfReplaced(int status, const std::string& file, std::string_view stopText,
                    std::string_view note) {
  if (status != EEXIST) return;
  writeLine(TERMOUT, replacedDuringRun(file));
  writeLine(TERMOUT, " *** The file found under the name " + file + " is left there as it is");
  if (!note.empty()) writeLine(TERMOUT, note);
  stop(StopKind::Failure, stopText);
}

void CLOSEXP(int unit, std::string_view status) {
  if (!isamRelease(unit)) return;
  // The close pushes what was written to the disk: a failure there is a failed write.
  const std::string name = unitName(unit);
  if (const int err =
          closeUnit(unit, eqPadded(status, "DELETE") ? CloseStatus::Delete : CloseStatus::Keep))
    IOERR(err, unit, name);
}

namespace {

// Key numbers outside their fields would make keys of asterisks: a programming error.
void checkKeyNumber(const char* what, int value, int high) {
  if (value >= 0 && value <= high) return;
  writeLine(TERMOUT, std::string(" *** ") + what + " number " + std::to_string(value) +
                         " does not fit a key");
  stop(StopKind::Failure, "Halt in key builder");
}

}  // namespace

std::string HSTKEY(int hist) {
  checkKeyNumber("Histogram", hist, 99);
  return fmtWrite("(A,I2)", {"HST ", hist});
}

std::string HAPKEY(int phase, int hist) {
  checkKeyNumber("Phase", phase, 9);
  checkKeyNumber("Histogram", hist, 99);
  return fmtWrite("(A,I1,I2)", {"HAP", phase, hist});
}

std::string CRSKEY(int phase) {
  checkKeyNumber("Phase", phase, 9);
  return fmtWrite("(A,I1,A)", {"CRS", phase, "  "});
}

void PUTHTP(int unit, int count, const HistTypes& types) {
  if (count < 0 || count > 99) {
    writeLine(TERMOUT,
              fmtWrite("(A,I6,A)", {" *** Number of histograms", count, " is outside 0 to 99"}));
    stop(StopKind::Failure, "Halt in PUTHTP");
  }
  // The types first, the count that refers to them last: an interrupted run never leaves a
  // counted histogram without its type.
  for (int k = 1; k <= (count - 1) / 12 + 1; ++k) {
    std::string text = "  ";
    for (int i = 12 * k - 11; i <= std::min(count, 12 * k); ++i)
      text += pad(types[static_cast<std::size_t>(i - 1)], 4) + " ";
    WRITEXP(unit, fmtWrite("(A,I1)", {" EXPR  HTYP", k}), text);
  }
  WRITEXP(unit, " EXPR  NHST ", fmtWrite("(I5)", {count}));
}

void GETHTP(int unit, int& count, HistTypes& types) {
  count = 0;
  std::string text;
  if (readKey(unit, " EXPR  NHST ", text) != 0) return;
  if (fmtRead(text, "(I5)", {&count}) != 0 || count < 0 || count > 99) KEYERR(" EXPR  NHST ");
  for (int k = 1; k <= (count - 1) / 12 + 1; ++k) {
    readKey(unit, fmtWrite("(A,I1)", {" EXPR  HTYP", k}), text);
    for (int i = 0; i < 12; ++i)
      types[static_cast<std::size_t>(12 * k - 12 + i)] =
          text.substr(static_cast<std::size_t>(2 + 5 * i), 4);
  }
}

void GETNPH(int unit, std::array<int, 9>& types) {
  std::string text;
  readKey(unit, " EXPR NPHAS ", text);
  const char* format = text[2] == ' ' ? "(9I5)" : "(15I3)";
  int* t = types.data();
  if (fmtRead(text, format, {&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8]}) != 0)
    KEYERR(" EXPR NPHAS ");
}

void HSTRYN(int unit, int listUnit, int& next) {
  std::string text;
  readKey(unit, VERSION_KEY, text);
  std::string last(80, ' ');
  for (;;) {
    std::string key(12, ' ');
    text.assign(68, ' ');
    if (READEXP(unit, key, text) != 0 || key > "    HSTRY999") break;
    last = key + text;
  }
  if (rtrim(last).empty()) {
    next = 1;
    return;
  }
  int number = 0;
  if (fmtRead(last, "(9X,I3)", {&number}) != 0) KEYERR(last.substr(0, 12));
  next = number + 1;
  int flag = 0;
  LINCNT(listUnit, 2, flag);
  writeLine(listUnit, " The last history record is :");
  writeLine(listUnit, " " + last);
  if (next > 999) {
    next = 999;
    LINCNT(listUnit, 1, flag);
    writeLine(listUnit,
              " *** WARNING *** There are 999 history records: the last one will be replaced");
  }
}

}  // namespace tarq
