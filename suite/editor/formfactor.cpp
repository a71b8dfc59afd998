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
#include "suite/editor/solvent.h"
#include "suite/plot/curve.h"
#include "suite/plot/device.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/numerics.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/xtal/normal.h"

namespace tarq {

namespace {

using Coef = std::array<float, 9>;

void say(std::string_view line) { writeLine(TERMOUT, line); }

void illegal(char command) {
  say(std::string(" *** Illegal option - ") + command + " - try again ***");
}

std::string askType(std::string_view prompt, int mode) {
  std::string name(8, ' ');
  GETSTR(prompt, mode, name);
  UPCASE(name);
  return name;
}

std::string recordText(int iexp, const std::string& key, bool& found) {
  std::string k = key, t(68, ' ');
  found = READEXP(iexp, k, t) == 0;
  return t;
}

int readCoef(std::string_view text, std::string_view format, Coef& c, float* g = nullptr) {
  if (g)
    return fmtRead(text, format, {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], g});
  return fmtRead(text, format, {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]});
}

// Fields of a coefficient set as a stored text: the A's and C with aDec decimals, the B's with
// bDec, each with fewer where needed; nothing when one cannot fit its field at all.
std::optional<std::string> coefText(const Coef& c, int aDec, int bDec) {
  std::string t;
  for (int i = 0; i < 9; ++i) {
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
  for (int k = 0; k < 4; ++k) f += c[2 * k] * std::exp(-c[2 * k + 1] * sq);
  return f;
}

void listSet(std::string_view heading, std::string_view code, const Coef& c, bool withZero,
             std::string_view zeroLabel) {
  std::string format = "(' " + std::string(heading) + "',A,' are',/,' A1,B1,A2,B2  =',4F10.5,/,"
                       "' A3,B3,A4,B4,C=',5F10.5";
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
    GETREL(l + "A(" + d + ") & B(" + d + ")", -1, c[2 * k - 2]);
    GETREL(l + "B(" + d + ")", 1, c[2 * k - 1]);
  }
  GETREL(l + "C", -1, c[8]);
}

// The two numbers at the start of a data-file line: false when there are not two.
bool twoNumbers(std::string_view line, float& s, float& f) {
  float v[2];
  std::size_t at = 0;
  for (float& out : v) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    const std::string item(line.substr(at, end - at));
    if (item.empty() || item.find_first_not_of("0123456789+-.eEdD") != std::string::npos) return false;
    std::string c = item;
    std::replace(c.begin(), c.end(), 'd', 'e');
    std::replace(c.begin(), c.end(), 'D', 'e');
    char* stop = nullptr;
    const float value = std::strtof(c.c_str(), &stop);
    if (stop != c.c_str() + c.size() || !std::isfinite(value)) return false;
    out = value;
    at = end < line.size() && line[end] == ',' ? end + 1 : end;
  }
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
        openUnit(unit, rtrim(name), {OpenStatus::Old, Access::Sequential}) == 0)
      break;
    say(magnetic ? " File " + std::string(rtrim(name)) + " does not exist" : " File does not exist");
    name = std::string(80, ' ');
  }
  say(" Reading from data file: " + name);
  nobs = 0;
  bool more = false;
  std::string line;
  while (readLine(unit, line) == 0) {
    float s = 0, f = 0;
    if (!twoNumbers(line, s, f)) break;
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
void plotCurve(const FFPoints& xc, const FFPoints& yc, int nobs, const FFPoints& x, const FFPoints& y,
               const std::string& title1, std::string_view ylab) {
  PLTDEV("Form Factor");
  const std::string title =
      pad(title1, 66) + pad(nobs > 0 ? "Observed values and calculated curve" : "Calculated curve", 66);
  PLTCRV(MAXFFP, xc, yc, 0.0f, xc[MAXFFP - 1], nobs, std::span<const float>(x).first(nobs),
         std::span<const float>(y).first(nobs), 5, title, "Sin theta/lambda", ylab, 0, {});
}

void neutronLength(int iexp) {
  const std::string name = askType(" Enter atom type ", 0);
  std::string code, frag;
  ATKEYF(name, code, frag);
  const std::string key = " AFAC " + frag;
  bool found = false;
  std::string text = recordText(iexp, key, found);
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
  WRITEXP(iexp, key, *w + *v + text.substr(13));
}

}  // namespace

