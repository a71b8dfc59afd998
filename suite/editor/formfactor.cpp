// Form-factor menu, the X-ray and magnetic editors, their data points and the least-squares fit.
#include "suite/editor/formfactor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/atomtypes.h"
#include "suite/editor/fields.h"
#include "suite/editor/menu.h"
#include "suite/editor/solvent.h"
#include "suite/plot/curve.h"
#include "suite/plot/device.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/numerics.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/store/runstart.h"
#include "suite/xtal/normal.h"

namespace tarq {

namespace {

using Coef = std::array<float, 9>;

void say(std::string_view line) { writeLine(TERMOUT, line); }

std::string askType(std::string_view prompt, int mode) {
  // Eight blanks set the buffer length for the name; the upper-casing afterwards lets a type typed
  // in small letters match the keys.
  std::string name(8, ' ');
  GETSTR(prompt, mode, name);
  UPCASE(name);
  return name;
}

std::string recordText(int iexp, const std::string& key, bool& found) {
  std::string k = key, t(68, ' ');
  // READEXP gives 0 for a record that exists. Callers need found to tell a missing record from one
  // that holds only blanks.
  found = READEXP(iexp, k, t) == 0;
  return t;
}

// NOLINTNEXTLINE(readability-non-const-parameter): fmtRead writes through g
int readCoef(std::string_view text, std::string_view format, Coef& c, float* g = nullptr) {
  // The Lande g factor shares the j2 record, so it is read as a tenth item in the same call. A
  // caller that passes g needs a format with a tenth field, such as (9F7.0,F5.0).
  if (g)
    return fmtRead(text, format,
                   {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], g});
  return fmtRead(text, format, {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]});
}

// Fields of a coefficient set as a stored text: the A's and C with aDec decimals, the B's with
// bDec, each with fewer where needed; nothing when one cannot fit its field at all.
std::optional<std::string> coefText(const Coef& c, int aDec, int bDec) {
  std::string t;
  for (int i = 0; i < 9; ++i) {
    // Odd indices 1, 3, 5 and 7 are the B's; the A's and C sit at even ones, so C takes aDec. In
    // seven columns 123.4567 does not fit with four decimals and becomes 123.457. The nine fields
    // make 63 characters.
    const auto f = fixedField(c[i], 7, i % 2 == 1 ? bDec : aDec);
    if (!f) return std::nullopt;
    t += *f;
  }
  return t;
}

// The help listing of the X-ray and magnetic editors: the fit line once data points are present,
// the Lande g line for the magnetic one.
void sayEditorHelp(std::string_view kind, bool withFit, bool withLande, std::string_view update) {
  say("  <?> - Type this help listing");
  say("  A a - Edit " + std::string(kind) + " form factor data for atom type \"a\"");
  say("  C   - Change values of coefficients ");
  say("  E   - Edit form factor data");
  if (withFit) say("  F   - Fit form factor coeffs. to data");
  if (withLande) say("  G   - Modify Lande g factor");
  say("  L   - List the current values and information");
  say("  R   - Read form factor data from file ");
  say("  P   - Plot form factor curve");
  say("  U   - Update experiment file with " + std::string(update));
  say("  X   - Exit to least squares editing menu");
}

void refuseUpdate() { say(" Coefficients too large to be stored - experiment file not updated"); }

float formFactor(const Coef& c, float s) {
  const float sq = s * s;
  float f = c[8];
  // Term k takes its A from c[2k] and its B from c[2k+1], with C last at c[8]. At s = 0 each
  // exponential is 1, so the result is the sum of the A's and C.
  for (int k = 0; k < 4; ++k) f += c[2 * k] * std::exp(-c[2 * k + 1] * sq);
  return f;
}

