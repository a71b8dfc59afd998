// Standards dialogue, decay correction factor and the plot of the standards.
#include "programs/velnor/standards.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/plot/curve.h"
#include "suite/plot/device.h"
#include "suite/plot/primitives.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/store/reflfile.h"

namespace tarq {

namespace {

// a/b, or 0 where that is not a finite number (a zero mean, no weights).
double ratio(double a, double b) {
  const double r = b != 0.0 ? a / b : 0.0;
  return std::isfinite(r) ? r : 0.0;
}

// Measurements, statistics and polynomial of standard l (0-based).
void standardStatistics(int iterm, int ilist, int l, bool listData) {
  CadCom& c = CADCOM;
  DecayState& d = DECAY();
  const int n = c.NMEAS[l];
  std::array<int, 3> hkl{};
  UNPHKL(c.STDHKL[l], hkl);
  writeFmt(iterm, "(/,A,I2,A,3I5)", {" Standard no. ", l + 1, " is ", hkl[0], hkl[1], hkl[2]});
  if (ilist != iterm) {
    LINCNT(ilist, 1);
    writeFmt(ilist, "(/,A,I2,A,3I5)", {" Standard no.", l + 1, " is ", hkl[0], hkl[1], hkl[2]});
  }
  if (listData) {
    std::string line;
    for (int i = 0; i < 5; ++i) line += "  Intens   Time ";
    writeLine(iterm, line);
    line.clear();
    for (int m = 0; m < n; ++m) {
      line += fmtWrite("(F8.1,F8.0)", {c.STDI[l][m], c.STDT[l][m]});
      if ((m + 1) % 5 == 0 || m + 1 == n) {
        writeLine(iterm, line);
        line.clear();
      }
    }
  }

  // The weighted mean falls back on the plain mean where the weights do not give one.
  double wavg = ratio(c.SUMIW[l], c.SUMW[l]);
  if (!(c.SUMW[l] > 0.0) || !std::isfinite(c.SUMW[l])) wavg = ratio(c.SUMI[l], n);
  const double s = c.SUMW[l] > 0.0 ? std::sqrt(1.0 / c.SUMW[l]) : 0.0;
  double absdev = 0.0, sqdev = 0.0;
  for (int m = 0; m < n; ++m) {
    const double del = c.STDI[l][m] - wavg;
    absdev += std::abs(del);
    sqdev += del * del;
  }
  c.WAVG[l] = static_cast<float>(wavg);
  c.ADEV[l] = static_cast<float>(ratio(absdev, c.SUMI[l]));
  c.RMSD[l] = static_cast<float>(ratio(std::sqrt(sqdev / n), wavg));
  // Rounding may make the variance of equal measurements slightly negative: it is 0 then.
  const double var = std::max(0.0, c.SUMI2[l] / n - (c.SUMI[l] / n) * (c.SUMI[l] / n));
  const double q = ratio(std::sqrt(var), wavg);

  auto stats = [&](int unit, const char* avgLabel) {
    writeFmt(unit, "(A,I4,A)", {" It was measured ", n, " times"});
    writeFmt(unit, "(A,F18.2)", {avgLabel, c.WAVG[l]});
    writeFmt(unit, "(A,F18.4)", {" Sigma(I)/Avg(I) =    ", static_cast<float>(ratio(s, wavg))});
    writeFmt(unit, "(A,F16.4)", {" <abs(del(I))>/Avg(I) = ", c.ADEV[l]});
    writeFmt(unit, "(A,F16.4)", {" rms(del(I))/Avg(I) =   ", c.RMSD[l]});
    writeFmt(unit, "(A,F12.4)", {" Sqrt(<I**2>-<I>**2)/<I> is ", static_cast<float>(q)});
  };
  stats(iterm, " Avg(i) = <WI>/<W> is ");
  if (ilist != iterm) {
    LINCNT(ilist, 6);
    stats(ilist, " Avg(I) = <WI>/<W> is ");
  }

  PolyCoef& coef = d.COEF[l];
  if (n < 7) {
    coef.fill(0.0);
    coef[0] = 1.0;
    d.fitted[l] = false;
    d.M = 1;
    return;
  }
  const PolfitOutcome outcome =
      POLFIT(ilist, iterm, n, std::span<const float>(c.STDT[l].data(), n),
             std::span<const float>(c.STDI[l].data(), n), coef, d.M, d.TTOT, d.firstFit ? 1 : 0);
  d.firstFit = false;
  d.fitted[l] = outcome == PolfitOutcome::Fitted;
  d.MMAX = std::max(d.MMAX, d.M);
  double r = 0.0;
  for (int m = 0; m < n; ++m) {
    const double del = 1.0 - POLVAL(coef, c.STDT[l][m], d.M, d.TTOT);
    r += del * del;
  }
  const std::string rms =
      fmtWrite("(A,F21.4)", {" rms(del(I))/<I> = ", static_cast<float>(std::sqrt(r / n))});
  writeLine(iterm, rms);
  if (ilist != iterm) {
    LINCNT(ilist, 1);
    writeLine(ilist, rms);
  }
}

// The chosen standards, asked one number at a time.
void chooseStandards(std::vector<int>& use) {
  const int nstd = CADCOM.NSTD;
  writeLine(TERMOUT, " Which ones do you wish to use?");
  int mode = 0;
  // A standard is taken once: the list ends when every standard is in it.
  while (static_cast<int>(use.size()) < nstd) {
    int k = 0;
    GETINT(fmtWrite("(A,I3,A)", {"Standard no.", static_cast<int>(use.size()) + 1,
                                 " is? (0 to terminate list)"}),
           mode, k);
    mode = 1;
    if (k > nstd) {
      writeFmt(TERMOUT, "(A,I4,A)", {" There are only ", nstd, " standards"});
      mode = 0;
    } else if (k <= 0) {
      break;
    } else if (std::find(use.begin(), use.end(), k) != use.end()) {
      writeFmt(TERMOUT, "(A,I4,A)", {" Standard no.", k, " is in the list already"});
      mode = 0;
    } else {
      use.push_back(k);
    }
  }
}

// Slot averages of the chosen standards' normalised intensities and times, over the slots in
// which at least one of them was measured.
void measuredAverages() {
  const CadCom& c = CADCOM;
  DecayState& d = DECAY();
  d.NCURVE = 0;
  for (int l : d.USE) d.NCURVE = std::max(d.NCURVE, c.NMEAS[l - 1]);
  for (int j = 0; j < d.NCURVE; ++j) {
    double si = 0.0, st = 0.0;
    int k = 0;
    for (int l : d.USE)
      if (c.NMEAS[l - 1] > j) {
        si += c.STDI[l - 1][j];
        st += c.STDT[l - 1][j];
        ++k;
      }
    d.MEASI[j] = static_cast<float>(si / k);
    d.MEAST[j] = static_cast<float>(st / k);
  }
}

// A line for the terminal and, when the listing goes elsewhere, for the listing as well.
void terminalAndListing(int iterm, int ilist, std::string_view text) {
  writeLine(iterm, text);
  if (ilist != iterm) {
    LINCNT(ilist, 1);
    writeLine(ilist, text);
  }
}

void interpolationCurve() {
  DecayState& d = DECAY();
  measuredAverages();
  for (int j = 0; j < d.NCURVE; ++j) {
    CADCOM.AVGI[j] = d.MEASI[j];
    CADCOM.AVGT[j] = d.MEAST[j];
  }
}

void polynomialCurve() {
  CadCom& c = CADCOM;
  DecayState& d = DECAY();
  // Without a fitted standard the averaged polynomial is the constant 1.
  d.MMAX = std::max(d.MMAX, 1);
  d.ACOEF.fill(0.0);
  for (int i = 0; i < d.MMAX; ++i) {
    for (int l : d.USE) d.ACOEF[i] += d.COEF[l - 1][i];
    d.ACOEF[i] /= static_cast<double>(d.USE.size());
  }
  // The scale comes from the standards that were fitted (the others have no fitted intensity).
  double sum = 0.0;
  int k = 0;
  for (int l : d.USE)
    if (d.fitted[l - 1]) {
      sum += ratio(d.COEF[l - 1][20], c.WAVG[l - 1]);
      ++k;
    }
  d.D = k > 0 ? sum / k : 1.0;
  if (!(d.D > 0.0) || !std::isfinite(d.D)) d.D = 1.0;

  for (int j = 0; j < d.NMAX; ++j)
    for (int l = 0; l < c.NSTD; ++l)
      if (c.NMEAS[l] > j) c.STDI[l][j] = static_cast<float>(c.STDI[l][j] / d.D);
  d.YMIN = static_cast<float>(d.YMIN / d.D);
  d.YMAX = static_cast<float>(d.YMAX / d.D);
  measuredAverages();
  // The curve's times: those of the first chosen standard measured in the slot.
  for (int j = 0; j < d.NCURVE; ++j) {
    for (int l : d.USE)
      if (c.NMEAS[l - 1] > j) {
        c.AVGT[j] = c.STDT[l - 1][j];
        break;
      }
    c.AVGI[j] = static_cast<float>(POLVAL(d.ACOEF, c.AVGT[j], d.MMAX, d.TTOT));
  }
}

}  // namespace

DecayState& DECAY() {
  static DecayState s;
  return s;
}

void standardsDialogue(int iterm, int ilist, std::string_view base, std::string_view fileName,
                       float ttot) {
  CadCom& c = CADCOM;
  DecayState& d = DECAY();
  d.TTOT = ttot;
  const bool listData =
      askLetter("Do you wish to list the standard reflection data? (Y,<N>)", 0) == 'Y';
  d.NMAX = 0;
  for (int l = 0; l < c.NSTD; ++l) {
    d.NMAX = std::max(d.NMAX, c.NMEAS[l]);
    standardStatistics(iterm, ilist, l, listData);
  }

  for (int j = 0; j < d.NMAX; ++j) {
    double si = 0.0, st = 0.0;
    int k = 0;
    for (int l = 0; l < c.NSTD; ++l) {
      if (c.NMEAS[l] <= j) continue;
      // A standard without a usable mean has no decay to show: it counts as 1.
      const float v = c.WAVG[l] != 0.0f ? c.STDI[l][j] / c.WAVG[l] : 1.0f;
      c.STDI[l][j] = std::isfinite(v) ? v : 1.0f;
      si += c.STDI[l][j];
      st += c.STDT[l][j];
      ++k;
      d.YMIN = std::min(d.YMIN, c.STDI[l][j]);
      d.YMAX = std::max(d.YMAX, c.STDI[l][j]);
    }
    c.AVGI[j] = static_cast<float>(si / k);
    c.AVGT[j] = static_cast<float>(st / k);
  }
  d.NCURVE = d.NMAX;

  const char plot = askLetter("Plot the standards? (<N>/Y/X=EXIT)", 0);
  if (plot == 'X') stop(StopKind::UserEnd, "VELNOR terminated");
  if (plot == 'Y') {
    PLTDEV(base);
    STDPLT(0, fileName, d.YMIN, d.YMAX, d.TTOT);
  }

  d.USE.clear();
  if (askLetter("Use all of the standards? (<Y>,N)", 0) == 'N') {
    chooseStandards(d.USE);
  } else {
    for (int l = 1; l <= c.NSTD; ++l) d.USE.push_back(l);
  }
  // The correction applied is said on the listing too, the permanent record of the import.
  if (d.USE.empty()) {
    terminalAndListing(iterm, ilist, " Data will not be corrected: no standards are used");
    return;
  }

  if (askLetter("Do you want to use polynomial fit? (<Y>,N)", 0) == 'N') {
    d.mode = CorrectionMode::Interpolation;
    terminalAndListing(iterm, ilist,
                       " Data will be corrected by linear interpolation between standards");
    interpolationCurve();
  } else {
    d.mode = CorrectionMode::Polynomial;
    terminalAndListing(iterm, ilist, " Data will be corrected with the polynomial fit");
    polynomialCurve();
  }
  if (plot == 'Y') STDPLT(1, fileName, d.YMIN, d.YMAX, d.TTOT);
}

void plotFrame(std::string_view xlab, std::string_view ylab) {
  drawFrameBox();
  PLTTXT(0.0f, -0.75f, 0.175f, 0.0f, xlab);
  PLTTXT(-0.5f, 0.0f, 0.175f, 90.0f, ylab);
}

void startCorrection() {
  DECAY().J = 2;
  DECAY().substituted = 0;
}

void reportSubstitutes(int iterm, int ilist) {
  const int n = DECAY().substituted;
  if (n == 0) return;
  terminalAndListing(
      iterm, ilist,
      fmtWrite("(A,I6,A)", {" The correction curve was not positive for", n, " reflections:"}));
  terminalAndListing(iterm, ilist,
                     " they were corrected with the nearest measured average of the standards");
}

float correctionFactor(float t) {
  const CadCom& c = CADCOM;
  DecayState& d = DECAY();
  double v = std::nan("");
  if (d.mode == CorrectionMode::Polynomial) {
    v = POLVAL(d.ACOEF, t, d.MMAX, d.TTOT);
  } else if (d.NCURVE >= 2) {
    // J (1-based) only moves forward: the interval of the last reflection, or a later one.
    while (d.J < d.NCURVE && c.AVGT[d.J - 1] <= t) ++d.J;
    const double t0 = c.AVGT[d.J - 2], t1 = c.AVGT[d.J - 1];
    const double f = (t - t0) / (t1 - t0);
    v = (1.0 - f) * c.AVGI[d.J - 2] + f * c.AVGI[d.J - 1];
  }
  const float cf = static_cast<float>(1.0 / v);
  if (v > 0.0 && std::isfinite(cf)) return cf;
  // Where the curve gives no positive value (extrapolated past zero, a single slot, equal slot
  // times), the nearest measured slot average stands in; the reflections that got it are counted.
  ++d.substituted;
  int best = -1;
  for (int j = 0; j < d.NCURVE; ++j) {
    const float inv = 1.0f / d.MEASI[j];
    if (!(d.MEASI[j] > 0.0f) || !std::isfinite(inv)) continue;
    if (best < 0 || std::abs(d.MEAST[j] - t) < std::abs(d.MEAST[best] - t)) best = j;
  }
  return best >= 0 ? 1.0f / d.MEASI[best] : 1.0f;
}

void STDPLT(int mode, std::string_view name, float ymin, float ymax, float ts) {
  const CadCom& c = CADCOM;
  const DecayState& d = DECAY();
  PLTBEG();
  PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
  PLTSTY(1, 1, 1);
  PLTTXT(0.5f, 8.0f, 0.175f, 0.0f, "Standard reflections plot");
  PLTTXT(0.5f, 7.6f, 0.175f, 0.0f, name);
  plotFrame("Xray exposure time", "Relative value");
  const float e = (ymax - ymin) / 7.5f * 0.3f;
  const float ytop = ymax + e * static_cast<float>(c.NSTD + 1);
  PLTAXS(1.0f, ts, ymin, ytop);
  float ytext = 7.1f, ymark = ytop;
  for (int l = 0; l < c.NSTD; ++l) {
    PLTSTY(1, 0, l + 2);
    PLTSYM(4 - l, 0.1f);
    PLTXY(c.STDT[l], c.STDI[l], c.NMEAS[l], -1);
    const float one = 1.0f;
    PLTXY(std::span<const float>(&one, 1), std::span<const float>(&ymark, 1), 1, -1);
    std::array<int, 3> hkl{};
    UNPHKL(c.STDHKL[l], hkl);
    PLTTXT(0.5f, ytext, 0.15f, 0.0f,
           fmtWrite("(A,3I3,A,F9.0,2(A,F6.4))",
                    {" = ", hkl[0], hkl[1], hkl[2], " I =", c.WAVG[l], " Sig-I/I =", c.ADEV[l],
                     " rms(Del-I)/I =", c.RMSD[l]}));
    ytext -= 0.3f;
    ymark -= e;
  }
  PLTXY(c.AVGT, c.AVGI, d.NCURVE, 0);
  PLTTXT(0.5f, ytext, 0.15f, 0.0f,
         mode == 0 ? "Solid line connects the average values" : "Data correction = solid line");
  PLTSTY(1, 5, 1);
  const std::array<float, 2> x{1.0f, ts}, y{1.0f, 1.0f};
  PLTXY(x, y, 2, 0);
  PLTSTY(1, 1, 1);
  PLTHCP();
}

}  // namespace tarq