void RDLIMR(std::string_view prompt, int mode, float lo, float hi, int flags, float& val) {
  for (;;) {
    GETREL(prompt, mode, val);
    mode = 0;
    const bool small = val < lo || ((flags & 1) && val <= lo);
    const bool large = val > hi || ((flags & 2) && val >= hi);
    if (small) say(fmtWrite("(A,F6.3,A)", {" Value", val, " too small"}));
    if (large) say(fmtWrite("(A,F6.3,A)", {" Value", val, " too large"}));
    if (!small && !large) return;
  }
}

void FFMENU(int iexp, int /*iphs*/) {
  char command = ' ';
  while (command != 'X') {
    command = askLetter(" Form factor editing options - (<?>,M,N,R,S,X)", 1);
    switch (command) {
      case 'M': EDTMFF(iexp); break;
      case 'R': EDTXFF(iexp); break;
      case 'S': EDTSLV(iexp); break;
      case 'N': neutronLength(iexp); break;
      case 'X': break;
      default:
        if (command != '?' && command != ' ') illegal(command);
        for (const char* line : {"  <?> - Type this help listing", "  M   - Edit magnetic form factor info",
                                 "  N a _ Edit the neutron scattering length of atom type \"a\"",
                                 "  R   - Edit X-ray form factor info", "  S   - Edit solvent scattering info",
                                 "  X   - Exit to least squares menu"})
          say(line);
    }
  }
}

void EDTXFF(int iexp) {
  int nobs = 0;
  FFPoints x{}, y{};
  Coef coef{};
  std::string code(4, ' ');
  char command = 'A';
  for (;;) {
    bool chained = false;
    switch (command) {
      case 'A': {
        std::string name = askType(" Enter atom type ", 1);
        // A blank type would make a record of no atom type.
        while (rtrim(name).empty()) name = askType(" Enter atom type ", 0);
        std::string frag;
        ATKEYF(name, code, frag);
        bool found = false;
        const std::string text = recordText(iexp, " AFAC " + code + "  ", found);
        if (!found) say(" Atom " + code + " not known - a new type will be defined");
        coef.fill(0.0f);
        if (readCoef(text, "(9F7.4)", coef) != 0) KEYERR(" AFAC " + code + "  ");
        command = 'L', chained = true;
        break;
      }
      case 'C':
        askCoef(" Enter ", coef);
        command = 'L', chained = true;
        break;
      case 'E': EDTFFD(nobs, x, y); break;
      case 'L':
        say(" F-factor is expressed in the form : ");
        say(" A(I)*EXP(-B(I)*SQ) + C , I=1 to 4");
        say(" where SQ is (Sin theta/lambda)**2 ");
        listSet("X-ray form-factor coeffs.  for ", code.substr(0, 2), coef, true, "ff(0)");
        break;
      case 'P': {
        FFPoints xc{}, yc{};
        for (int n = 0; n < MAXFFP; ++n) {
          xc[n] = static_cast<float>(n) * 0.02f;
          yc[n] = formFactor(coef, xc[n]);
        }
        plotCurve(xc, yc, nobs, x, y, "X-ray form factor for " + code, "X-ray scat. fac.");
        break;
      }
      case 'R': readDataFile(" Enter form factor file name ($,QUIT)", false, nobs, x, y); break;
      case 'U':
        if (const auto t = coefText(coef, 4, 4))
          WRITEXP(iexp, " AFAC " + code + "  ", *t);
        else
          refuseUpdate();
        break;
      case 'X': return;
      default:
        if (command == 'F' && nobs > 0) {
          FITFFC(nobs, x, y, coef);
          command = 'L', chained = true;
          break;
        }
        if (command != '?' && command != ' ') illegal(command);
        sayEditorHelp("X-ray", nobs > 0, false, "coefficients");
        // A refused fit is followed by the listing, as every fit is.
        if (command == 'F') command = 'L', chained = true;
        break;
    }
    if (chained) continue;
    command = askLetter(nobs > 0 ? " X-ray form factor editing options - (<?>,A,C,E,F,L,P,R,U,X)"
                                 : " X-ray form factor editing options - (<?>,A,C,E,L,P,R,U,X)",
                        1);
  }
}