void listSet(std::string_view heading, std::string_view code, const Coef& c, bool withZero,
             std::string_view zeroLabel) {
  // The heading and the zero label become quoted literals inside the format, so neither may
  // contain an apostrophe. The atom code is passed as data for the A item instead.
  std::string format = "(' " + std::string(heading) +
                       "',A,' are',/,' A1,B1,A2,B2  =',4F10.5,/,"
                       "' A3,B3,A4,B4,C=',5F10.5";
  // The extra value is f(0): with s = 0 the exponentials are 1, leaving A1 + A2 + A3 + A4 + C.
  if (withZero)
    say(fmtWrite(format + ",/,' " + std::string(zeroLabel) + " = ',F10.5)",
                 {code, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                  c[0] + c[2] + c[4] + c[6] + c[8]}));
  else
    say(fmtWrite(format + ")", {code, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]}));
}

// Asks the nine coefficients: term k with prompts "<lead>A(k) & B(k)" and "<lead>B(k)", then C.
void askCoef(std::string_view lead, Coef& c) {
  const std::string l(lead);
  for (int k = 1; k <= 4; ++k) {
    const std::string d = std::to_string(k);
    // k counts from 1 as the prompts do, so k = 1 fills c[0] and c[1], and k = 4 fills c[6] and
    // c[7].
    GETREL(l + "A(" + d + ") & B(" + d + ")", -1, c[2 * k - 2]);
    GETREL(l + "B(" + d + ")", 1, c[2 * k - 1]);
  }
  GETREL(l + "C", -1, c[8]);
}

// The two numbers at the start of a data-file line, separated by blanks, by a comma, or by a comma
// with blanks around it: false when there are not two.
bool twoNumbers(std::string_view line, float& s, float& f) {
  float v[2];
  std::size_t at = 0;
  for (float& out : v) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // The item runs to the next blank, tab or comma. Two commas in a row give an empty second
    // item, and the line is then refused.
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    const std::string item(line.substr(at, end - at));
    // strtof alone would also accept words such as "nan" and "inf" and hexadecimal numbers; the
    // character list keeps them out.
    if (item.empty() || item.find_first_not_of("0123456789+-.eEdD") != std::string::npos)
      return false;
    std::string c = item;
    // Fortran programs write double-precision exponents with D, which strtof does not know: 1.5D-2
    // becomes 1.5e-2, that is 0.015.
    std::replace(c.begin(), c.end(), 'd', 'e');
    std::replace(c.begin(), c.end(), 'D', 'e');
    char* stop = nullptr;
    const float value = std::strtof(c.c_str(), &stop);
    // The whole item must be used up, which refuses 1.2.3 or 3-4, and the value must be finite,
    // which refuses an overflow such as 1e99.
    if (stop != c.c_str() + c.size() || !std::isfinite(value)) return false;
    out = value;
    // Blanks around a comma belong to that one separator.
    at = end;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at < line.size() && line[at] == ',') ++at;
  }
  // The results are set only once both items have been read, so a refused line leaves the caller's
  // values as they were.
  s = v[0];
  f = v[1];
  return true;
}

// R of both editors: asks for a data file and reads its points.
void readDataFile(std::string_view prompt, bool magnetic, int& nobs, FFPoints& x, FFPoints& y) {
  std::string name(80, ' ');
  int unit = 10;
  for (;;) {
    while (rtrim(name).empty()) GETSTR(prompt, 0, name);
    // A name that begins with $ goes to SYSCMD instead of being opened. Blanking the name
    // afterwards makes the inner loop ask again.
    if (name[0] == '$') {
      SYSCMD();
      name = std::string(80, ' ');
      continue;
    }
    if (upcase(rtrim(name)) == "QUIT") stop(StopKind::UserEnd, "Run terminated in EDTMFF");
    FREUNT(unit);
    // A directory opens but holds no lines: it is no data file.
    std::error_code ec;
    if (!std::filesystem::is_directory(std::string(rtrim(name)), ec) &&
        openUnit(unit, rtrim(name), {.status = OpenStatus::Old, .input = true}) == 0)
      break;
    say(magnetic ? " File " + std::string(rtrim(name)) + " does not exist"
                 : " File does not exist");
    // The failed name has to be blanked, or the prompt loop would be skipped and the same file
    // tried again without end.
    name = std::string(80, ' ');
  }
  say(" Reading from data file: " + name);
  // The new file replaces the points held so far instead of adding to them. This happens only
  // after a file has been opened.
  nobs = 0;
  bool more = false;
  std::string line;
  while (readLine(unit, line) == 0) {
    float s = 0, f = 0;
    // A heading at the top of the file therefore ends the reading at once and leaves no points.
    if (!twoNumbers(line, s, f)) break;
    // The test comes after a line has been recognised as a point, so the message about dropped
    // points appears for a 101st point but not for a file of exactly 100.
    if (nobs == MAXFFP) {
      more = true;
      break;
    }
    x[nobs] = s;
    y[nobs] = f;
    ++nobs;
  }
  closeUnit(unit);
  if (more) say(" Only the first 100 points are kept");
  say(fmtWrite(magnetic ? "(I5,A)" : "(I3,A)", {nobs, " points in file."}));
}

