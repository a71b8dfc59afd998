// Solvent scattering correction editor.
#include "suite/editor/solvent.h"

#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/constraints.h"
#include "suite/editor/fields.h"
#include "suite/editor/histsel.h"
#include "suite/editor/menu.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"

namespace tarq {

namespace {

// Edits one histogram's solvent correction at a time, through a letter-driven menu working on a
// single in-memory copy of its record. Option H loads that copy and passes on to L, which shows
// it; C, V and D change part of it and write the whole record back at once. H must therefore run
// before any option that writes, which is why the menu starts there. K works on constraints across
// histograms and leaves the copy alone.
struct Solvent {
  float asolv = 0.0f;
  float usolv = 0.0f;
  // Asolv's flag, then Usolv's. The length must stay 2, because the damping factor follows
  // directly in the record.
  std::string flags = "NN";
  int damp = 0;
};

std::string solventKey(int ihst) { return HSTKEY(ihst) + "FSOLV "; }

Solvent readSolvent(int iexp, int ihst) {
  Solvent s;
  std::string key = solventKey(ihst);
  std::string text(68, ' ');
  // A failed read is not an error here: the histogram starts from zeros, "NN" and damping 0.
  if (READEXP(iexp, key, text) != 0) return s;
  if (fmtRead(text, "(2F10.0,3X,A,I5)", {&s.asolv, &s.usolv, &s.flags, &s.damp}) != 0) KEYERR(key);
  // Blank flag columns count as no refinement.
  if (s.flags == "  ") s.flags = "NN";
  return s;
}

// Fills 30 columns: 10 + 10 for the values, 3 blanks, 2 flags and 5 for damping, matching the
// format in readSolvent.
void writeSolvent(int iexp, int ihst, const Solvent& s) {
  // The values were refused on entry when they cannot fit, or were read from these fields.
  const std::string text = fixedField(s.asolv, 10, 3).value_or(std::string(10, ' ')) +
                           fixedField(s.usolv, 10, 3).value_or(std::string(10, ' ')) + "   " +
                           s.flags + fmtWrite("(I5)", {s.damp});
  WRITEXP(iexp, solventKey(ihst), text);
}

// A value for a 10-column field, asked again while it cannot be stored.
void askValue(std::string_view prompt, int mode, float& value) {
  const float old = value;
  for (;;) {
    GETREL(prompt, mode, value);
    if (fixedField(value, 10, 3)) return;
    writeLine(TERMOUT, " Value too large to be stored - try again");
    // Drops the refused number, so the next ask starts from the value held on entry.
    value = old;
    // A retry uses mode 0 even when the first ask came with mode 1, as for Usolv.
    mode = 0;
  }
}

// A refinement flag: one upper-cased character; "/" leaves the flag and answers false.
bool askFlag(std::string_view prompt, char& flag) {
  std::string answer(1, ' ');
  GETSTR(prompt, 1, answer);
  UPCASE(answer);
  if (answer == "/") return false;
  flag = answer[0];
  return true;
}

void help() {
  for (const char* line :
       {" Solvent scattering correction editing options", "  <?> - Type this help listing",
        "  C   - Change solvent scat. facs.", "  D   - Change damping factors",
        "  H m - Select new histogram \"m\"", "  K t - Set constraints on solvent scat. facs.",
        "  L   - List the current values and refinement flags", "  N   - Select next histogram",
        "  V   - Set refinement flags", "  X   - Exit to overall parameter editing menu"})
    writeLine(TERMOUT, line);
}

}  // namespace

void EDTSLV(int iexp) {
  writeLine(TERMOUT, " Editing solvent scattering factors");
  int nhst = 0;
  HistTypes htyp;
  GETHTP(iexp, nhst, htyp);
  // Keys of histogram 0 do not exist: without histograms there is nothing to edit.
  if (nhst <= 0) {
    writeLine(TERMOUT, " No histograms present");
    return;
  }
  int ihst = 0;
  NXTHST(nhst, htyp, ihst);
  std::string type = pad(htyp[static_cast<std::size_t>(ihst - 1)], 4);
  Solvent s;
  // One-shot switch: while true, the next pass through H keeps ihst instead of asking for a
  // histogram.
  bool takeCurrent = true;
  EditorMenu menu;
  menu.prompt = [] {
    return std::string(" Solvent scattering correction editing options - (<?>,C,D,H,K,L,N,V,X)");
  };
  menu.help = help;
  menu.firstMode = 0;
  menu.helpMode = 0;
  menu.options['H'] = [&]() -> MenuNext {
    if (takeCurrent)
      takeCurrent = false;
    else
      SELHST(nhst, htyp, ihst);
    // Histogram numbers start at 1, array places at 0.
    type = pad(htyp[static_cast<std::size_t>(ihst - 1)], 4);
    s = readSolvent(iexp, ihst);
    return 'L';
  };
  menu.options['L'] = [&] {
    HSTSTA(iexp, ihst, type);
    writeLine(TERMOUT, "   Asolv     Usolv    ref.flag damp");
    writeLine(TERMOUT, fmtWrite("(1X,2F10.3,7X,A,I5)", {s.asolv, s.usolv, s.flags, s.damp}));
    return askNext;
  };
  menu.options['C'] = [&]() -> MenuNext {
    askValue("Enter Asolv & Usolv", 0, s.asolv);
    askValue("Enter Usolv", 1, s.usolv);
    writeSolvent(iexp, ihst, s);
    return 'L';
  };
  menu.options['V'] = [&] {
    // "/" at the first question keeps both flags and skips the second; at the second it keeps only
    // Usolv's.
    if (askFlag("Enter refinement flag for Asolv and Usolv (Y/<N>)", s.flags[0]))
      askFlag("Enter refinement flag for Usolv (Y/<N>)", s.flags[1]);
    writeSolvent(iexp, ihst, s);
    return askNext;
  };
  menu.options['D'] = [&] {
    RDDAMP("Fsolv", s.damp);
    writeSolvent(iexp, ihst, s);
    return askNext;
  };
  menu.options['K'] = [&] {
    EDTCON(iexp, nhst, htyp, "FS1 ", "Asolv");
    EDTCON(iexp, nhst, htyp, "FS2 ", "Usolv");
    return askNext;
  };
  menu.options['N'] = [&]() -> MenuNext {
    NXTPWD(nhst, htyp, ihst);
    type = pad(htyp[static_cast<std::size_t>(ihst - 1)], 4);
    // Without this, H would ask for a histogram straight after NXTPWD has chosen one.
    takeCurrent = true;
    return 'H';
  };
  // Starting at another option could write the defaults in s over a stored record.
  runMenu(menu, 'H');
}

}  // namespace tarq
