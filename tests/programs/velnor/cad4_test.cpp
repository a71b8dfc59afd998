// CAD4 data file reader: fixture files read into CADCOM with scripted answers, the stored
// orientation records read back from the experiment's bytes, the file dialogue, malformed lines
// and full tables.
#include "programs/velnor/cad4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "programs/velnor/cadcom.h"
#include "programs/velnor/state.h"
#include "suite/runtime/format.h"
#include "suite/xtal/spacegroup.h"
#include "tests/suite/editor/editor_session.h"

using namespace tarq;
using tarq::test::Records;

namespace {

std::string fixture(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/velnor/" + name;
}

int packed(int h, int k, int l) { return h * 262144 + k * 512 + l; }

// The reflection table entry of an index (-1 when absent).
int findReflection(int h, int k, int l) {
  for (int n = 0; n < CADCOM.NREF; ++n)
    if (CADCOM.REFHKL[n] == packed(h, k, l)) return n;
  return -1;
}

// A measurement line in the columns of its layout.
std::string measLine(int seq, int h, int k, int l, const std::string& flags, int s, int b1, int p,
                     int b2) {
  return fmtWrite("(' 1',I6,3I5,1X,A6,F7.1,I4,I6,I7,I6)",
                  {seq, h, k, l, pad(flags, 6), 0.0, s, b1, p, b2});
}

const Records kPhase = {
    {"CRS1    PNAM", "  Test phase"},
    {"CRS1  SG SYM", "  P m m m"},
    {"CRS1  ABC   ", "  9.000000  9.000000  9.000000    Y    3"},
};

}  // namespace

class Cad4Reader : public tarq::test::EditorSession {
 protected:
  void SetUp() override {
    EditorSession::SetUp();
    resetVelnorState();
  }
  void TearDown() override {
    resetVelnorState();
    EditorSession::TearDown();
  }

  // Reads a data file with the listing on the terminal (or on ilist), the given answers typed.
  void read(const std::string& path, const std::string& answers, int ilist = TERMOUT) {
    feed(answers);
    iunit_ = 30;
    FREUNT(iunit_);
    ASSERT_EQ(openUnit(iunit_, path, {OpenStatus::Old}), 0) << path;
    RDCAD4(iexp_, iunit_, TERMOUT, ilist, 1, 1, "INST 1", "data.cad", ttot_, wave_, nref_);
  }

  std::string record(const std::string& key) const {
    const auto all = records();
    const auto it = all.find(pad(key, 12));
    return it == all.end() ? "<missing>" : it->second;
  }

  int iexp_ = 0, iunit_ = 0, nref_ = -1;
  float ttot_ = -1.0f, wave_ = -1.0f;
};

// Instrument records: the first ATTN record is for another wavelength, the second matches;
// CHIR is -1, OMGR is missing (1.0 with a warning), PHIR is missing (1.0 silently).
const Records kInstrument = {
    {"INST 1ATTN 1", " 1.54180 1.00000 9.00000 1.00000 1.00000 1.00000 1.00000"},
    {"INST 1ATTN 2", " 0.71073 1.00000 2.50000 1.00000 1.00000 1.00000 1.00000"},
    {"INST 1CHIR  ", "      -1.0"},
};