// The plot of a calculated curve of 100 points with the data points.
void plotCurve(const FFPoints& xc, const FFPoints& yc, int nobs, const FFPoints& x,
               const FFPoints& y, const std::string& title1, std::string_view ylab) {
  // The run's hardcopy file, which this may be the first plot to open, is the experiment's own.
  PLTDEV(runStart().name);
  // The title is two lines of 66 characters joined in one string; the padding keeps the second
  // line at its fixed place.
  const std::string title =
      pad(title1, 66) +
      pad(nobs > 0 ? "Observed values and calculated curve" : "Calculated curve", 66);
  // Only the first nobs entries of x and y are points, so the spans are cut to that length. The
  // last calculated abscissa, 1.98 for X-ray and 0.99 for magnetic curves, is passed as the upper
  // limit.
  PLTCRV(MAXFFP, xc, yc, 0.0f, xc[MAXFFP - 1], nobs, std::span<const float>(x).first(nobs),
         std::span<const float>(y).first(nobs), 5, title, "Sin theta/lambda", ylab, 0, {});
}

// The X-ray and magnetic form-factor editors: one menu, the kind deciding the records, texts and
// the magnetic editor's <j2> set and Lande g factor.
class FormFactorEditor {
 public:
  FormFactorEditor(int iexp, bool magnetic) : iexp_(iexp), magnetic_(magnetic) {}

  // Options work on the members and return what the menu does next: askNext for the prompt, or a
  // letter to go straight on to that option, as 'L' after a change of coefficients.
  void run() {
    EditorMenu menu;
    // The prompt is a function because its text depends on nobs_: F is offered only while there
    // are data points, and these come and go through E and R.
    menu.prompt = [this] {
      return std::string(magnetic_ ? "Magnetic" : " X-ray") +
             " form factor editing options - (<?>,A,C,E," + (nobs_ > 0 ? "F," : "") +
             (magnetic_ ? "G," : "") + "L,P,R,U,X)";
    };
    menu.help = [this] { help(); };
    menu.options['A'] = [this] { return magnetic_ ? magneticType() : xrayType(); };
    menu.options['C'] = [this] { return change(); };
    menu.options['E'] = [this] {
      EDTFFD(nobs_, x_, y_);
      return askNext;
    };
    // F stays registered even without points; fit() itself refuses it then, so that the listing
    // still follows.
    menu.options['F'] = [this] { return fit(); };
    if (magnetic_) menu.options['G'] = [this] { return lande(); };
    menu.options['L'] = [this] {
      list();
      return askNext;
    };
    menu.options['P'] = [this] {
      plot();
      return askNext;
    };
    menu.options['R'] = [this] {
      readDataFile(magnetic_ ? "Enter form factor file name ($,QUIT)"
                             : " Enter form factor file name ($,QUIT)",
                   magnetic_, nobs_, x_, y_);
      return askNext;
    };
    menu.options['U'] = [this] {
      update();
      return askNext;
    };
    // Starting with A sets code_ before options that build a record key from it, such as U, can be
    // chosen.
    runMenu(menu, 'A');
  }

 private:
  void help() const {
    sayEditorHelp(magnetic_ ? "magnetic" : "X-ray", nobs_ > 0, magnetic_,
                  magnetic_ ? "new coefficients" : "coefficients");
  }