void EDTMFF(int iexp) {
  int nobs = 0;
  FFPoints x{}, y{};
  Coef j0{}, j2{};
  float g = 0.0f;
  std::string code(4, ' ');
  char command = 'A';
  for (;;) {
    bool chained = false;
    switch (command) {
      case 'A': {
        int mode = 1;
        bool leave = false;
        for (;;) {
          const std::string name = askType("Enter atom type ", mode);
          // No type named X or QUIT exists: these, and an empty answer, leave the editor, which
          // otherwise could not be left while no type has X-ray data.
          const std::string_view typed = rtrim(name);
          if (typed.empty() || typed == "X" || typed == "QUIT") {
            leave = true;
            break;
          }
          std::string frag;
          ATKEYF(name, code, frag);
          bool found = false;
          recordText(iexp, " AFAC " + code + "  ", found);
          if (found) break;
          say(" Atom " + code + " not found - try again");
          mode = 0;
        }
        if (leave) return;
        bool found = false;
        j0.fill(0.0f);
        j2.fill(0.0f);
        g = 0.0f;
        std::string text = recordText(iexp, " AFAC " + code + " M", found);
        if (readCoef(text, "(9F7.0)", j0) != 0) KEYERR(" AFAC " + code + " M");
        if (!found) say(" No <j0> form factor information for " + code + " is present.");
        text = recordText(iexp, " AFAC " + code + " N", found);
        if (readCoef(text, "(9F7.0,F5.0)", j2, &g) != 0) KEYERR(" AFAC " + code + " N");
        if (!found) say(" No <j2> form factor information for " + code + " is present.");
        command = 'L', chained = true;
        break;
      }
      case 'C': {
        askCoef("Enter ", j0);
        std::string answer(1, ' ');
        GETSTR("Do you want to modify the <j2> values (Y/<N>)?", 1, answer);
        UPCASE(answer);
        if (answer == "Y") askCoef("Enter <j2> ", j2);
        command = 'L', chained = true;
        break;
      }
      case 'E': EDTFFD(nobs, x, y); break;
      case 'G':
        say(fmtWrite("(A,F6.3)", {" Current Lande g factor = ", g}));
        RDLIMR("Enter new Lande g factor (0-2)", 1, 0.0f, 2.0f, 0, g);
        say(fmtWrite("(A,F6.3)", {" New Lande g factor = ", g}));
        command = 'U', chained = true;
        break;
      case 'L':
        for (const char* line : {" <j0> F-factor is expressed in the form : ", " A(I)*EXP(-B(I)*SQ) + C , I=1 to 4",
                                 " <j2> F-factor is expressed in the form : ",
                                 " [A(I)*EXP(-B(I)*SQ) + C]*SQ , I=1 to 4", " where SQ is (Sin theta/lambda)**2 "})
          say(line);
        listSet("<j0> Magnetic form-factor coeffs. for ", code, j0, true, "mff(0)");
        listSet("<j2> Magnetic form-factor coeffs. for ", code, j2, false, "");
        say(fmtWrite("(A,F6.3)", {" Lande g factor = ", g}));
        break;
      case 'P': {
        FFPoints xc{}, yc{};
        for (int n = 0; n < MAXFFP; ++n) {
          const float s = static_cast<float>(n) * 0.01f, sq = s * s;
          float f = j0[8] + sq * j2[8];
          for (int i = 0; i < 4; ++i)
            f += j0[2 * i] * std::exp(-j0[2 * i + 1] * sq) +
                 (1.0f - g / 2.0f) * sq * j2[2 * i] * std::exp(-j2[2 * i + 1] * sq);
          xc[n] = s;
          yc[n] = f;
        }
        plotCurve(xc, yc, nobs, x, y, "Magnetic form factor for " + code, "Mag. scat. fac.");
        break;
      }
      case 'R': readDataFile("Enter form factor file name ($,QUIT)", true, nobs, x, y); break;
      case 'U': {
        const auto t0 = coefText(j0, 4, 3), t2 = coefText(j2, 4, 3);
        const auto tg = fixedField(g, 5, 3);
        if (!t0 || !t2 || !tg) {
          refuseUpdate();
          break;
        }
        WRITEXP(iexp, " AFAC " + code + " M", *t0);
        WRITEXP(iexp, " AFAC " + code + " N", *t2 + *tg);
        break;
      }
      case 'X': return;
      default:
        if (command == 'F' && nobs > 0) {
          FITFFC(nobs, x, y, j0);
          g = 2.0f;
          j2.fill(0.0f);
          command = 'L', chained = true;
          break;
        }
        if (command != '?' && command != ' ') illegal(command);
        sayEditorHelp("magnetic", nobs > 0, true, "new coefficients");
        if (command == 'F') command = 'L', chained = true;
        break;
    }
    if (chained) continue;
    command = askLetter(nobs > 0 ? "Magnetic form factor editing options - (<?>,A,C,E,F,G,L,P,R,U,X)"
                                 : "Magnetic form factor editing options - (<?>,A,C,E,G,L,P,R,U,X)",
                        1);
  }
}

