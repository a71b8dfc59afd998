// Psi-scan dialogue: finding, listing, plotting and saving the psi scans of an import.
#include "programs/velnor/psiscan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "programs/velnor/standards.h"
#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/fields.h"
#include "suite/plot/device.h"
#include "suite/plot/primitives.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/store/expfile.h"
#include "suite/store/reflfile.h"

namespace tarq {

namespace {

std::array<int, 3> hklOf(int packed) {
  std::array<int, 3> hkl{};
  UNPHKL(packed, hkl);
  return hkl;
}

void say(std::string_view text) { writeLine(TERMOUT, text); }

// Sums of the marked reflections per scan.
void scanSummaries(int nref) {
  const CadCom& c = CADCOM;
  PsiScans& p = PSICOM();
  std::array<double, MAXPSI> sum{};
  // The slots are cleared for all 20 possible scans, not just the NPSI found, so nothing survives
  // from an earlier call. IMAX starts at 0, which means a scan with only negative intensities
  // keeps 0 as its largest.
  for (int g = 0; g < MAXPSI; ++g) p.NPT[g] = 0, p.IMAX[g] = 0.0f, p.FIRST[g] = 0;
  for (int n = 0; n < nref; ++n) {
    const int g = c.PSIMRK[n];
    // A mark of 0 is an ordinary reflection, and a negative one belongs to a scan that copyScan
    // took out with answer D. Neither counts towards a scan.
    if (g <= 0 || g > c.NPSI) continue;
    if (p.NPT[g - 1] == 0) {
      p.FIRST[g - 1] = n + 1;
      p.HKL[g - 1] = c.REFHKL[n];
    }
    sum[g - 1] += c.REFI[n];
    p.IMAX[g - 1] = std::max(p.IMAX[g - 1], c.REFI[n]);
    ++p.NPT[g - 1];
  }
  // A scan can be left without members when its marks were negated, so the division is guarded and
  // the mean is then 0.
  for (int g = 0; g < c.NPSI; ++g)
    p.AVG[g] = p.NPT[g] > 0 ? static_cast<float>(sum[g] / p.NPT[g]) : 0.0f;
}

void summaryLine(int g) {
  // The totals come from scanSummaries, which must have run before. The scan number g is 1-based,
  // the arrays are 0-based.
  const PsiScans& p = PSICOM();
  const auto hkl = hklOf(p.HKL[g - 1]);
  say(fmtWrite("(A,I2,A,3I3,A,F10.0,A,I3,A,I4)",
               {" Scan no.", g, " for hkl ", hkl[0], hkl[1], hkl[2], " Avg-I", p.AVG[g - 1],
                " has ", p.NPT[g - 1], " psi values starting at ", p.FIRST[g - 1]}));
}

// The records of the psi-scan sets of an earlier import into this histogram.
// The count goes first, then each set's header, then the values the headers refer to.
void removeOldSets(int iexp, const std::string& prefix) {
  std::string count = prefix + " NPSIS";
  DELEXP(iexp, count);
  for (const char* family : {" NPSI", "PSIINT", "PSIA", "PSIV"}) {
    // The key is rebuilt before every call, so each deletion starts from the plain family name.
    // The loop ends at the first nonzero return.
    std::string key = prefix + family;
    while (DELEXP(iexp, key) == 0) key = prefix + family;
  }
}

// The first and last members of a range, asked by table position.
void askRange(const std::vector<int>& list, std::size_t& from, std::size_t& to) {
  // Gives the 0-based index within list, not the table position v that was typed. The search
  // begins at start, or yields nothing when v is not a member.
  auto position = [&](int v, std::size_t start) -> std::optional<std::size_t> {
    for (std::size_t i = start; i < list.size(); ++i)
      if (list[i] == v) return i;
    return std::nullopt;
  };
  for (;;) {
    int v = 0;
    GETINT("Enter IREF for first reflection to be used", 0, v);
    if (auto i = position(v, 0)) {
      from = *i;
      break;
    }
    say(fmtWrite("(A,I3,A)", {" IREF =", v, " was not found"}));
  }
  for (;;) {
    int v = 0;
    GETINT("Enter IREF for last reflection to be used", 1, v);
    // Searching from the entry after the first one keeps the range in ascending order, so the
    // caller can slice it directly.
    if (auto i = position(v, from + 1)) {
      to = *i;
      return;
    }
    say(fmtWrite("(A,I3,A)", {" IREF =", v, " was not found"}));
  }
}

// Writes one set's records; false (nothing written) when a value cannot fit its field.
bool saveSet(int iexp, int ilist, const std::string& prefix, const std::vector<int>& set) {
  const CadCom& c = CADCOM;
  PsiScans& p = PSICOM();
  const int nset = static_cast<int>(set.size());
  double sum = 0.0;
  for (int n : set) sum += c.REFI[n - 1];
  const double mean = sum / nset;
  // The intensities are stored relative to the mean, so a zero mean would make every quotient
  // meaningless. The set must not be empty, since the sum was divided by its size.
  if (mean == 0.0) {
    say(" The mean intensity of the set is 0: the set cannot be saved");
    return false;
  }
  const float step = nset > 1 ? c.REFPSI[set[1] - 1] - c.REFPSI[set[0] - 1] : 0.0f;
  const auto stepField = fixedField(step, 10, 5);
  std::vector<std::string> psiRecords, valueRecords;
  // Nine values go into one record: a set of 20 gives three blocks of 9, 9 and 2.
  for (int j = 0; j * 9 < nset; ++j) {
    std::string a, v;
    for (int i = j * 9; i < std::min(nset, j * 9 + 9); ++i) {
      const auto fa = fixedField(c.REFPSI[set[i] - 1], 7, 2);
      const auto fv = fixedField(c.REFI[set[i] - 1] / mean, 7, 4);
      // All fields are formatted before anything is written, so a value that does not fit leaves
      // both the file and COUNT as they were.
      if (!fa || !fv || !stepField) {
        say(" A value of the set does not fit its record: the set is not saved");
        return false;
      }
      a += *fa;
      v += *fv;
    }
    psiRecords.push_back(a);
    valueRecords.push_back(v);
  }
  // The set number is taken only once nothing can fail on field width. copyScan has already
  // checked that it will not exceed 9.
  const int k = ++p.COUNT;
  const auto hkl = hklOf(c.REFHKL[set[0] - 1]);
  // The set's values first, then its header record that refers to them.
  WRITEXP(iexp, prefix + "PSIINT", *stepField + fmtWrite("(I5)", {9}));
  for (std::size_t j = 0; j < psiRecords.size(); ++j) {
    // The tens digit is the set and the units digit the block: the third block of set 2 is 23.
    // With 81 measurements at most there are nine blocks, so the units never carry into the set
    // number.
    const std::string block = fmtWrite("(I2)", {10 * k + static_cast<int>(j) + 1});
    WRITEXP(iexp, prefix + "PSIA" + block, psiRecords[j]);
    WRITEXP(iexp, prefix + "PSIV" + block, valueRecords[j]);
  }
  WRITEXP(iexp, prefix + " NPSI" + std::to_string(k),
          fmtWrite("(4I5)", {nset, hkl[0], hkl[1], hkl[2]}));

  // Announces the rows of ten, rounded up, plus the blank line and the heading: 25 values need 3 +
  // 2 = 5 lines.
  LINCNT(ilist, (nset + 9) / 10 + 2);
  writeFmt(ilist, "(/A,3I3,A)", {" PSI scan reflection", hkl[0], hkl[1], hkl[2], " values"});
  std::string line;
  for (int i = 0; i < nset; ++i) {
    line += fmtWrite("(I4,F8.5)", {i + 1, c.REFI[set[i] - 1] / mean});
    if ((i + 1) % 10 == 0 || i + 1 == nset) {
      writeLine(ilist, line);
      line.clear();
    }
  }
  return true;
}

// Copies scan k (step 7 to 10 of the dialogue): its members listed, the set chosen and saved.
void copyScan(int iexp, int ilist, const std::string& prefix, int k) {
  CadCom& c = CADCOM;
  std::vector<int> list;  // table positions, 1-based
  // Only positive marks equal to k match, so a scan already negated by answer D yields an empty
  // list here.
  for (int n = 0; n < c.NREF; ++n)
    if (c.PSIMRK[n] == k) list.push_back(n + 1);
  if (list.empty()) {
    say(fmtWrite("(A,I3,A)", {" Scan no.", k, " has no measurements left to copy"}));
    return;
  }
  const auto hkl = hklOf(c.REFHKL[list[0] - 1]);
  say(fmtWrite("(A,3I3,A,I5,A)", {" Reflection ", hkl[0], hkl[1], hkl[2], " was measured ",
                                  static_cast<int>(list.size()), " times"}));
  say("  These measurements, given as IREF, PSI, and Intensity, are");
  std::string line;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int n = list[i];
    line += fmtWrite("(I5,F7.2,F8.0)", {n, c.REFPSI[n - 1], c.REFI[n - 1]});
    if ((i + 1) % 4 == 0 || i + 1 == list.size()) {
      say(line);
      line.clear();
    }
  }
  if (askLetter("Do you wish to copy them to the .EXP file? (<Y>,N)", 0) == 'N') return;
  if (PSICOM().COUNT >= MAXPSISET) {
    say(fmtWrite("(A,I2,A)",
                 {" There are", MAXPSISET, " psi-scan sets already: no more can be saved"}));
    return;
  }
  std::vector<int> set;
  for (;;) {
    const char a = askLetter("Copy all of this set? (<?>,Y,N)", 0);
    // Any other answer, the default question mark included, prints the options and asks again.
    if (a != 'Y' && a != 'D' && a != 'N') {
      say(" The available options are");
      say("   D - DEBUG MODE. Copy them and include them in the reflection file");
      say("   N - Request a range of reflections to copy");
      say("   Y - Copy all of them. Put none of them in the reflection file");
      continue;
    }
    if (a == 'N') {
      std::size_t from = 0, to = 0;
      askRange(list, from, to);
      // The end iterator is exclusive, hence the + 1 that keeps the last chosen reflection in the
      // set.
      set.assign(list.begin() + static_cast<long>(from), list.begin() + static_cast<long>(to) + 1);
    } else {
      set = list;
    }
    // This test precedes the change of marks below, so a set refused for its size leaves the
    // reflection table untouched.
    if (static_cast<int>(set.size()) > MAXPSIMEAS) {
      say(fmtWrite("(A,I3,A)",
                   {" A set holds at most", MAXPSIMEAS, " measurements: choose a range"}));
      continue;
    }
    // Negating keeps the scan number readable while removing the members from every test for a
    // positive mark. With answer D the set is the whole list, so the entire scan changes together.
    if (a == 'D')
      for (int n : list) c.PSIMRK[n - 1] = -c.PSIMRK[n - 1];
    break;
  }
  saveSet(iexp, ilist, prefix, set);
}

}  // namespace