  // With a four-character code the key has 12 characters: six for " AFAC ", four for the code and
  // two for the suffix. The blanks in the suffixes count.
  std::string key(std::string_view suffix) const { return " AFAC " + code_ + std::string(suffix); }

  MenuNext xrayType() {
    std::string name = askType(" Enter atom type ", 1);
    // A blank type would make a record of no atom type.
    while (rtrim(name).empty()) name = askType(" Enter atom type ", 0);
    std::string frag;
    // code_ becomes the key part for all later reads and writes of this editor. The fragment is
    // not needed here; neutronLength() is the one that uses it.
    ATKEYF(name, code_, frag);
    bool found = false;
    const std::string text = recordText(iexp_, key("  "), found);
    if (!found) say(" Atom " + code_ + " not known - a new type will be defined");
    // Clearing first keeps coefficients of the type edited before from showing up under the new
    // one.
    j0_.fill(0.0f);
    if (readCoef(text, "(9F7.4)", j0_) != 0) KEYERR(key("  "));
    return 'L';
  }

  MenuNext magneticType() {
    // The loop ends only with a type that has an X-ray record, the one with the blank suffix. The
    // magnetic records themselves may be missing; that is merely reported further down.
    for (int mode = 1;; mode = 0) {
      const std::string name = askType("Enter atom type ", mode);
      // No type named X or QUIT exists: these, and an empty answer, leave the editor, which
      // otherwise could not be left while no type has X-ray data.
      const std::string_view typed = rtrim(name);
      if (typed.empty() || typed == "X" || typed == "QUIT") return 'X';
      std::string frag;
      ATKEYF(name, code_, frag);
      bool found = false;
      recordText(iexp_, key("  "), found);
      if (found) break;
      say(" Atom " + code_ + " not found - try again");
    }
    bool found = false;
    j0_.fill(0.0f);
    j2_.fill(0.0f);
    g_ = 0.0f;
    std::string text = recordText(iexp_, key(" M"), found);
    // As in Fortran, a decimal point in the field overrides the decimals of the format, so F7.0
    // reads both the four-decimal A's and the three-decimal B's that update() writes.
    if (readCoef(text, "(9F7.0)", j0_) != 0) KEYERR(key(" M"));
    if (!found) say(" No <j0> form factor information for " + code_ + " is present.");
    text = recordText(iexp_, key(" N"), found);
    if (readCoef(text, "(9F7.0,F5.0)", j2_, &g_) != 0) KEYERR(key(" N"));
    if (!found) say(" No <j2> form factor information for " + code_ + " is present.");
    return 'L';
  }

  MenuNext change() {
    if (!magnetic_) {
      askCoef(" Enter ", j0_);
      return 'L';
    }
    askCoef("Enter ", j0_);
    std::string answer(1, ' ');
    GETSTR("Do you want to modify the <j2> values (Y/<N>)?", 1, answer);
    UPCASE(answer);
    // Only Y leads to the j2 questions; with another answer the j2 set keeps its values.
    if (answer == "Y") askCoef("Enter <j2> ", j2_);
    return 'L';
  }

  // Without data points F is no option: refused with the help listing; the listing follows, as
  // it follows every fit.
  MenuNext fit() {
    if (nobs_ > 0) {
      FITFFC(nobs_, x_, y_, j0_);
      if (magnetic_) {
        // With g = 2 the factor 1 - g/2 in plot() is 0, and the j2 set is cleared as well, so the
        // curve drawn is that of the j0 set, the one set that FITFFC works on.
        g_ = 2.0f;
        j2_.fill(0.0f);
      }
    } else {
      sayIllegalOption('F');
      help();
    }
    return 'L';
  }

  MenuNext lande() {
    say(fmtWrite("(A,F6.3)", {" Current Lande g factor = ", g_}));
    // Flags 0 makes both limits allowed values, so 0 and 2 themselves are accepted.
    RDLIMR("Enter new Lande g factor (0-2)", 1, 0.0f, 2.0f, 0, g_);
    say(fmtWrite("(A,F6.3)", {" New Lande g factor = ", g_}));
    // Going on to U stores the new g at once. Since update() writes whole records, the current j0
    // and j2 sets are stored with it, including changes not yet saved.
    return 'U';
  }

