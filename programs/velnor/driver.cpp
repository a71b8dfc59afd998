// The import driver (see driver.h).
#include "programs/velnor/driver.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "programs/velnor/cad4.h"
#include "programs/velnor/cadcom.h"
#include "programs/velnor/psiscan.h"
#include "programs/velnor/standards.h"
#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/hstdef.h"
#include "suite/editor/lattice.h"
#include "suite/editor/phases.h"
#include "suite/plot/device.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/text.h"
#include "suite/store/instfile.h"
#include "suite/store/reflfile.h"
#include "suite/store/runstart.h"

namespace tarq {

namespace {

constexpr std::string_view kProgram = "VELNOR";
constexpr std::string_view kDescription =
    "Convert CAD4 data to a standard form|"
    "Decay of the standards corrected by interpolation or polynomial|"
    "Psi-scan reflections kept for absorption corrections";

// The program name as the history record holds it (8 characters).
constexpr std::string_view kHistoryName = " VELNOR ";

// Word 5 of every reflection record.
constexpr std::int32_t kRecordKind = 11211;

void say(int unit, std::string_view text) { writeLine(unit, text); }

int readText(int unit, std::string_view key, std::string& text) {
  std::string k = pad(key, 12);
  text.assign(68, ' ');
  return READEXP(unit, k, text);
}

void deleteRecord(int unit, std::string_view key) {
  std::string k = pad(key, 12);
  DELEXP(unit, k);
}

// Removes histogram hist's reflection file with letter, when there is one, and puts the removal
// on the disk (its folder) before the run goes on, so that the old file never comes back beside
// the records written after. A file that cannot be removed stops the run.
void removeReflectionFile(const ImportRun& run, int hist, char letter) {
  const std::string name = reflectionFileName(run.iexp, letter, hist);
  int err = platform::removeFile(name);
  if (err == ENOENT) return;
  if (err == 0) err = platform::syncFolder(name);
  if (err == 0) return;
  say(run.iterm,
      " *** The reflection file " + name + " cannot be deleted (" + std::strerror(err) + ")");
  stop(StopKind::Failure, "VELNOR terminated");
}

// Deletes the histogram's record suffix and, when it existed, its reflection file with letter.
void dropReflectionFile(const ImportRun& run, int hist, std::string_view suffix, char letter) {
  std::string key = HSTKEY(hist) + std::string(suffix);
  if (DELEXP(run.iexp, key) == 0) removeReflectionFile(run, hist, letter);
}

// The corrected values of reflection n (0-based) of the import tables.
struct Corrected {
  int n;
  float intensity, sigma;
};

// A value of reflection n that is not a finite number: the run stops before the reflection file
// is written.
[[noreturn]] void notFinite(const ImportRun& run, int n) {
  std::array<int, 3> hkl{};
  UNPHKL(CADCOM.REFHKL[n], hkl);
  say(run.iterm, fmtWrite("(A,3I4,A)", {" *** Reflection", hkl[0], hkl[1], hkl[2],
                                        " has a value that is not a finite number"}));
  say(run.iterm, " *** Nothing is written to " + reflectionFileName(run.iexp, 'S', run.ihst));
  stop(StopKind::Failure, "VELNOR terminated");
}

}  // namespace

void startRun(ImportRun& run) {
  STRTRN(kProgram, "NEW", "LIST", run.iexp, run.ilist, run.iterm);
  run.base = runStart().name;
}

void writeHeaders(ImportRun& run) {
  std::string text;
  readText(run.iexp, "      DESCR ", text);
  LSTCOM().title = text.substr(2, 66);
  PRGHDR(run.iterm, kProgram, kDescription);
  if (run.ilist != run.iterm) {
    NEWPAG(run.ilist);
    PRGHDR(run.ilist, kProgram, kDescription);
  }
}

void writeHistory(ImportRun& run) { HSTRYN(run.iexp, run.ilist, run.history); }

void chooseInstrument(ImportRun& run) {
  GETHTP(run.iexp, run.nhst, run.htyp);
  run.instrument = selectInstrument(run.iexp, run.nhst, "LOCATE  ");
  run.inst = run.instrument.inst;
  run.instPrefix = INSTKEY(run.inst);
}

void chooseHistogram(ImportRun& run) {
  run.ihst = 0;
  run.replacing = false;
  for (int i = 1; i <= run.nhst && run.ihst == 0; ++i) {
    const std::string& type = run.htyp[i - 1];
    // A counted histogram without a type (left so by an interrupted run of an earlier version) is
    // taken for this import, not passed over.
    if (rtrim(type).empty()) {
      say(run.iterm,
          fmtWrite("(A,I3,A)", {" Histogram ", i, " has no type - it is used for these data"}));
      run.ihst = i;
      break;
    }
    if (type[0] != 'S' || type[2] != 'C') continue;
    say(run.iterm,
        fmtWrite("(A,I3,A)", {" Histogram ", i, " is single crystal constant wave length"}));
    std::string answer(1, ' ');
    GETSTR("Shall we replace it? (<Y>,N)", 1, answer);
    UPCASE(answer);
    if (answer[0] == 'N') continue;
    run.ihst = i;
    run.replacing = true;
  }
  if (run.ihst != 0) return;

  if (run.nhst >= 99) {
    say(run.iterm,
        " *** The experiment holds 99 histograms: no further histogram can be added ***");
    stop(StopKind::Failure, "VELNOR terminated");
  }
  run.ihst = run.nhst + 1;
}

namespace {

// The histogram's records before the import: a replaced histogram loses its reflection files and
// their records; a new one, or a counted one without a type, gets its own records first, then
// the flag that refers to it.
void setUpHistogram(ImportRun& run) {
  if (run.replacing) {
    dropReflectionFile(run, run.ihst, " NREFS", 'S');
    dropReflectionFile(run, run.ihst, " NREFM", 'M');
    // The old file's record length goes with it: the new file is written with full records.
    deleteRecord(run.iexp, HSTKEY(run.ihst) + "REFLEN");
    return;
  }
  run.nhst = std::max(run.nhst, run.ihst);
  const std::string hap = HAPKEY(1, run.ihst);
  WRITEXP(run.iexp, hap + "XTLELM", fmtWrite("(2X,9I2)", {1, 0, 0, 0, 0, 0, 0, 0, 0}));
  WRITEXP(run.iexp, hap + "ELMFR1", "        1.00000    N    0");
  WRITEXP(run.iexp, HSTKEY(run.ihst) + "HSCALE", "        1.00000    Y    0");
  // The flags have slots for histograms 1 to 9 only; a later histogram leaves them as they are.
  if (run.ihst <= 9) {
    std::array<int, 9> flags{};
    std::string text;
    if (readText(run.iexp, " EXPR NMXTLS", text) == 0)
      fmtRead(text, "(9I5)",
              {&flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5], &flags[6],
               &flags[7], &flags[8]});
    flags[run.ihst - 1] = 1;
    WRITEXP(run.iexp, " EXPR NMXTLS",
            fmtWrite("(9I5)", {flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6],
                               flags[7], flags[8]}));
  }
}