PsiScans& PSICOM() {
  static PsiScans s;
  return s;
}

void findPsiScans(int iterm) {
  CadCom& c = CADCOM;
  int found = 0;
  // Closes the run of length len ending before table entry end (0-based).
  auto close = [&](int end, int len, bool atEnd) {
    // A run occupies entries start to end - 1. With twelve equal indices at the top of the table,
    // the change at n = 12 calls close(12, 12, false), giving start 0 and mark 1.
    const int start = end - len;
    int mark = 0;
    if (len > (atEnd ? 9 : 10)) {
      if (found < MAXPSI) {
        mark = ++found;
      } else {
        const auto hkl = hklOf(c.REFHKL[start]);
        writeLine(iterm, fmtWrite("(A,3I4,A,I3,A)",
                                  {" Psi scan of", hkl[0], hkl[1], hkl[2], " is beyond the ",
                                   MAXPSI, " scans kept: its reflections stay ordinary"}));
      }
    }
    // Short and surplus runs are written too, with mark 0, so no entry keeps an older mark.
    for (int n = start; n < end; ++n) c.PSIMRK[n] = mark;
  };
  int len = 0;
  for (int n = 0; n < c.NREF; ++n) {
    // The test of len comes first because entry n - 1 does not exist at n = 0.
    if (len > 0 && c.REFHKL[n] == c.REFHKL[n - 1]) {
      ++len;
      continue;
    }
    if (len > 0) close(n, len, false);
    len = 1;
  }
  // No change of index follows the last run, so it is closed here. An empty table leaves len at 0
  // and closes nothing.
  if (len > 0) close(c.NREF, len, true);
  // The count is stored even when it is 0, replacing the not-searched value that PSISCN tests
  // before calling this.
  c.NPSI = found;
  PSICOM().COUNT = 0;
}