  void list() const {
    if (!magnetic_) {
      say(" F-factor is expressed in the form : ");
      say(" A(I)*EXP(-B(I)*SQ) + C , I=1 to 4");
      say(" where SQ is (Sin theta/lambda)**2 ");
      listSet("X-ray form-factor coeffs.  for ", code_.substr(0, 2), j0_, true, "ff(0)");
      return;
    }
    for (const char* line :
         {" <j0> F-factor is expressed in the form : ", " A(I)*EXP(-B(I)*SQ) + C , I=1 to 4",
          " <j2> F-factor is expressed in the form : ", " [A(I)*EXP(-B(I)*SQ) + C]*SQ , I=1 to 4",
          " where SQ is (Sin theta/lambda)**2 "})
      say(line);
    listSet("<j0> Magnetic form-factor coeffs. for ", code_, j0_, true, "mff(0)");
    // No value at zero is listed for the j2 set: its terms are multiplied by s squared and vanish
    // there.
    listSet("<j2> Magnetic form-factor coeffs. for ", code_, j2_, false, "");
    say(fmtWrite("(A,F6.3)", {" Lande g factor = ", g_}));
  }

  void plot() const {
    FFPoints xc{}, yc{};
    for (int n = 0; n < MAXFFP; ++n) {
      if (!magnetic_) {
        // The X-ray curve runs from 0 to 1.98 in steps of 0.02; the magnetic one below takes steps
        // of 0.01 and ends at 0.99.
        xc[n] = static_cast<float>(n) * 0.02f;
        yc[n] = formFactor(j0_, xc[n]);
        continue;
      }
      const float s = static_cast<float>(n) * 0.01f, sq = s * s;
      float f = j0_[8] + sq * j2_[8];
      for (int i = 0; i < 4; ++i)
        f += j0_[2 * i] * std::exp(-j0_[2 * i + 1] * sq) +
             (1.0f - g_ / 2.0f) * sq * j2_[2 * i] * std::exp(-j2_[2 * i + 1] * sq);
      xc[n] = s;
      yc[n] = f;
    }
    if (magnetic_)
      plotCurve(xc, yc, nobs_, x_, y_, "Magnetic form factor for " + code_, "Mag. scat. fac.");
    else
      plotCurve(xc, yc, nobs_, x_, y_, "X-ray form factor for " + code_, "X-ray scat. fac.");
  }

  void update() {
    if (!magnetic_) {
      if (const auto t = coefText(j0_, 4, 4))
        WRITEXP(iexp_, key("  "), *t);
      else
        refuseUpdate();
      return;
    }
    // All texts are made before the first write. If one value does not fit, neither record is
    // touched, and the j0 and j2 records cannot end up from different states.
    const auto t0 = coefText(j0_, 4, 3), t2 = coefText(j2_, 4, 3);
    const auto tg = fixedField(g_, 5, 3);
    if (!t0 || !t2 || !tg) {
      refuseUpdate();
      return;
    }
    WRITEXP(iexp_, key(" M"), *t0);
    // The 63 characters of the j2 set and the five of g fill the 68 characters of a record
    // exactly.
    WRITEXP(iexp_, key(" N"), *t2 + *tg);
  }

  int iexp_;
  bool magnetic_;
  // Entries of x_ and y_ from nobs_ on are not points and may hold leftovers of deleted ones.
  int nobs_ = 0;
  FFPoints x_{}, y_{};
  Coef j0_{}, j2_{};  // the X-ray set, or the magnetic <j0> and <j2> sets
  float g_ = 0.0f;    // the Lande g factor
  std::string code_ = std::string(4, ' ');
};

