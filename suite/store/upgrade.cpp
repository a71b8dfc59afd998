// Experiment file version upgrade: the conversion steps from each older version to the next, run
// on a copy that then takes the file's place (see upgrade.h).
#include "suite/store/upgrade.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "suite/dialogue/tokens.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"

namespace tarq {

namespace {

AtomTypeWriter atomTypeWriter = nullptr;

// Record text (columns 13-80) of a full key: 0 found, 1 not (text blank).
int readText(int unit, std::string_view key, std::string& text) {
  std::string k = pad(key, 12);
  text.assign(68, ' ');
  return READEXP(unit, k, text);
}

// Full keys of every record whose key begins with prefix, in key order.
std::vector<std::string> keysWith(int unit, std::string_view prefix) {
  std::vector<std::string> keys;
  std::string key(prefix), text(68, ' ');
  if (READEXP(unit, key, text) != 0) return keys;
  std::string full = key + text.substr(0, 12 - key.size());
  while (full.compare(0, prefix.size(), prefix) == 0) {
    keys.push_back(full);
    full.assign(12, ' ');
    if (READEXP(unit, full, text) != 0) break;
  }
  return keys;
}

void deleteKey(int unit, std::string_view key) {
  std::string k = pad(key, 12);
  DELEXP(unit, k);
}

// The upgrade cannot go on: the file stays as it was.
[[noreturn]] void notConverted(const std::string& what) {
  writeLine(TERMOUT, " *** " + what);
  writeLine(TERMOUT, " *** It was not converted.");
  stop(StopKind::Failure, "Program terminated in OPNEXP");
}

[[noreturn]] void notConverted(const std::string& what, int status) {
  notConverted(what + " (" + std::strerror(status) + ")");
}

struct Layout {
  int nhist = 0;
  bool hasHistograms = false;
  HistTypes htyp;
  std::array<int, 9> phases{};
};

// Step 0 to 1: atom-type records in the 32-character layout, their scattering data rewritten,
// the old form-factor records dropped.
void atomTypes(int unit) {
  std::string text;
  if (readText(unit, " EXPR  NATYP", text) != 0) return;
  int ntypes = 0;
  fmtRead(text, "(I5)", {&ntypes});
  bool warned = false;
  for (int k = 1, done = 0; k <= 9 && done < ntypes; ++k) {
    const std::string key = fmtWrite("(A,I1)", {" EXPR ATYP ", k});
    if (readText(unit, key, text) != 0) continue;
    ++done;
    WRITEXP(unit, key, text.substr(0, 10) + text.substr(50, 11) + "    " + text.substr(61, 7));
    int pos = 1, ltok = 0;
    std::string token(68, ' ');
    NXTTOK(text, pos, token, ltok);
    const std::string name = token.substr(0, std::min(ltok, 8));
    if (atomTypeWriter != nullptr) {
      atomTypeWriter(unit, name);
    } else if (!warned) {
      writeLine(TERMOUT,
                " *** WARNING *** The atom types were converted without their form factors");
      warned = true;
    }
  }
  for (const std::string& key : keysWith(unit, " EXPR FFAC")) deleteKey(unit, key);
}

// Step 1 to 2: the powder background in the header and four-coefficient layout.
void background(int unit, const Layout& h) {
  for (int n = 1; n <= h.nhist; ++n) {
    if (h.htyp[n - 1][0] != 'P') continue;
    const std::string hst = HSTKEY(n);
    std::string text;
    if (readText(unit, hst + "BAKGD1", text) != 0) continue;
    std::array<float, 6> c{};
    int count = 0, damp = 0;
    std::string flag(1, ' '), flag2;
    fmtRead(text, "(3E15.6,I3,2X,A1,4X,I1,4X,A)",
            {&c[0], &c[1], &c[2], &count, &flag, &damp, &flag2});
    if (readText(unit, hst + "BAKGD2", text) == 0) fmtRead(text, "(3E15.4)", {&c[3], &c[4], &c[5]});
    count = std::clamp(count, 0, 6);  // files of version 1 hold at most six coefficients
    WRITEXP(unit, hst + "BAKGD ",
            fmtWrite("(2I5,4X,A1,I5,4X,A)", {1, count, flag, damp, std::string(rtrim(flag2))}));
    WRITEXP(unit, hst + "BAKGD1", fmtWrite("(4E15.6)", {c[0], c[1], c[2], c[3]}));
    if (count > 4)
      WRITEXP(unit, hst + "BAKGD2",
              count == 5 ? fmtWrite("(4E15.6)", {c[4]}) : fmtWrite("(4E15.6)", {c[4], c[5]}));
  }
}

// Step 2 to 3: the powder extinction record copied to each histogram-phase pair. A histogram
// without one gives each pair a blank record.
void extinction(int unit, const Layout& h) {
  for (int n = 1; n <= h.nhist; ++n) {
    if (h.htyp[n - 1][0] != 'P') continue;
    std::string text;
    readText(unit, HSTKEY(n) + "EXTPOW", text);  // blank when missing
    for (int p = 1; p <= 9; ++p)
      if (h.phases[p - 1] > 0) WRITEXP(unit, HAPKEY(p, n) + "EXTPOW", text);
  }
}

// (I1,I3) fields at the given text columns written back in their own layout.
std::string normalised(std::string text, std::initializer_list<int> columns) {
  for (const int col : columns) {
    int a = 0, b = 0;
    if (fmtRead(text.substr(col - 1, 4), "(I1,I3)", {&a, &b}) == 0 && a + b > 0)
      text.replace(col - 1, 4, fmtWrite("(I1,I3)", {a, b}));
  }
  return text;
}

// Step 4 to 5: the (I1,I3) fields of the constraint records.
void constraintFields(int unit) {
  std::string text;
  for (const std::string& key : keysWith(unit, "LNCN")) {
    readText(unit, key, text);
    WRITEXP(unit, key, normalised(text, {3, 19, 35, 51}));
  }
  std::vector<std::string> keys = keysWith(unit, "LEQV HOLD ");
  if (keys.empty()) {
    keys = keysWith(unit, "LEQV HOLD");
    if (!keys.empty()) keys.resize(1);
  }
  for (const std::string& key : keys) {
    readText(unit, key, text);
    if (key[9] != 'L' && key[9] != 'B') text = normalised(text, {3, 11, 19, 27, 35, 43, 51, 59});
    WRITEXP(unit, key, text);
  }
}

// Moves a record to a new key with the same text.
void moveRecord(int unit, const std::string& from, const std::string& to) {
  std::string text;
  readText(unit, from, text);
  deleteKey(unit, from);
  WRITEXP(unit, to, text);
}

// Step 5 to 6: scale factors, instruments, preferred orientation and two constraint kinds.
void version6(int unit, const Layout& h) {
  for (int n = 1; n <= h.nhist; ++n) {
    const char kind = h.htyp[n - 1][0];
    if (kind != 'P' && kind != 'S') continue;
    for (int p = 1; p <= 9; ++p) {
      if (h.phases[p - 1] == 0) continue;
      const std::string hap = HAPKEY(p, n);
      std::vector<std::string> keys = keysWith(unit, hap + "SCALE");
      // A powder histogram has one phase fraction; a single-crystal one a fraction per element.
      if (kind == 'P' && keys.size() > 1) keys.resize(1);
      for (const std::string& key : keys)
        moveRecord(unit, key, kind == 'P' ? hap + "PHSFR " : hap + "ELMFR" + key[11]);
    }
  }
  for (int n = 1; n <= h.nhist; ++n)
    if (h.htyp[n - 1][0] == 'S') WRITEXP(unit, HSTKEY(n) + "  INST", "    1");
  for (int n = 1; n <= h.nhist; ++n) {
    if (h.htyp[n - 1][0] != 'P') continue;
    for (int p = 1; p <= 9; ++p) {
      if (h.phases[p - 1] <= 0) continue;
      const std::string hap = HAPKEY(p, n);
      std::string old, text = "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    0";
      if (readText(unit, hap + "PREFOR", old) == 0) {
        deleteKey(unit, hap + "PREFOR");
        text = old.substr(0, 10) + "   1.00000" + old.substr(10, 30) + "   " + old[44] + "N" +
               old.substr(45, 5);
      }
      WRITEXP(unit, hap + "PREFO1", text);
      WRITEXP(unit, hap + "NAXIS ", "    1");
    }
  }
  std::string text;
  if (readText(unit, "LEQV PRFO   ", text) == 0)
    for (const std::string& key : keysWith(unit, "LEQV PRFO"))
      moveRecord(unit, key, "LEQV POR1" + key.substr(9));
  for (const std::string& key : keysWith(unit, "LEQV SCAL")) {
    readText(unit, key, text);
    deleteKey(unit, key);
    if (key[9] == ' ' || key[9] == '1') {
      WRITEXP(unit, "LEQV PHSFR" + key.substr(10), text);
    } else {
      writeLine(TERMOUT, " ***** Record: ");
      writeLine(TERMOUT, key + text);
      writeLine(TERMOUT, " deleted *****");
    }
  }
  for (const std::string& key : keysWith(unit, "INST  "))
    moveRecord(unit, key, "INST 1" + key.substr(6));
}

}  // namespace

void setAtomTypeWriter(AtomTypeWriter writer) { atomTypeWriter = writer; }

void EXPUPG(int unit, int& version) {
  Layout h;
  std::string text;
  h.hasHistograms = readText(unit, " EXPR  NHST ", text) == 0;
  GETHTP(unit, h.nhist, h.htyp);
  h.nhist = std::clamp(h.nhist, 0, 99);
  GETNPH(unit, h.phases);
  if (version < 1) atomTypes(unit);
  if (version < 2 && h.hasHistograms) background(unit, h);
  if (version < 3 && h.hasHistograms) extinction(unit, h);
  if (version < 4) WRITEXP(unit, SENTINEL_KEY, "  Last record in the file");
  if (version < 5) constraintFields(unit);
  if (version < 6 && h.hasHistograms) version6(unit, h);
  version = EXPVER;
  writeLine(TERMOUT, fmtWrite("(A,I2)", {"The EXP file was converted to version", version}));
}

void upgradeExperiment(int unit, int& version) {
  const std::string fileName = unitName(unit);
  const std::string name(withoutExp(fileName));

  // The file's bytes, read through the file the run holds: its backup and the work copy start as
  // these, never as a copy made by its name.
  std::string bytes;
  if (const int status = heldRecords(unit, bytes))
    notConverted("The EXP file " + fileName + " cannot be read", status);
  std::string backup;
  bool stays = false;
  if (const int status = keepBytes(name, bytes, backup, stays)) {
    if (backup.empty()) notConverted("The EXP file cannot be saved: " + allBackupNamesTaken(name));
    if (stays) writeLine(TERMOUT, " *** " + backup + " is there.");
    notConverted("The EXP file cannot be saved as " + backup, status);
  }
  backup = stillKept(name, bytes, backup);
  if (backup.empty()) notConverted("The EXP file could not be kept: another program took its name");
  writeLine(TERMOUT, " The EXP file was saved as " + backup + " before its conversion");

  // The old file's channel closes before the copy takes its place (a file held open cannot be
  // replaced on every platform); the run holds the file until then.
  CLOSEXP(unit, "KEEP");
  closeUnit(unit);
  const auto convert = [&bytes, &version](int work) {
    if (const int status = writeRecords(work, 1, bytes)) return status;
    EXPUPG(work, version);
    WRITEXP(work, VERSION_KEY, fmtWrite("(I5)", {EXPVER}));
    return 0;
  };
  if (const int status =
          replaceHeldExperiment(name, fileName, convert,
                                {" *** ", "The converted copy", " *** It was not converted.",
                                 "Program terminated in OPNEXP"}))
    notConverted("The converted copy cannot be written", status);
  if (const int status =
          openUnit(unit, fileName, {OpenStatus::Old, Access::Direct, true, ISAM_RECLEN, true})) {
    stopIfReplaced(status, fileName, "Program terminated in OPNEXP");
    IOERR(status, unit);
  }
}

}  // namespace tarq