void PSISCN(int iexp, int iterm, int ilist, int ihst, int nref, std::string_view base) {
  CadCom& c = CADCOM;
  PsiScans& p = PSICOM();
  if (c.NPSI == PSI_NOT_SEARCHED) findPsiScans(iterm);
  const std::string prefix = HSTKEY(ihst);
  // The histogram's reflections are all replaced: psi-scan sets of an earlier import are stale.
  removeOldSets(iexp, prefix);
  // The old sets are gone by now even if this import has no scans, and in that case no new count
  // record is written.
  if (c.NPSI < 1) return;

  // Must precede the loop below, since both summaryLine and the plot read the totals it stores.
  scanSummaries(nref);
  for (int g = 1; g <= c.NPSI; ++g) {
    summaryLine(g);
    if (askLetter("Do you want to plot this psi scan reflection (<Y>/N)?", 0) != 'N') {
      const auto hkl = hklOf(p.HKL[g - 1]);
      PLTDEV(base);
      PSIPLT(hkl[0], hkl[1], hkl[2], p.FIRST[g - 1], p.NPT[g - 1], p.IMAX[g - 1], p.AVG[g - 1]);
    }
  }

  do {
    int k = 0;
    for (;;) {
      // Preset to the last scan on each pass, which is the value the prompt promises for "/".
      k = c.NPSI;
      GETINT(
          "Enter the no. of the PSI reflection you want to use for absorption corrections| (/ for "
          "the last one,<=0 for list)",
          0, k);
      if (k <= 0) {
        for (int g = 1; g <= c.NPSI; ++g) summaryLine(g);
      } else if (k > c.NPSI) {
        say(" PSI reflection no. too large");
      } else {
        break;
      }
    }
    copyScan(iexp, ilist, prefix, k);
  } while (askLetter("Are you finished with the PSI scan data? (<Y>,N)", 1) == 'N');
  WRITEXP(iexp, prefix + " NPSIS", fmtWrite("(I5)", {p.COUNT}));
  (void)iterm;
}