void neutronLength(int iexp) {
  const std::string name = askType(" Enter atom type ", 0);
  std::string code, frag;
  ATKEYF(name, code, frag);
  // The scattering length is stored under the fragment key, not under the code that the X-ray and
  // magnetic records use.
  const std::string key = " AFAC " + frag;
  bool found = false;
  std::string text = recordText(iexp, key, found);
  // An unknown type is refused here, whereas xrayType() lets one be defined: the rest of the
  // record, such as the atomic weight, could not be filled in from this question.
  if (!found) {
    say(" Atom " + frag + " is not known");
    return;
  }
  float aw = 0, b = 0;
  if (fmtRead(text, "(F7.0,F6.0)", {&aw, &b}) != 0) KEYERR(key);
  say(fmtWrite("(A,F6.3)", {" The current neutron scattering length is", b}));
  GETREL("Enter new neutron scattering length", 1, b);
  const auto w = fixedField(aw, 7, 2), v = fixedField(b, 6, 3);
  if (!w || !v) {
    say(" Value too large to be stored - experiment file not updated");
    return;
  }
  // The record is rewritten as a whole. Weight and scattering length take columns 1 to 13 (7 + 6),
  // and the text from column 14 on is carried over unchanged.
  WRITEXP(iexp, key, *w + *v + text.substr(13));
}

}  // namespace

void RDLIMR(std::string_view prompt, int mode, float lo, float hi, int flags, float& val) {
  for (;;) {
    GETREL(prompt, mode, val);
    mode = 0;
    // With lo = 0 and bit 0 set, an answer of exactly 0 is refused as too small; without the bit
    // it passes. Bit 1 does the same for hi.
    const bool small = val < lo || ((flags & 1) && val <= lo);
    const bool large = val > hi || ((flags & 2) && val >= hi);
    if (small) say(fmtWrite("(A,F6.3,A)", {" Value", val, " too small"}));
    if (large) say(fmtWrite("(A,F6.3,A)", {" Value", val, " too large"}));
    if (!small && !large) return;
  }
}

void FFMENU(int iexp, int /*iphs*/) {
  EditorMenu menu;
  menu.prompt = [] { return std::string(" Form factor editing options - (<?>,M,N,R,S,X)"); };
  menu.help = [] {
    for (const char* line :
         {"  <?> - Type this help listing", "  M   - Edit magnetic form factor info",
          "  N a _ Edit the neutron scattering length of atom type \"a\"",
          "  R   - Edit X-ray form factor info", "  S   - Edit solvent scattering info",
          "  X   - Exit to least squares menu"})
      say(line);
  };
  // The editors called here return nothing, so the wrapper supplies the askNext that a menu option
  // has to give back.
  const auto option = [](auto run) {
    return [run] {
      run();
      return askNext;
    };
  };
  menu.options['M'] = option([iexp] { EDTMFF(iexp); });
  menu.options['R'] = option([iexp] { EDTXFF(iexp); });
  menu.options['S'] = option([iexp] { EDTSLV(iexp); });
  menu.options['N'] = option([iexp] { neutronLength(iexp); });
  runMenu(menu, askNext);
}

// The editor object lives for one visit only. Data points and coefficients not stored with U are
// gone after X, and the next visit starts from the records.
void EDTXFF(int iexp) { FormFactorEditor(iexp, false).run(); }

void EDTMFF(int iexp) { FormFactorEditor(iexp, true).run(); }