void EDTFFD(int& nobs, FFPoints& x, FFPoints& y) {
  const int nobs0 = nobs;
  const FFPoints x0 = x, y0 = y;
  if (nobs == MAXFFP) say(" No more points can be added.");
  const auto sort = [&] {
    std::array<int, MAXFFP> index{};
    SRTREL(nobs, x, index);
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
    if (command == 'X') return;
    if (command == 'D' && nobs > 0) {
      if (const int k = item(" Item number to delete ?")) {
        for (int i = k; i < nobs; ++i) x[i - 1] = x[i], y[i - 1] = y[i];
        --nobs;
      }
    } else if (command == 'I' && nobs < MAXFFP) {
      float s = 0.0f, f = 0.0f;
      GETREL(" Enter Sin-t/Lam & FF", 1, s);
      GETREL(" Enter FF", 1, f);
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
        sort();
      }
    } else if (command == 'R' && nobs0 > 0) {
      nobs = nobs0;
      x = x0;
      y = y0;
    } else {
      if (command != '?' && command != ' ') illegal(command);
      for (const char* line : {"  <?> - Type this help listing", "  D   - Delete data point",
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
  const int np = 2 * nt + 1;
  say(fmtWrite("(A,I2,A)", {" Least squares fit for", nt, " terms"}));
  if (nobs <= np) {
    // chi-squared needs more points than parameters.
    say(fmtWrite("(A,I3,A,I2,A)", {" Only", nobs, " points for", np, " parameters - no fit"}));
    return;
  }
  std::array<float, 9> p{};
  p[0] = coef[8];
  for (int k = 0; k < nt; ++k) p[2 * k + 1] = coef[2 * k], p[2 * k + 2] = coef[2 * k + 1];
  for (int cycle = 0;; ++cycle) {
    std::array<float, 45> a{};
    std::array<float, 9> b{}, d{};
    std::array<int, 10> ip{};
    double sumAbs = 0, sumObs = 0, sumWObs2 = 0, sumWD2 = 0;
    for (int n = 0; n < nobs; ++n) {
      const double s = x[n], fo = y[n], s2 = s * s;
      const double w = std::exp(-(s - 0.5) * (s - 0.5));
      std::array<double, 9> der{};
      double fc = p[0];
      der[0] = 1.0;
      for (int k = 0; k < nt; ++k) {
        const double arg = -double(p[2 * k + 2]) * s2;
        const double e = arg < 3.0 ? std::exp(arg) : 20.0;
        fc += p[2 * k + 1] * e;
        der[2 * k + 1] = e;
        der[2 * k + 2] = -p[2 * k + 1] * e * s2;
      }
      const double delta = fo - fc;
      sumAbs += std::fabs(delta);
      sumObs += fo;
      sumWObs2 += w * fo * fo;
      sumWD2 += w * delta * delta;
      for (int i = 0; i < np; ++i) {
        b[i] += static_cast<float>(w * delta * der[i]);
        for (int j = i; j < np; ++j) a[packedIndex(np, i + 1, j + 1)] += static_cast<float>(w * der[i] * der[j]);
      }
    }
    const double r = sumObs != 0 ? 100.0 * sumAbs / sumObs : 0.0;
    const double wr = sumWObs2 > 0 ? 100.0 * std::sqrt(sumWD2 / sumWObs2) : 0.0;
    const double chi2 = sumWD2 / (nobs - np);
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
      const double sigma = std::sqrt(chi2) * std::sqrt(std::max(diag, 0.0));
      const double shift = b[j];
      const double ratio = shift != 0 && sigma > 0 ? shift / sigma : 0.0;
      p[j] = static_cast<float>(p[j] + damp * shift);
      if (j % 2 == 1 && p[j] < -1.0f) p[j] = -1.0f;
      say(fmtWrite("(1X,I6,3E15.6,F10.2)", {j + 1, p[j], shift, sigma, ratio}));
    }
    std::string answer(1, ' ');
    GETSTR("Do you want another cycle (<Y>/N)?", 0, answer);
    UPCASE(answer);
    if (answer == "N") break;
  }
  coef[8] = p[0];
  for (int k = 0; k < nt; ++k) coef[2 * k] = p[2 * k + 1], coef[2 * k + 1] = p[2 * k + 2];
}

}  // namespace tarq
