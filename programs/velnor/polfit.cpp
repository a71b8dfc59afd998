// Least-squares polynomial fit of a standard's decay, with the search for the number of terms.
#include "programs/velnor/polfit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/xtal/matinv.h"

namespace tarq {

namespace {

// Values in the edit descriptor desc, perLine to a line.
void writeValues(int unit, std::string_view desc, int perLine, std::span<const double> v) {
  // The line goes out after perLine values and again after the last one, so a short final row is
  // still printed; an empty v prints nothing.
  std::string line;
  for (std::size_t i = 0; i < v.size(); ++i) {
    line += fmtWrite("(" + std::string(desc) + ")", {v[i]});
    if ((i + 1) % perLine == 0 || i + 1 == v.size()) {
      writeLine(unit, line);
      line.clear();
    }
  }
}

// A line for the terminal (when the listing goes elsewhere) and for the listing.
void terminalAndListing(int ilist, int iterm, int n, const std::string& text) {
  // n is the number of lines that text takes on the listing page. When the listing is the
  // terminal, the text is written only once.
  if (ilist != iterm) writeLine(iterm, text);
  LINCNT(ilist, n);
  writeLine(ilist, text);
}

// The fit's coefficients and errors, printed as the 4-byte reals they are stored as elsewhere.
std::vector<double> asStored(std::span<const double> v) {
  std::vector<double> r(v.begin(), v.end());
  for (double& x : r) x = static_cast<float>(x);
  return r;
}

// Polynomial in x with m coefficients c.
double horner(std::span<const double> c, int m, double x) {
  // Works from the highest power down: c = {1, 2, 3} at x = 2 gives 3, then 3*2+2 = 8, then 8*2+1
  // = 17. With m of 0 or less the result is 0.
  double p = 0.0;
  for (int i = m - 1; i >= 0; --i) p = p * x + c[i];
  return p;
}

void dialogue(int iterm, int n, int& m) {
  PolfitSettings& s = polfitSettings();
  if (s.c == 0.0f) s.c = 0.01f;
  // The caller's m is replaced here, so the dialogue starts from 2 terms whatever an earlier fit
  // returned.
  m = 2;
  writeLine(iterm, " Fitting of standards to a polynomial");
  writeFmt(iterm,
           "(' Default number of terms (M) is: ',I2,' The convergence criterion (C) is: ',F6.4)",
           {m, s.c});
  GETINT("Enter the initial number of terms (2-20), M", 0, m);
  GETREL("Enter the convergence criterion, C", 1, s.c);
  std::string a(1, s.search);
  GETSTR("Do you want to search for \"best\" number of terms (<Y>/N)?", 0, a);
  UPCASE(a);
  s.search = a[0];
  // An entered criterion of 0 falls back to the default as well.
  if (s.c == 0.0f) s.c = 0.01f;
  (void)n;
}

}  // namespace

PolfitSettings& polfitSettings() {
  // One object lasts for the whole run; the dialogue and POLFIT change it by reference, so their
  // changes carry over to later fits.
  static PolfitSettings s;
  return s;
}

double POLVAL(std::span<const double> coef, double t, int m, double ts) {
  if (m <= 1 || ts == 0.0) return coef[0];
  // The cap at kMaxTerms keeps coef[20], the constant term before normalisation, from being taken
  // as a coefficient.
  return horner(coef, std::min(m, kMaxTerms), t / ts);
}

// Each pass of the loop fits m terms and prints the trial before judging it. An accepted trial is
// kept and, while searching, m grows by one; a refused trial steps m back to the kept one. Only
// the kept trial is normalised and returned.
PolfitOutcome POLFIT(int ilist, int iterm, int n, std::span<const float> t,
                     std::span<const float> y, PolyCoef& coef, int& m, float ts, int first) {
  PolfitSettings& s = polfitSettings();
  if (first != 0) dialogue(iterm, n, m);
  // The starting number of terms is clamped on every call: a value carried over from another
  // standard may exceed what this one's measurements can determine.
  if (m <= 0) m = 2;
  // With 5 measurements a requested 4 becomes min(4, 5/2, 20) = 2; with a single measurement n/2
  // is 0 and the outer max restores 1.
  m = std::max(1, std::min({m, n / 2, kMaxTerms}));
  if (s.c == 0.0f) s.c = 0.01f;
  writeFmt(iterm, "(' Number of terms  = ',I2,' Convergence crit. = ',F10.5)", {m, s.c});

  const bool searching = s.search != 'N';
  double sumY = 0.0, sumY2 = 0.0;
  for (int j = 0; j < n; ++j) {
    sumY += y[j];
    sumY2 += static_cast<double>(y[j]) * y[j];
  }

  PolfitOutcome outcome = PolfitOutcome::Fitted;
  std::vector<double> kept, keptErr;  // the accepted trial of this call
  double keptConst = 0.0;
  if (n <= 0)
    outcome = PolfitOutcome::NoData;
  else if (!(ts > 0.0f) || !std::isfinite(ts))
    outcome = PolfitOutcome::ZeroTimeScale;

  // Residuals below the 4-byte resolution of the intensities cannot be improved upon.
  const double negligible = sumY2 * 3.6e-15;
  // Large enough that the first trial of a search passes the improvement test below for ordinary
  // intensities.
  double s0 = 1e30;
  while (outcome == PolfitOutcome::Fitted) {
    // Normal equations of the design matrix x(j)^(k-1), accumulated in double precision.
    std::vector<double> a(static_cast<std::size_t>(kMaxTerms) * m, 0.0), b(m, 0.0);
    std::vector<double> pw(m);
    for (int j = 0; j < n; ++j) {
      // Times are scaled by ts before the powers are formed, so the coefficients hold only for
      // t/ts and POLVAL must be given the same ts.
      const double x = static_cast<double>(t[j]) / ts;
      pw[0] = 1.0;
      for (int k = 1; k < m; ++k) pw[k] = pw[k - 1] * x;
      for (int k = 0; k < m; ++k) {
        b[k] += pw[k] * y[j];
        // Element (i, k) of the matrix is at i + kMaxTerms*k: the column stride stays 20 however
        // small m is, and MATINV is told so.
        for (int i = 0; i < m; ++i) a[i + kMaxTerms * k] += pw[i] * pw[k];
      }
    }
    double det = 0.0;
    // The inverse replaces the matrix in a. It gives the coefficients just below and, through its
    // diagonal, their variances further down; a det of 0 is acted on only after the trial is
    // printed.
    MATINV(std::span<double>(a), kMaxTerms, m, det);
    std::vector<double> c(m, 0.0);
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < m; ++k) c[i] += a[i + kMaxTerms * k] * b[k];

    // Rows of seven, rounded up, plus the blank line and the title: 8 terms count as 2 + 2 = 4
    // lines.
    LINCNT(ilist, (m + 6) / 7 + 2);
    writeLine(ilist, "");
    writeLine(ilist, " Coefficients of normalization polynomial");
    writeValues(ilist, "G16.6", 7, asStored(c));

    LINCNT(ilist, (n + 3) / 4 + 3);
    writeLine(ilist, "");
    writeLine(ilist, " Polynomial, evaluated at standard reflections");
    std::string head;
    for (int i = 0; i < 4; ++i) head += "  ir   nm-refl     poly   del(j)";
    writeLine(ilist, head);
    double sum = 0.0;
    std::string line;
    for (int j = 0; j < n; ++j) {
      const double p = POLVAL(c, t[j], m, ts);
      const double d = y[j] - p;
      sum += d * d;
      line += fmtWrite("(I4,' ',3F9.0)", {j + 1, static_cast<double>(y[j]), p, d});
      if ((j + 1) % 4 == 0 || j + 1 == n) {
        writeLine(ilist, line);
        line.clear();
      }
    }
    terminalAndListing(ilist, iterm, 1,
                       fmtWrite("(' Sum of the squares of the residuals =',G15.6,' M =',I3)",
                                {static_cast<double>(static_cast<float>(sum)), m}));

    // With no degrees of freedom the errors are not determined: they are given as 0.
    const double sigma = n > m ? std::sqrt(sum / (n - m)) : 0.0;
    bool rejected = det == 0.0;
    std::vector<double> err(m, 0.0);
    for (int k = 0; k < m && !rejected; ++k) {
      const double v = a[k + kMaxTerms * k];
      // Written as a negation so that a NaN variance is rejected too.
      if (!(v > 0.0))
        rejected = true;
      else
        err[k] = sigma * std::sqrt(v);
    }
    if (rejected) {
      // Returns m to the size of the last accepted trial. If the first trial fails, kept stays
      // empty and the constant curve is used instead.
      m -= 1;
      break;
    }
    LINCNT(ilist, (m + 4) / 5 + 1);
    writeLine(ilist, " Errors for polynomial coefficients");
    writeValues(ilist, "G16.6", 5, asStored(err));

    const bool exact = sum <= negligible;
    // One more term must lower the residual sum by more than the factor 1 + C. With C = 0.01 and
    // s0 = 100, a sum of 99.5 gives 1.005 and is refused, while 90 gives 1.11 and is accepted.
    // Testing exact first avoids dividing by a sum of 0.
    if (searching && !exact && s0 / sum <= 1.0 + s.c) {
      m -= 1;
      break;
    }
    kept = c;
    keptErr = err;
    keptConst = c[0];
    if (!searching || exact) break;
    s0 = sum;
    // Stopping at n - 1 terms leaves at least one degree of freedom; one term more would make n -
    // m zero and the errors undetermined.
    if (m == kMaxTerms || m >= n - 1) break;
    m += 1;
  }
  if (outcome == PolfitOutcome::Fitted && kept.empty()) outcome = PolfitOutcome::FirstRejected;
  if (outcome == PolfitOutcome::Fitted && (keptConst == 0.0 || !std::isfinite(keptConst)))
    outcome = PolfitOutcome::ZeroConstant;