void EDTFFD(int& nobs, FFPoints& x, FFPoints& y) {
  const int nobs0 = nobs;
  // R restores these copies, so it undoes all changes made since this call, not just the last one.
  const FFPoints x0 = x, y0 = y;
  if (nobs == MAXFFP) say(" No more points can be added.");
  const auto sort = [&] {
    std::array<int, MAXFFP> index{};
    SRTREL(nobs, x, index);
    // The reordering needs copies, since writing in place would overwrite values still to be
    // moved. index counts from 1: {2, 3, 1} puts the old second point first, then the third, then
    // the first.
    const FFPoints xw = x, yw = y;
    for (int i = 0; i < nobs; ++i) {
      x[i] = xw[index[i] - 1];
      y[i] = yw[index[i] - 1];
    }
  };
  // An item number that names no point changes nothing.
  const auto item = [&](std::string_view prompt) {
    int k = 0;
    GETINT(prompt, 1, k);
    if (k >= 1 && k <= nobs) return k;
    say(fmtWrite("(A,I4,A)", {" There is no point", k, " - nothing changed"}));
    return 0;
  };
  std::string answer = "L";
  for (;;) {
    GETSTR(" Form factor data editing options - (<?>,D,I,L,M,R,X)", 1, answer);
    UPCASE(answer);
    const char command = answer[0];
    // x, y and nobs are the caller's own variables, so leaving needs no copying back and the
    // changes stay.
    if (command == 'X') return;
    if (command == 'D' && nobs > 0) {
      if (const int k = item(" Item number to delete ?")) {
        // Deleting point 2 of 4 moves points 3 and 4 down one place each; the count drops only
        // afterwards because the loop needs the old one.
        for (int i = k; i < nobs; ++i) x[i - 1] = x[i], y[i - 1] = y[i];
        --nobs;
      }
    } else if (command == 'I' && nobs < MAXFFP) {
      float s = 0.0f, f = 0.0f;
      GETREL(" Enter Sin-t/Lam & FF", 1, s);
      GETREL(" Enter FF", 1, f);
      // The point goes behind the last one, for which the test nobs < MAXFFP guarantees room, and
      // the sort then moves it to its place.
      x[nobs] = s;
      y[nobs] = f;
      ++nobs;
      sort();
    } else if (command == 'L') {
      if (nobs == 0) {
        say(" No form factor data present");
      } else {
        say(" #  Sin-theta/lambda   Form factor");
        for (int i = 0; i < nobs; ++i) say(fmtWrite("(I3,2(5X,F12.4))", {i + 1, x[i], y[i]}));
      }
    } else if (command == 'M' && nobs > 0) {
      if (const int k = item(" Item number to modify ?")) {
        GETREL(" New Sin-t/Lam & FF", 1, x[k - 1]);
        GETREL(" New FF", 1, y[k - 1]);
        // A changed abscissa can alter the order, so item numbers may differ after a modification.
        sort();
      }
    } else if (command == 'R' && nobs0 > 0) {
      nobs = nobs0;
      x = x0;
      y = y0;
    } else {
      if (command != '?' && command != ' ') sayIllegalOption(command);
      for (const char* line :
           {"  <?> - Type this help listing", "  D   - Delete data point",
            "  I   - Insert data point", "  L   - List data points", "  M   - Modify data point",
            "  R   - Reset to original values", "  X   - Exit to least squares menu"})
        say(line);
    }
  }
}