// A data file from which no reflection can be read: said plainly, and the run stops before
// anything was written to the experiment.
[[noreturn]] void nothingToImport(const ImportRun& run) {
  const std::string file = run.dataName.substr(0, run.dataName.find(' '));
  const std::string line = " No reflections were read from " + file + " - nothing was imported";
  say(run.iterm, line);
  if (run.ilist != run.iterm) {
    LINCNT(run.ilist, 1);
    say(run.ilist, line);
  }
  stop(StopKind::Failure, "VELNOR terminated");
}

}  // namespace

void openDataFile(ImportRun& run) {
  std::string text;
  run.dataName.assign(66, ' ');
  if (readText(run.iexp, HSTKEY(run.ihst) + "  HFIL", text) == 0) run.dataName = text.substr(2, 66);
  OPNCAD4(run.idat, run.dataName);
  run.dataName = pad(run.dataName, 66);
  if (!cad4HasReflection(run.idat)) nothingToImport(run);

  // The data file holds something to import: the writes of the steps before, in their order.
  WRITEXP(run.iexp, fmtWrite("(A,I3)", {"    HSTRY", run.history}),
          fmtWrite("(A,2(1X,A))", {kHistoryName, LSTCOM().platform, DATTIM()}));
  copyInstrument(run.iexp, run.instrument);
  setUpHistogram(run);
  run.htyp[run.ihst - 1] = "SXCI";
  PUTHTP(run.iexp, run.nhst, run.htyp);
  WRITEXP(run.iexp, HSTKEY(run.ihst) + "  INST", fmtWrite("(I5)", {run.inst}));
  LINCNT(run.ilist, 1);
  say(run.ilist, " CAD4 file = " + run.dataName);
}

void readDataFile(ImportRun& run) {
  PHSEDT(run.iexp, run.iterm);
  // The data refer to phase 1, whose cell is forced to its space group: without that group (phase
  // 1 deleted or never made, or a symbol that names no group, which the interpreter explains) the
  // run stops before anything of the data file is stored.
  switch (expandStoredSymbol(run.iexp, CRSKEY(1), run.iterm)) {
    case StoredSymbol::Group: break;
    case StoredSymbol::Missing:
      say(run.iterm, " *** The data are imported into phase 1, which has no space group ***");
      KEYERR(CRSKEY(1) + "SG SYM");
    case StoredSymbol::NoGroup:
      say(run.iterm,
          " *** The data are imported into phase 1, whose space group symbol names no group ***");
      KEYERR(CRSKEY(1) + "SG SYM");
  }
  RDCAD4(run.iexp, run.idat, run.iterm, run.ilist, run.ihst, 1, run.instPrefix, run.dataName,
         run.ttot, run.wave, run.nref);
  const int nstd = CADCOM.NSTD;
  say(run.iterm, fmtWrite("(A,I5,A)", {" There were ", run.nref, " reflections read"}));
  say(run.iterm, fmtWrite("(A,I5,A)", {" There were ", nstd, " standard reflections used"}));
  if (run.ilist != run.iterm) {
    LINCNT(run.ilist, 3);
    say(run.ilist, fmtWrite("(/I5,A)", {run.nref, " reflections read"}));
    say(run.ilist, fmtWrite("(I5,A)", {nstd, " standards used"}));
  }
}