void PSIPLT(int h, int k, int l, int first, int npt, float imax, float avg) {
  const CadCom& c = CADCOM;
  // A scan is an unbroken run of the table, so two views starting at the 1-based position first
  // cover it without copying.
  const std::span<const float> psi(c.REFPSI.data() + first - 1, npt),
      in(c.REFI.data() + first - 1, npt);
  // Both limits start at 0, so the psi axis includes zero even when all values lie on one side of
  // it.
  float pmin = 0.0f, pmax = 0.0f;
  for (float v : psi) pmin = std::min(pmin, v), pmax = std::max(pmax, v);
  // The limits are widened to half or full turns: values from 10 to 170 give an axis of 0 to 180,
  // and a smallest value of -200 gives -360. The strict comparisons leave a limit of exactly 180
  // alone, so the second test does not widen it again.
  if (pmax > 0.0f && pmax < 180.0f) pmax = 180.0f;
  if (pmax > 180.0f && pmax < 360.0f) pmax = 360.0f;
  if (pmin > -180.0f && pmin < 0.0f) pmin = -180.0f;
  if (pmin > -360.0f && pmin < -180.0f) pmin = -360.0f;
  PLTBEG();
  PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
  PLTSTY(1, 1, 1);
  PLTTXT(0.5f, 8.0f, 0.175f, 0.0f, fmtWrite("(A,3I3)", {"PSI reflection", h, k, l}));
  plotFrame("PSI value", "Intensity");
  PLTAXS(pmin, pmax, 0.0f, imax);
  PLTSTY(1, 0, 1);
  PLTSYM(5, 0.1f);
  PLTXY(psi, in, npt, -1);
  PLTSTY(1, 0, 5);
  // Two points at the same height draw the mean intensity as a horizontal line across the full psi
  // range.
  const std::array<float, 2> x{pmin, pmax}, y{avg, avg};
  PLTXY(x, y, 2, 0);
  PLTSTY(1, 0, 1);
  PLTHCP();
}

}  // namespace tarq