void FITFFC(int nobs, std::span<const float> x, std::span<const float> y, Coef& coef) {
  int nt = 0;
  for (int k = 0; k < 4; ++k)
    if (coef[2 * k] != 0.0f) ++nt;
  if (nt == 0) {
    say(" Insufficient no. of terms");
    return;
  }
  // Two parameters for each term and one for C: four terms give 9, which is the size of the arrays
  // below.
  const int np = 2 * nt + 1;
  say(fmtWrite("(A,I2,A)", {" Least squares fit for", nt, " terms"}));
  if (nobs <= np) {
    // chi-squared needs more points than parameters.
    say(fmtWrite("(A,I3,A,I2,A)", {" Only", nobs, " points for", np, " parameters - no fit"}));
    return;
  }
  std::array<float, 9> p{};
  // The order inside the fit differs from that of coef: C comes first, then A1, B1, A2, B2 and so
  // on. Odd indices of p are thus A's and even ones from 2 on are B's.
  p[0] = coef[8];
  for (int k = 0; k < nt; ++k) p[2 * k + 1] = coef[2 * k], p[2 * k + 2] = coef[2 * k + 1];
  // The model is not linear in the B's, so each cycle builds the equations anew around the current
  // parameters.
  for (int cycle = 0;; ++cycle) {
    std::array<float, 45> a{};
    std::array<float, 9> b{}, d{};
    std::array<int, 10> ip{};
    double sumAbs = 0, sumObs = 0, sumWObs2 = 0, sumWD2 = 0;
    for (int n = 0; n < nobs; ++n) {
      const double s = x[n], fo = y[n], s2 = s * s;
      // The weight is 1 at s = 0.5 and falls off on both sides, to about 0.78 at s = 0 and s = 1.
      const double w = std::exp(-(s - 0.5) * (s - 0.5));
      std::array<double, 9> der{};
      double fc = p[0];
      der[0] = 1.0;
      for (int k = 0; k < nt; ++k) {
        const double arg = -double(p[2 * k + 2]) * s2;
        // A negative B makes the exponent positive. From 3 on, where exp would be about 20.09, the
        // constant 20 stands in and keeps the sums from overflowing.
        const double e = arg < 3.0 ? std::exp(arg) : 20.0;
        fc += p[2 * k + 1] * e;
        der[2 * k + 1] = e;
        // Derivative with respect to B, which is -A s^2 exp(-B s^2); the one with respect to A is
        // the exponential itself.
        der[2 * k + 2] = -p[2 * k + 1] * e * s2;
      }
      const double delta = fo - fc;
      sumAbs += std::fabs(delta);
      sumObs += fo;
      sumWObs2 += w * fo * fo;
      sumWD2 += w * delta * delta;
      // Sums the normal equations. The matrix is symmetric, so only j >= i is stored: 45 elements
      // for nine parameters.
      for (int i = 0; i < np; ++i) {
        b[i] += static_cast<float>(w * delta * der[i]);
        for (int j = i; j < np; ++j)
          a[packedIndex(np, i + 1, j + 1)] += static_cast<float>(w * der[i] * der[j]);
      }
    }
    const double r = sumObs != 0 ? 100.0 * sumAbs / sumObs : 0.0;
    const double wr = sumWObs2 > 0 ? 100.0 * std::sqrt(sumWD2 / sumWObs2) : 0.0;
    // The check nobs > np above keeps this divisor at 1 or more.
    const double chi2 = sumWD2 / (nobs - np);
    // The worse the weighted fit, the smaller the part of the shift that is applied: wr = 16
    // percent gives 0.5. The limits hold it between 0.1 and 0.9, so wr = 1 gives 0.9.
    const double damp = std::clamp(wr > 0 ? std::pow(wr, -0.25) : 0.9, 0.1, 0.9);
    say(fmtWrite("(' Cycle',I4,' RP= ',G10.3,' RPW= ',G10.3,' CHISQ= ',G10.3,' DAMP= ',F6.4)",
                 {cycle, r, wr, chi2, damp}));
    float dlog = 0;
    NMSCAL(np, 0, 1.0f, a, b, d);
    NMINVS(np, a, b, dlog, ip, 1, 0);
    NMUNSC(np, 0, 1.0f, d, a, b);
    say(" PARM.NO.   NEW VALUE     SHIFT        ERROR       SHIFT/ERROR");
    for (int j = 0; j < np; ++j) {
      const double diag = a[packedIndex(np, j + 1, j + 1)];
      // From here b holds the shifts and the diagonal of a the variances before scaling by
      // chi-squared. A negative diagonal element counts as 0, since its root would not be a
      // number.
      const double sigma = std::sqrt(chi2) * std::sqrt(std::max(diag, 0.0));
      const double shift = b[j];
      const double ratio = shift != 0 && sigma > 0 ? shift / sigma : 0.0;
      // Only the damped shift is added, while the table prints the full one, so the new value
      // differs from the old by less than the SHIFT column says.
      p[j] = static_cast<float>(p[j] + damp * shift);
      // Odd j are the A's, which are held at -1 or above; C and the B's are not limited.
      if (j % 2 == 1 && p[j] < -1.0f) p[j] = -1.0f;
      say(fmtWrite("(1X,I6,3E15.6,F10.2)", {j + 1, p[j], shift, sigma, ratio}));
    }
    std::string answer(1, ' ');
    GETSTR("Do you want another cycle (<Y>/N)?", 0, answer);
    UPCASE(answer);
    if (answer == "N") break;
  }
  // coef changes only here, after the last cycle, so the early returns above leave it as it was.
  // Pairs beyond the first nt are not touched.
  coef[8] = p[0];
  for (int k = 0; k < nt; ++k) coef[2 * k] = p[2 * k + 1], coef[2 * k + 1] = p[2 * k + 2];
}

}  // namespace tarq
