// Histogram selection and status.
#include "suite/editor/histsel.h"

#include <string>

#include "suite/dialogue/answers.h"
#include "suite/editor/state.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

char typeChar(const HistTypes& htyp, int h, int column) {
  // h counts from 1 and column from 0: column 0 is the P or S, column 3 the status letter. Padding
  // to four makes a shorter type read as status blank.
  return pad(htyp[static_cast<std::size_t>(h - 1)], 4)[static_cast<std::size_t>(column)];
}

// Text of a histogram record, blank when missing.
std::string histRecord(int iexp, int ihst, const char* suffix) {
  // The suffixes passed here have six characters, and the blanks in them are part of the key.
  std::string key = HSTKEY(ihst) + suffix;
  std::string text(68, ' ');
  READEXP(iexp, key, text);
  return text;
}

// The status lines by type and status letter.
void statusLines(const std::string& type) {
  const char status = type[3];
  if (status == ' ') {
    writeLine(TERMOUT, " **** Histogram will be used in least-squares");
    return;
  }
  if (status == '*') {
    writeLine(TERMOUT, " **** Histogram will not be used in least-squares");
    return;
  }
  // Stays null for a status letter without a text of its own; a powder histogram then gets only
  // the general line, a single-crystal one nothing.
  const char* line = nullptr;
  if (type[0] == 'P') {
    writeLine(TERMOUT, " Histogram is not ready to be used in least-squares");
    switch (status) {
      case 'R': line = " Histogram needs to be processed by MERIDOX"; break;
      case 'E': line = " Minimum d-spacing must be set before processing by MERIDOX"; break;
      case 'X': line = " Histogram is the VICTIM of an aborted MERIDOX run"; break;
    }
  } else if (type[0] == 'S') {
    switch (status) {
      case 'R': line = " Histogram needs to be processed by RUNDO"; break;
      case 'F': line = " Histogram peak positions have been determined by KESTIV"; break;
      case 'G':
        line = " Histogram peak positions determined by KESTIV, but will NOT be used";
        break;
      case 'I': line = " Histogram intensity data has been generated with QUILTRAVE"; break;
      case 'N':
        line = " New SCD histogram which has not been processed with either KESTIV or QUILTRAVE";
        break;
      case 'X': line = " Histogram is the VICTIM of an aborted RUNDO run"; break;
    }
  }
  if (line) writeLine(TERMOUT, line);
}

}  // namespace

void NXTHST(int nhst, const HistTypes& htyp, int& ihst) {
  if (nhst <= 0) return;
  if (ihst < 0) ihst = 0;
  // At most nhst steps, so the search ends even when all histograms are marked "*". With nhst = 3,
  // ihst = 2 and histogram 3 marked, the first step reaches 3, the second wraps to 1.
  for (int step = 0; step < nhst; ++step) {
    if (ihst >= nhst) {
      writeLine(TERMOUT, " **** No more histograms available ****");
      ihst = 1;
    } else {
      ++ihst;
    }
    if (typeChar(htyp, ihst, 3) != '*') return;
  }
}

void NXTPWD(int nhst, const HistTypes& htyp, int& ihst) {
  if (nhst <= 0) return;
  // Each call moves to the next histogram in use, so nhst calls are enough to meet a powder one if
  // there is any in use.
  for (int step = 0; step < nhst; ++step) {
    NXTHST(nhst, htyp, ihst);
    if (typeChar(htyp, ihst, 0) == 'P') return;
  }
}

void SELHST(int nhst, const HistTypes& /*htyp*/, int& ihst) {
  // A reference, so the answer is remembered for the next call; a number out of range is stored
  // too until the next answer replaces it.
  int& lastAnswer = editorState().lastHistogram;  // the default: the number given last in this run
  // Cleared first, so that the return without histograms gives 0 rather than the caller's old
  // number.
  ihst = 0;
  if (nhst <= 0) {
    writeLine(TERMOUT, " No histograms present");
    return;
  }
  for (int mode = 1;; mode = 0) {
    GETINT(" Enter histogram number", mode, lastAnswer);
    if (lastAnswer >= 1 && lastAnswer <= nhst) break;
    writeLine(TERMOUT, " Histogram number out of range");
  }
  ihst = lastAnswer;
  writeLine(TERMOUT, " New histogram selected");
}

void HSTSTA(int iexp, int ihst, const std::string& htyp4) {
  const std::string type = pad(htyp4, 4);
  // The title is taken from columns 3 to 62 of the record.
  const std::string title = histRecord(iexp, ihst, "  HNAM").substr(2, 60);
  const std::string kind = type.substr(0, 3);
  // This 0 is printed if the bank record yields no number, as the result of fmtRead is not
  // checked.
  int bank = 0;
  if (kind == "PNT" || kind == "PXE" || kind == "PNC" || kind == "PXC")
    fmtRead(histRecord(iexp, ihst, " BANK "), "(I5)", {&bank});
  std::string summary;
  // Both kinds show an angle but keep it in different places: PNT in columns 11 to 20 of BNKPAR,
  // PXE in the first ten of ICONS.
  if (kind == "PNT" || kind == "PXE") {
    float twoTheta = 0;
    if (kind == "PNT")
      fmtRead(histRecord(iexp, ihst, "BNKPAR"), "(10X,F10.0)", {&twoTheta});
    else
      fmtRead(histRecord(iexp, ihst, " ICONS"), "(F10.0)", {&twoTheta});
    summary = fmtWrite("(' Histogram no. ',I3,' Bank no.',I3,' Two-theta = ',F8.2,/,' Title: ',A)",
                       {ihst, bank, twoTheta, title});
  } else if (kind == "PNC") {
    float lambda = 0;
    fmtRead(histRecord(iexp, ihst, " ICONS"), "(F10.0)", {&lambda});
    summary = fmtWrite("(' Histogram no. ',I3,' Bank no.',I3,' Lambda = ',F8.5,/,' Title: ',A)",
                       {ihst, bank, lambda, title});
  } else if (kind == "PXC") {
    float lambda1 = 0, lambda2 = 0;
    fmtRead(histRecord(iexp, ihst, " ICONS"), "(2F10.0)", {&lambda1, &lambda2});
    summary =
        fmtWrite("(' Histogram no. ',I3,' Bank no.',I3,' Lambda1,lambda2 = ',2F8.5,/,' Title: ',A)",
                 {ihst, bank, lambda1, lambda2, title});
  } else {
    // Kinds other than these four, single-crystal ones among them, get number and title only.
    summary = fmtWrite("(' Histogram no. ',I3,/,' Title: ',A)", {ihst, title});
  }
  writeLine(TERMOUT, summary);
  statusLines(type);
}

}  // namespace tarq