// Two runs of a CR LF file: standards before the first ordinary reflection, an attenuated
// reflection, a line flagged T, a line whose last digit stands in column 63, an unreadable type
// and a second orientation, which is not stored after "N".
TEST_F(Cad4Reader, TwoRunsFirstOrientationStored) {
  Records recs = kPhase;
  recs.insert(recs.end(), kInstrument.begin(), kInstrument.end());
  iexp_ = experiment(recs);
  read(fixture("two_runs.cad"), "/\nN\n");
  const std::string screen = shown();

  EXPECT_EQ(nref_, 4);
  EXPECT_FLOAT_EQ(ttot_, 450.0f);
  EXPECT_FLOAT_EQ(wave_, 0.71073f);
  EXPECT_EQ(CADCOM.ATNCOF, (std::array<float, 6>{1, 2.5f, 1, 1, 1, 1}));

  struct Expect {
    int h, k, l;
    float i, sigma, t, psi;
  };
  const Expect table[] = {
      {1, 2, 3, 15.0f, std::sqrt(180.0f) / 4, 120, 12.5f},
      {1, 2, -3, 15.0f * 2.5f, 2.5f * std::sqrt(180.0f) / 4, 180, 0},
      {2, 1, 0, 210.0f, std::sqrt(660.0f) / 2, 300, 0},  // the shifted line
      {3, 0, 0, 960.0f, std::sqrt(1080.0f), 450, 0},     // second run: offset 300
  };
  for (std::size_t e = 0; e < std::size(table); ++e) {
    const auto& x = table[e];
    SCOPED_TRACE(::testing::Message() << x.h << " " << x.k << " " << x.l);
    const int n = findReflection(x.h, x.k, x.l);
    ASSERT_EQ(n, static_cast<int>(e));  // data file order
    EXPECT_FLOAT_EQ(CADCOM.REFI[n], x.i);
    EXPECT_FLOAT_EQ(CADCOM.REFS[n], x.sigma);
    EXPECT_FLOAT_EQ(CADCOM.REFT[n], x.t);
    EXPECT_FLOAT_EQ(CADCOM.REFPSI[n], x.psi);
    EXPECT_EQ(CADCOM.PSIMRK[n], 0);
  }
  EXPECT_EQ(CADCOM.REFHKL[1], 263165);
  EXPECT_EQ(findReflection(0, 0, 4), -1);

  // Standards: (2,0,0) and (0,2,0), each measured once per run.
  ASSERT_EQ(CADCOM.NSTD, 2);
  EXPECT_EQ(CADCOM.STDHKL[0], packed(2, 0, 0));
  EXPECT_EQ(CADCOM.STDHKL[1], packed(0, 2, 0));
  const float stdI[2][2] = {{1150, 1125}, {700, 687.5f}}, stdT[2][2] = {{60, 360}, {90, 390}};
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(CADCOM.NMEAS[s], 2);
    double sumw = 0, sumiw = 0;
    for (int m = 0; m < 2; ++m) {
      EXPECT_FLOAT_EQ(CADCOM.STDI[s][m], stdI[s][m]);
      EXPECT_FLOAT_EQ(CADCOM.STDT[s][m], stdT[s][m]);
      const double w = 1.0 / (double(CADCOM.STDS[s][m]) * CADCOM.STDS[s][m]);
      sumw += w;
      sumiw += stdI[s][m] * w;
    }
    EXPECT_FLOAT_EQ(CADCOM.STDS[s][0], s == 0 ? std::sqrt(5800.0f) / 4 : std::sqrt(3400.0f) / 4);
    EXPECT_DOUBLE_EQ(CADCOM.SUMI[s], stdI[s][0] + stdI[s][1]);
    EXPECT_DOUBLE_EQ(CADCOM.SUMI2[s], stdI[s][0] * stdI[s][0] + stdI[s][1] * stdI[s][1]);
    EXPECT_NEAR(CADCOM.SUMW[s], sumw, 1e-12);
    EXPECT_NEAR(CADCOM.SUMIW[s], sumiw, 1e-9);
  }
  EXPECT_EQ(CADCOM.LASTM, 2);

  // The T line and its time line are listed; the sense factors and coefficients reported.
  EXPECT_NE(screen.find("\n 1     5    0    0    4  * T      0.0   4    10    100    10\n"
                        " 2     5   12.34   -5.678   23.456   45.000  1.200    240\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(
      screen.find(" *** WARNING *** No instrument record INST 1OMGR   - OMGR = 1.0 is used\n"),
      std::string::npos);
  EXPECT_EQ(screen.find("PHIR"), std::string::npos);
  EXPECT_FLOAT_EQ(SPGCOM.CHIR, -1.0f);
  EXPECT_FLOAT_EQ(SPGCOM.OMGR, 1.0f);
  EXPECT_FLOAT_EQ(SPGCOM.PHIR, 1.0f);
  EXPECT_NE(screen.find(" Attenuator coefs. are\n  1.0000  2.5000  1.0000  1.0000  1.0000  1.0000\n"
                        " Enter new values or a \"/\"\n Enter ATNCOF(1) >"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Enter ATNCOF(2)"), std::string::npos);  // "/" kept all six

  // Both orientations are reported; only the second is asked about.
  EXPECT_NE(screen.find(
                "\n\n  Nref =    0 Last iseq =    0   Exposure time =       0.  Lambda = 0.71073\n"
                "  1.0000000E-01  0.0000000E+00  0.0000000E+00\n"
                "  0.0000000E+00  1.2500000E-01  0.0000000E+00\n"
                "  0.0000000E+00  0.0000000E+00  7.9999998E-02\n"
                "  Lattice constants are 10.0000  8.0000 12.5000   90.00   90.00   90.00\n"
                " Phi =    0.00 Chi =    -0.00 Omega =     0.00\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("  Lattice constants are 20.0000  8.0000 12.5000"), std::string::npos);
  const auto ask = screen.find(" Save this orientation? (Y,<N>) >");
  ASSERT_NE(ask, std::string::npos);
  EXPECT_EQ(screen.find(" Save this orientation?", ask + 1), std::string::npos);

  // The nine records of the first orientation; the cell record keeps its flag and damping.
  EXPECT_EQ(record("CRS1  ABC   "), "  10.00000   8.00000  12.50000    Y    3");
  EXPECT_EQ(record("CRS1  ANGLES"), "  90.00000  90.00000  90.00000");
  EXPECT_EQ(record("CRS1  CELVOL"), "  1000.000");
  EXPECT_EQ(record("HST  1LAMBDA"), "  0.710730  0.000000  0.000000");
  EXPECT_EQ(record("HST  1O-PHI "), "     0.000");
  EXPECT_EQ(record("HST  1O-CHI "), "     0.000");
  EXPECT_EQ(record("HST  1O-OMG "), "     0.000");
  EXPECT_EQ(record("HST  1  HFIL"), "  data.cad");
  EXPECT_EQ(record("HST  1  HNAM"), "  SYNTHETIC TEST CRYSTAL RUN A");
}

// "Y" stores the second orientation over the first; a listing channel of its own receives the
// listed lines and the report of each stored orientation.
TEST_F(Cad4Reader, SecondOrientationSavedOnRequest) {
  iexp_ = experiment({{"CRS1  SG SYM", "  P m m m"}});
  const std::string listing = (dir_ / "TEST.LST").string();
  int ilist = 60;
  FREUNT(ilist);
  ASSERT_EQ(openUnit(ilist, listing, {OpenStatus::New}), 0);
  read(fixture("two_runs.cad"), "/\ny\n", ilist);
  EXPECT_EQ(nref_, 4);
  closeUnit(ilist);

  EXPECT_EQ(record("CRS1  ABC   "), "  20.00000   8.00000  12.50000    N    0");
  EXPECT_EQ(record("CRS1  CELVOL"), "  2000.000");
  EXPECT_EQ(record("HST  1  HNAM"), "  SYNTHETIC TEST CRYSTAL RUN B");
  // Without instrument records the coefficients stay 1.0.
  EXPECT_EQ(CADCOM.ATNCOF, (std::array<float, 6>{1, 1, 1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(CADCOM.REFI[findReflection(1, 2, -3)], 15.0f);

  const std::string text = tarq::test::slurp(listing);
  EXPECT_NE(text.find(" 1     5    0    0    4  * T"), std::string::npos) << text;
  EXPECT_NE(text.find("  Lattice constants are 10.0000"), std::string::npos) << text;
  EXPECT_NE(text.find("  Lattice constants are 20.0000"), std::string::npos) << text;
  const std::string screen = shown();
  EXPECT_EQ(screen.find(" 1     5    0    0    4  * T"), std::string::npos);
  EXPECT_EQ(LSTCOM().lines[ilist], 8 + 3 + 8);  // the caption, the T line and its time line
}

// The column shift: the rightmost digit of columns 60-66 moves to column 60.
TEST(Cad4Line, ShiftTable) {
  const std::string body = measLine(5, 2, 1, 0, " *", 2, 20, 500, 20);  // last digit in column 60
  ASSERT_EQ(body.size(), 60u);
  struct Case {
    std::string raw, expected;
  } cases[] = {
      {body, pad(body, 66)},                        // unchanged
      {"   " + body, pad(body, 66)},                // last digit in column 63
      {"      " + body, pad(body, 66)},             // column 66
      {"      " + body + "999", pad(body, 66)},     // cut to 66 columns first
      {body + "5XYZ", pad(body + "5", 66)},         // column 61: old 2..62
      {pad(body, 61) + "AB", pad(body + " ", 66)},  // column 60 only blanks 62-66
      {"21     1TITLE", pad("21     1TITLE", 66)},  // no digit in 60-66
  };
  cases[4].expected = pad(std::string(body + "5XYZ").substr(1, 61), 66);
  for (const auto& c : cases) EXPECT_EQ(cad4Line(c.raw), c.expected) << "[" << c.raw << "]";
}

// Intensity and sigma of single measurements.
TEST(Cad4Intensity, Table) {
  const std::array<float, 6> atn{1.0f, 2.5f, 3, 4, 5, 6};
  struct Case {
    int s, b1, p, b2;
    Cad4Counts result;
    float i, sigma;
  } cases[] = {
      {2, 10, 100, 10, Cad4Counts::Taken, 30.0f, std::sqrt(180.0f) / 2},
      {-4, 10, 100, 10, Cad4Counts::Taken, 15.0f * 2.5f, 2.5f * std::sqrt(180.0f) / 4},
      {1, 50, 60, 50, Cad4Counts::Taken, -140.0f, std::sqrt(460.0f)},  // weak: negative intensity
      {3, 0, 10, 0, Cad4Counts::Taken, 10.0f / 3, std::sqrt(10.0f) / 3},
      {0, 10, 100, 10, Cad4Counts::ZeroDivisor, 0, 0},
      {4, 0, 0, 0, Cad4Counts::NoCounts, 0, 0},
      {4, -10, 20, -10, Cad4Counts::NoCounts, 0, 0},
  };
  for (const auto& c : cases) {
    float i = -1, sigma = -1;
    EXPECT_EQ(cad4Intensity(c.s, c.b1, c.p, c.b2, atn, i, sigma), c.result) << c.s << " " << c.p;
    EXPECT_FLOAT_EQ(i, c.i);
    EXPECT_FLOAT_EQ(sigma, c.sigma);
  }
}

// Lines that cannot be used are listed with the reason and not taken; their time lines are
// listed as well. The reading goes on after each.
TEST_F(Cad4Reader, MalformedLinesListed) {
  iexp_ = experiment({});
  read(fixture("malformed.cad"), "");
  const std::string screen = shown();
  EXPECT_EQ(nref_, 2);
  EXPECT_EQ(CADCOM.REFHKL[0], packed(1, 0, 2));
  EXPECT_FLOAT_EQ(CADCOM.REFT[0], 0.0f);  // its time line was cut short
  EXPECT_EQ(CADCOM.REFHKL[1], packed(1, 0, 7));
  EXPECT_FLOAT_EQ(CADCOM.REFT[1], 70.0f);
  EXPECT_FLOAT_EQ(ttot_, 70.0f);

  const char* const expected =
      " *** Line skipped, a number field cannot be read:\n"
      " 1     1    1    0    0  *        0.0   1     0   1O0      0\n"
      " 2     1   12.34   -5.678   23.456   45.000  1.200     10\n"
      " *** Line skipped, it ends before its last field:\n"
      " 1     2    1    0    1  *        0.0   1     0\n"
      " 2     2   12.34   -5.678   23.456   45.000  1.200     20\n"
      " *** Line skipped, it ends before its last field:\n"
      " 2     3   12.34   -5.678   23.456   45.000\n"
      " *** Line not taken, its scan-speed divisor is 0:\n"
      " 1     4    1    0    3  *        0.0   0    10    100    10\n"
      " 2     4   12.34   -5.678   23.456   45.000  1.200     40\n"
      " *** Line not taken, it has no counts (sigma 0):\n"
      " 1     5    1    0    4  *        0.0   1     0      0     0\n"
      " 2     5   12.34   -5.678   23.456   45.000  1.200     50\n"
      " *** Line not taken, its indices cannot be packed:\n"
      " 1     6    1  300    5  *        0.0   1     0    100     0\n"
      " 2     6   12.34   -5.678   23.456   45.000  1.200     60\n"
      " *** Line skipped, a number field cannot be read:\n"
      "21    X8BAD RUN NUMBER\n"
      " *** Line skipped, a number field cannot be read:\n"
      "31   0.1000000.000000 0.000000   0.000000 0.1250000.0000oo\n";
  EXPECT_EQ(screen, expected);
}

// The measurement lines not imported for their flags (T, a flag 2 that is neither "*" nor "D")
// stand on the listing as read, each with its time line, under one caption written before the
// first of them; a line not taken for another reason keeps its own reason line.
TEST_F(Cad4Reader, LinesNotTakenForTheirFlagsHaveOneCaption) {
  const auto timeLine = [](int seq) {
    return " 2" + fmtWrite("(I6)", {seq}) + "   12.34   -5.678   23.456   45.000  1.200     10";
  };
  const std::string lines[] = {
      measLine(1, 1, 0, 0, " *", 1, 10, 100, 10),   timeLine(1),
      measLine(2, 0, 0, 1, " * T", 1, 10, 100, 10), timeLine(2),
      measLine(3, 0, 0, 2, " C", 1, 10, 100, 10),   timeLine(3),
      measLine(4, 1, 0, 1, " *", 0, 10, 100, 10),   timeLine(4),
      measLine(5, 0, 0, 3, " D T", 1, 10, 100, 10), timeLine(5),
  };
  const std::string path = (dir_ / "flags.cad").string();
  {
    std::ofstream out(path);
    for (const auto& l : lines) out << l << "\n";
  }
  iexp_ = experiment({});
  read(path, "");
  EXPECT_EQ(nref_, 1);
  const std::string caption =
      " Measurement lines not imported (flag T: too strong; collision; other flags):\n";
  std::string expected = caption;
  for (int i = 2; i < 6; ++i) expected += lines[i] + "\n";
  expected += " *** Line not taken, its scan-speed divisor is 0:\n";
  for (int i = 6; i < 10; ++i) expected += lines[i] + "\n";
  EXPECT_EQ(shown(), expected);
}

// A time line of sequence 0 before any measurement changes nothing; a run header with digits in
// columns 60-66 is shifted into a line of type 7 and skipped, so no run starts; a standard that
// follows a line not taken gets its time.
TEST_F(Cad4Reader, OddLinesPinned) {
  iexp_ = experiment({});
  read(fixture("odd_lines.cad"), "");
  std::ifstream f(fixture("odd_lines.cad"));
  std::string title;
  std::getline(f, title);
  std::getline(f, title);
  EXPECT_EQ(cad4Line(title).substr(0, 8), " 7RUN TI");
  EXPECT_EQ(shown(),
            " Measurement lines not imported (flag T: too strong; collision; other flags):\n"
            " 1     2    0    0    1  * T      0.0   1     0    100     0\n"
            " 2     2   12.34   -5.678   23.456   45.000  1.200     20\n");
  ASSERT_EQ(nref_, 1);
  EXPECT_FLOAT_EQ(CADCOM.REFT[0], 10.0f);
  ASSERT_EQ(CADCOM.NSTD, 1);
  EXPECT_FLOAT_EQ(CADCOM.STDI[0][0], 400.0f);
  EXPECT_FLOAT_EQ(CADCOM.STDT[0][0], 30.0f);
  EXPECT_FLOAT_EQ(ttot_, 30.0f);
}

// Three standards measured 8, 7 and 6 times between ordinary reflections and runs of one index
// at several psi values (11 and 10 inside the file, 10 at its end): every measurement keeps its
// psi value, time and place in data file order.
TEST_F(Cad4Reader, StandardsAndPsiRuns) {
  iexp_ = experiment({});
  read(fixture("standards_psi.cad"), "");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(nref_, 39);
  EXPECT_FLOAT_EQ(ttot_, 1800.0f);
  ASSERT_EQ(CADCOM.NSTD, 3);
  EXPECT_EQ(CADCOM.NMEAS[0], 8);
  EXPECT_EQ(CADCOM.NMEAS[1], 7);
  EXPECT_EQ(CADCOM.NMEAS[2], 6);
  EXPECT_EQ(CADCOM.STDHKL[2], packed(0, 0, 2));
  EXPECT_FLOAT_EQ(CADCOM.STDT[0][0], 30.0f);
  for (int s = 0; s < 3; ++s)
    for (int m = 1; m < CADCOM.NMEAS[s]; ++m) EXPECT_GT(CADCOM.STDT[s][m], CADCOM.STDT[s][m - 1]);
  const int first = findReflection(1, 1, 2);
  ASSERT_GE(first, 0);
  for (int j = 0; j < 11; ++j) {
    EXPECT_EQ(CADCOM.REFHKL[first + j], packed(1, 1, 2));
    EXPECT_FLOAT_EQ(CADCOM.REFPSI[first + j], 10.0f * j);
  }
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(CADCOM.REFHKL[29 + j], packed(0, 0, 6));
    EXPECT_FLOAT_EQ(CADCOM.REFPSI[29 + j], -36.0f * j);
  }
  EXPECT_FLOAT_EQ(CADCOM.REFT[38], 1800.0f);
  EXPECT_EQ(CADCOM.NPSI, PSI_NOT_SEARCHED);
}

// A time line is used only by the measurement of its own sequence number (the second reflection
// keeps no time, but its line's time is the last exposure time); a run header whose number equals
// the last sequence number starts no new run, one below it does.
TEST_F(Cad4Reader, SequenceNumbersOfTimeLinesAndRunHeaders) {
  iexp_ = experiment({});
  read(fixture("sequence_numbers.cad"), "");
  ASSERT_EQ(nref_, 4);
  const float times[] = {50, 0, 100, 120};
  for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(CADCOM.REFT[n], times[n]) << n;
  EXPECT_FLOAT_EQ(ttot_, 120.0f);
}

// The ATTN record is taken when its wavelength lies within 0.1 of the data's (0.71073), on either
// side; beyond that the coefficients stay 1.0. The data's reflection 1 2 -3 is attenuated
// (divisor -4, net count 60): 15 times the second coefficient.
TEST_F(Cad4Reader, AttenuatorRecordWithinATenthOfTheWavelength) {
  struct Case {
    const char* wavelength;
    float second;
  } cases[] = {{" 0.80073", 2.0f}, {" 0.62073", 2.0f}, {" 0.82073", 1.0f}, {" 0.60073", 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wavelength);
    resetSuiteState();  // every channel closed: each case has an experiment of its own
    resetVelnorState();
    std::filesystem::remove(dir_ / "TEST.EXP");
    Records recs = kPhase;
    recs.push_back({"INST 1ATTN 1", std::string(c.wavelength) +
                                        " 1.00000 2.00000 1.00000 1.00000 1.00000 1.00000"});
    iexp_ = experiment(recs);
    read(fixture("two_runs.cad"), "/\nN\n");
    EXPECT_FLOAT_EQ(CADCOM.ATNCOF[1], c.second);
    ASSERT_EQ(nref_, 4);
    EXPECT_FLOAT_EQ(CADCOM.REFI[findReflection(1, 2, -3)], 15.0f * c.second);
  }
}

// A measurement before the first orientation uses the coefficients of the run so far (1.0);
// coefficients typed ahead on one line replace them; a later call keeps them and asks again.
TEST_F(Cad4Reader, AttenuatorBeforeFirstOrientation) {
  iexp_ = experiment(kPhase);
  read(fixture("attenuated_first.cad"), "1 3 1 1 1 1\n");
  ASSERT_EQ(nref_, 1);
  EXPECT_FLOAT_EQ(CADCOM.REFI[0], 30.0f);
  EXPECT_EQ(CADCOM.ATNCOF, (std::array<float, 6>{1, 3, 1, 1, 1, 1}));
  EXPECT_EQ(record("CRS1  ABC   "), "  10.00000  10.00000  10.00000    Y    3");

  closeUnit(iunit_);
  read(fixture("attenuated_first.cad"), "/\nN\n");
  EXPECT_FLOAT_EQ(CADCOM.REFI[0], 90.0f);
  const std::string screen = shown();
  EXPECT_NE(screen.find("  1.0000  3.0000  1.0000"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Save this orientation?"), std::string::npos);  // not the run's first
}

// An orientation whose volume cannot be stored is refused and leaves the run's first store to
// the next one, which is not asked about; its cell is forced to the tetragonal group and a
// volume above 10000 keeps its digits.
TEST_F(Cad4Reader, LargeCells) {
  iexp_ = experiment({{"CRS1  SG SYM", "  P 4/m m m"}});
  read(fixture("large_cells.cad"), "/\n");
  const std::string screen = shown();
  EXPECT_NE(
      screen.find(
          " *** This orientation cannot be stored: its values do not fit the experiment records\n"),
      std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Save this orientation"), std::string::npos);
  EXPECT_NE(screen.find(" *** WARNING *** ABC(1) was changed to"), std::string::npos);
  const std::string abc = record("CRS1  ABC   ");
  ASSERT_EQ(abc.size(), 40u);
  EXPECT_EQ(abc.substr(0, 10), abc.substr(10, 10));
  EXPECT_EQ(abc.substr(20), "  50.00000    N    0");
  const std::string volume = record("CRS1  CELVOL");
  ASSERT_EQ(volume.size(), 10u);
  EXPECT_EQ(volume[6], '.');
  EXPECT_NEAR(std::stod(volume), 125000.5, 1.0);
}

// Without a space group for the phase the first orientation cannot be stored: the run stops.
TEST_F(Cad4Reader, PhaseWithoutSpaceGroupStops) {
  iexp_ = experiment({});
  EXPECT_EXIT(read(fixture("attenuated_first.cad"), "/\n"), ::testing::ExitedWithCode(1), "");
}

// A file beyond a table's capacity stops with a message naming it and status 1; the experiment
// keeps every record, including the orientation stored before.
TEST_F(Cad4Reader, CapacityOverflowStops) {
#ifdef _WIN32
  // Windows runs each death test in a new process that repeats the test up to it; the cases of
  // this loop after the first do not survive that. The native build runs them.
  GTEST_SKIP();
#endif
  struct Case {
    const char* name;
    int standards, measurements, reflections;
    const char* message;
  } cases[] = {
      {"reflections", 0, 0, MAXREF + 1, "The data file holds more than 20000 reflections"},
      {"standards", MAXSTD + 1, 1, 0, "The data file holds more than 10 standard reflections"},
      {"measurements", 1, MAXMEAS + 1, 0,
       "Standard reflection   1   1   0 is measured more than  500 times"},
  };
  iexp_ = experiment(kPhase);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / (std::string(c.name) + ".cad")).string();
    {
      std::ofstream f(path);
      f << "31   0.100000 0.000000 0.000000   0.000000 0.100000 0.000000\n"
           "32   0.000000 0.000000 0.100000   0.710730 0.000000 0.000000\n";
      int seq = 0;
      for (int m = 0; m < c.measurements; ++m)
        for (int s = 1; s <= c.standards; ++s)
          f << measLine(++seq, s, 1, 0, "I", 1, 1, 100, 1) << "\n";
      for (int n = 0; n < c.reflections; ++n)
        f << measLine(++seq, n % 50, n / 50 % 200, 1, " *", 1, 1, 100, 1) << "\n";
    }
    const auto before = records();
    EXPECT_EXIT(read(path, "/\n"), ::testing::ExitedWithCode(1),
                "STOP Run terminated in RDCAD4 statement executed");
    const auto after = records();
    EXPECT_NE(shown().find(std::string(" ***** ") + c.message + " *****\n"), std::string::npos);
    for (const auto& [key, text] : before) EXPECT_EQ(after.count(key), 1u) << key;
    EXPECT_EQ(record("CRS1  CELVOL"), "  1000.000");
    closeUnit(iunit_);
  }
}

// The data file dialogue, run in a scratch directory so that file names are short and relative.
class OpenDataFile : public tarq::test::EditorSession {
 protected:
  void SetUp() override {
    EditorSession::SetUp();
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream("first.cad", std::ios::binary) << "21     1FIRST FILE\r\n 1     1\r\n";
    std::ofstream("second.cad") << "21     1SECOND FILE\n";
    std::ofstream("empty.cad").close();
    std::filesystem::create_directory("folder.cad");
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    EditorSession::TearDown();
  }

  // Runs the dialogue with a starting name; answers the open file's first line.
  std::string open(const std::string& answers, std::string name = "") {
    feed(answers);
    unit_ = 30;
    OPNCAD4(unit_, name);
    name_ = name;
    std::string first;
    EXPECT_EQ(readLine(unit_, first), 0);
    return first;
  }

  std::filesystem::path home_;
  int unit_ = 0;
  std::string name_;
};

const char* const kAsk = " Enter single crystal data file name (<?>,$,QUIT)\n   >";
const char* const kHelp =
    " This file must be in the proper data format\n"
    "  $    - to enter DCL command\n"
    "  /    - for default (if any)\n"
    "  QUIT - to quit program\n"
    " *** No file name given ***\n";

// Missing, empty and unreadable files are refused; help comes for "?" and an empty answer; "N"
// at the confirmation asks again; the file is left at its first line.
TEST_F(OpenDataFile, AsksUntilConfirmed) {
  EXPECT_EQ(open("missing.cad\n?\n\nempty.cad\nfolder.cad\n/\nfirst.cad\nn\nsecond.cad\n\n"),
            "21     1SECOND FILE");
  EXPECT_EQ(name_, pad("second.cad", 66));
  EXPECT_GE(unit_, 30);
  EXPECT_EQ(unitName(unit_), "second.cad");
  EXPECT_EQ(shown(),
            std::string(kAsk) + " ***** File missing.cad does not exist *****\n" + kAsk + kHelp +
                kAsk + kHelp + kAsk + " ***** File empty.cad is empty *****\n" + kAsk +
                " ***** folder.cad is not a file *****\n" + kAsk + " *** No file name given ***\n" +
                kAsk + " First record: 21     1FIRST FILE\n Is this the correct file (<Y>/N/Q)? >" +
                kAsk +
                " First record: 21     1SECOND FILE\n Is this the correct file (<Y>/N/Q)? >");
}

// A name passed in is opened without a question; one that does not exist leads to the prompt,
// after which the answer is confirmed.
TEST_F(OpenDataFile, NamePassedIn) {
  EXPECT_EQ(open("", "first.cad"), "21     1FIRST FILE");
  EXPECT_EQ(shown(), " First record: 21     1FIRST FILE\n");
  closeUnit(unit_);
  EXPECT_EQ(open("second.cad\ny\n", "gone.cad"), "21     1SECOND FILE");
  EXPECT_EQ(shown(),
            std::string(" ***** File gone.cad does not exist *****\n") + kAsk +
                " First record: 21     1SECOND FILE\n Is this the correct file (<Y>/N/Q)? >");
}

// "$" runs a system command and asks again.
TEST_F(OpenDataFile, SystemCommand) {
#ifdef _WIN32
  EXPECT_EQ(open("$\ntype nul>made-by-command\nfirst.cad\n\n"), "21     1FIRST FILE");  // cmd.exe
#else
  EXPECT_EQ(open("$\ntouch made-by-command\nfirst.cad\n\n"), "21     1FIRST FILE");
#endif
  EXPECT_TRUE(std::filesystem::exists("made-by-command"));
}

// QUIT at the prompt and Q at the confirmation end the run with status 0.
TEST_F(OpenDataFile, QuitAndAbortEndTheRun) {
  EXPECT_EXIT(open("quit\n"), ::testing::ExitedWithCode(0),
              "STOP Program stopped in OPNCAD4 statement executed");
  EXPECT_EXIT(open("first.cad\nq\n"), ::testing::ExitedWithCode(0),
              "STOP VELNOR aborted statement executed");
}