void correctAndWrite(ImportRun& run) {
  if (CADCOM.NSTD > 0) standardsDialogue(run.iterm, run.ilist, run.base, run.dataName, run.ttot);
  PSISCN(run.iexp, run.iterm, run.ilist, run.ihst, run.nref, run.base);

  // The corrected values of every reflection to be written, checked before the reflection file
  // is touched: no value that is not a finite number reaches it.
  const bool correct = CADCOM.NSTD > 0 && NUSE() > 0;
  std::vector<Corrected> out;
  out.reserve(static_cast<std::size_t>(run.nref));
  startCorrection();
  for (int n = 0; n < run.nref; ++n) {
    if (CADCOM.PSIMRK[n] > 0) continue;
    const float cf = correct ? correctionFactor(CADCOM.REFT[n]) : 1.0f;
    out.push_back({n, cf * CADCOM.REFI[n], cf * CADCOM.REFS[n]});
    const Corrected& r = out.back();
    if (!std::isfinite(r.intensity) || !std::isfinite(r.sigma) ||
        !std::isfinite(CADCOM.REFPSI[n]) || !std::isfinite(CADCOM.REFT[n]) ||
        !std::isfinite(run.wave))
      notFinite(run, n);
  }

  // The count of a replaced histogram goes before its reflection file is written anew, and comes
  // back when every reflection is in the file.
  deleteRecord(run.iexp, HSTKEY(run.ihst) + " NREF ");
  const int mask = HEXINT(" 3FFFFFF");
  int iref = run.ihst * 100000;
  run.sums = run.sumi = 0.0;
  RefFields f{};
  f.w[1] = RefWord(kRecordKind);
  f.w[4] = RefWord(run.wave);
  for (const Corrected& r : out) {
    std::array<int, 3> hkl{};
    UNPHKL(CADCOM.REFHKL[r.n], hkl);
    run.sums += r.sigma;
    run.sumi += std::fabs(r.intensity);
    for (int j = 0; j < 3; ++j) f.hkl[j] = RefWord(static_cast<float>(hkl[j]));
    f.w[2] = RefWord(CADCOM.REFPSI[r.n]);
    f.w[17] = RefWord(r.intensity);
    f.w[19] = RefWord(CADCOM.REFT[r.n]);
    f.w[20] = RefWord(r.sigma);
    PUTREF(run.iexp, ++iref, mask, f, 1);
  }
  run.written = iref % 100000;
  if (correct) reportSubstitutes(run.iterm, run.ilist);
  // The records and the file's folder entry reach the disk before the count that refers to them
  // is written; the file is not pushed again at its close. A histogram without
  // reflections has no reflection file, as a new one has none: a replaced histogram's old file
  // goes.
  if (run.written > 0)
    syncReflections();
  else
    removeReflectionFile(run, run.ihst, 'S');
  WRITEXP(run.iexp, HSTKEY(run.ihst) + " NREF ", fmtWrite("(I5)", {run.written}));
  // Nothing written: no ratio to give, and 0 says so without a division by zero.
  const double ratio = run.sumi > 0.0 ? run.sums / run.sumi : 0.0;
  const std::string line = fmtWrite("(A,F6.3)", {" <sigma(I)>/<I> = ", ratio});
  say(run.iterm, line);
  if (run.ilist != run.iterm) {
    LINCNT(run.ilist, 1);
    say(run.ilist, line);
  }
}

void finishRun(ImportRun& run) {
  HSTDEF(run.iexp);
  PLCLOS();
  stop(StopKind::Normal, "VELNOR run ended successfully");
}

void VELNOR() {
  ImportRun run;
  startRun(run);
  writeHeaders(run);
  writeHistory(run);
  chooseInstrument(run);
  chooseHistogram(run);
  openDataFile(run);
  readDataFile(run);
  correctAndWrite(run);
  finishRun(run);
}

void runCatching(void (*body)()) {
  std::string what = "unknown exception";
  try {
    body();
    what = "the run ended without a stop";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  writeLine(TERMOUT, " *** Internal error in VELNOR: " + what);
  stop(StopKind::Failure, "VELNOR terminated by an internal error");
}

}  // namespace tarq