  coef.fill(0.0);
  std::vector<double> normErr;
  if (outcome == PolfitOutcome::Fitted) {
    for (int k = 0; k < m; ++k) {
      // m equals the size of kept here, on whichever path the loop ended. Dividing by the constant
      // term makes coef[0] equal to 1.
      coef[k] = static_cast<float>(kept[k] / keptConst);
      normErr.push_back(static_cast<float>(keptErr[k] / keptConst));
    }
    coef[20] = static_cast<float>(keptConst);
  } else {
    // Indexed by the outcome's value, so the texts must stay in the order of PolfitOutcome.
    static const char* const why[] = {
        "", " No measurements to fit", " The time scale is 0: no polynomial can be fitted",
        " No acceptable fit: a coefficient has no positive variance",
        " The fitted constant term is 0: the polynomial cannot be normalised"};
    writeLine(iterm, why[static_cast<int>(outcome)]);
    if (ilist != iterm) {
      LINCNT(ilist, 1);
      writeLine(ilist, why[static_cast<int>(outcome)]);
    }
    writeLine(iterm, " The standard is given the constant curve 1");
    m = 1;
    coef[0] = 1.0;
    coef[20] = n > 0 ? static_cast<float>(sumY / n) : 0.0f;
    normErr.push_back(0.0);
  }
  writeLine(iterm, "");
  writeLine(iterm, " Coefficients of normalization polynomial");
  writeValues(iterm, "G16.6", 7, std::span<const double>(coef.data(), m));
  writeLine(iterm, " Errors for polynomial coefficients");
  writeValues(iterm, "G16.6", 5, normErr);

  // p0 is 1 by the normalisation, so pt reads directly as the fraction of the starting intensity
  // at time ts.
  const double p0 = POLVAL(coef, 0.0, m, ts), pt = POLVAL(coef, ts, m, ts);
  const std::string at = fmtWrite("(' Polynomial evaluated at 0. and',F8.0,2F10.5)", {ts, p0, pt});
  if (ilist != iterm) writeLine(iterm, at);
  LINCNT(ilist, 2);
  writeLine(ilist, at);
  writeFmt(ilist, "(' Data rescaled with polynomial containing',I3,' terms')", {m});
  // Later fits use their starting number of terms as given, unless the dialogue turns the search
  // on again.
  s.search = 'N';
  return outcome;
}

}  // namespace tarq
