// Standards dialogue and decay correction factors on small synthetic standards tables.
#include "programs/velnor/standards.h"

#include <cmath>
#include <string>
#include <vector>

#include "programs/velnor/state.h"
#include "suite/plot/device.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "tests/suite/plot/plot_fixture.h"

using namespace tarq;

namespace {

class Standards : public test::PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    reset();
  }
  // A fresh import: empty tables and the settings at the start of a run.
  static void reset() {
    resetRunState();
    LSTCOM().pageLength = 100000;
  }
  // A standard with these intensities and times, every sigma the same.
  static void addStandard(int h, int k, int l, const std::vector<float>& in,
                          const std::vector<float>& t, float sigma = 10.0f) {
    CadCom& c = CADCOM;
    const int s = c.NSTD++;
    c.STDHKL[s] = h * 262144 + k * 512 + l;
    c.NMEAS[s] = static_cast<int>(in.size());
    for (std::size_t m = 0; m < in.size(); ++m) {
      c.STDI[s][m] = in[m];
      c.STDS[s][m] = sigma;
      c.STDT[s][m] = t[m];
      c.SUMI[s] += in[m];
      c.SUMI2[s] += static_cast<double>(in[m]) * in[m];
      c.SUMIW[s] += in[m] / (static_cast<double>(sigma) * sigma);
      c.SUMW[s] += 1.0 / (static_cast<double>(sigma) * sigma);
    }
  }
  // n measurements at t = 0, step, 2 step, ... of i0 * (1 - decay * t / ttot).
  static void linearStandard(int h, float i0, int n, float step, float ttot, double decay) {
    std::vector<float> in, t;
    for (int m = 0; m < n; ++m) {
      t.push_back(step * m);
      in.push_back(static_cast<float>(i0 * (1.0 - decay * step * m / ttot)));
    }
    addStandard(h, 0, 0, in, t);
  }
  static void run(float ttot = 2000.0f) {
    standardsDialogue(TERMOUT, TERMOUT, "RUN", "cad4.dat", ttot);
  }
};

TEST_F(Standards, LinearDecayIsRestoredInBothModes) {
  // Two standards lose 10% over the exposure. The polynomial (normalised to 1 at t = 0) restores
  // the undecayed intensity; the interpolation restores the level of the standards' mean (0.95
  // of the start).
  for (const bool polynomial : {true, false}) {
    reset();
    linearStandard(1, 1000.0f, 21, 100.0f, 2000.0f, 0.1);
    linearStandard(2, 400.0f, 21, 100.0f, 2000.0f, 0.1);
    answers(std::string("N\n2\n/\nY\nN\n\n") + (polynomial ? "\n" : "N\n"));
    run();
    ASSERT_EQ(NUSE(), 2);
    EXPECT_EQ(DECAY().mode,
              polynomial ? CorrectionMode::Polynomial : CorrectionMode::Interpolation);
    startCorrection();
    for (float t : {0.0f, 50.0f, 100.0f, 733.0f, 1000.0f, 1999.0f, 2000.0f, 2100.0f}) {
      const double observed = 1.0 - 0.1 * t / 2000.0;
      EXPECT_NEAR(correctionFactor(t) * observed, polynomial ? 1.0 : 0.95, 1e-4) << t;
    }
    if (polynomial) {
      EXPECT_NEAR(DECAY().D, 1.0 / 0.95, 1e-5);
    }
  }
}

TEST_F(Standards, AveragedPolynomialIsTheMeanOverTheChosenStandards) {
  // Standards 1 and 2 lose 10% over the exposure, standard 3 gains 20% and is not chosen: the
  // averaged polynomial is that of 1 and 2 alone, so the factor restores their decay exactly,
  // and the scale is the mean of 1 and 2's fitted intensity at t = 0 over their weighted mean
  // (1 / 0.95 for both).
  linearStandard(1, 1000.0f, 21, 100.0f, 2000.0f, 0.1);
  linearStandard(2, 400.0f, 21, 100.0f, 2000.0f, 0.1);
  linearStandard(3, 700.0f, 21, 100.0f, 2000.0f, -0.2);
  answers("N\n2\n/\nN\nN\nN\n1 2 0\n\n");
  run();
  ASSERT_EQ(DECAY().USE, (std::vector<int>{1, 2}));
  EXPECT_EQ(DECAY().mode, CorrectionMode::Polynomial);
  EXPECT_NEAR(DECAY().D, 1.0 / 0.95, 1e-5);
  startCorrection();
  for (float t : {0.0f, 500.0f, 1300.0f, 2000.0f}) {
    const double observed = 1.0 - 0.1 * t / 2000.0;
    EXPECT_NEAR(correctionFactor(t) * observed, 1.0, 1e-5) << t;
  }
}

TEST_F(Standards, StatisticsAndTheirColumns) {
  // Equal measurements: every relative deviation is 0 (never NaN).
  addStandard(1, -2, 3, std::vector<float>(5, 250.0f), {0, 10, 20, 30, 40});
  answers("Y\nN\nN\n0\n");
  run();
  const std::string t = terminal();
  const char* expected =
      "\n Standard no.  1 is     1   -2    3\n"
      "  Intens   Time   Intens   Time   Intens   Time   Intens   Time   Intens   Time \n"
      "   250.0      0.   250.0     10.   250.0     20.   250.0     30.   250.0     40.\n"
      " It was measured    5 times\n"
      " Avg(i) = <WI>/<W> is             250.00\n"
      " Sigma(I)/Avg(I) =                0.0179\n"
      " <abs(del(I))>/Avg(I) =           0.0000\n"
      " rms(del(I))/Avg(I) =             0.0000\n"
      " Sqrt(<I**2>-<I>**2)/<I> is       0.0000\n";
  EXPECT_NE(t.find(expected), std::string::npos) << t;
  EXPECT_EQ(t.find("NaN"), std::string::npos);
  // 0 at the first prompt: no correction, no question on the mode.
  EXPECT_NE(t.find(" Which ones do you wish to use?"), std::string::npos);
  EXPECT_EQ(NUSE(), 0);
  EXPECT_EQ(t.find("polynomial fit?"), std::string::npos);
}

TEST_F(Standards, ChoiceRefusesNumbersTooLargeAndRepeated) {
  for (int h = 1; h <= 3; ++h) addStandard(h, 0, 0, {100, 100, 100}, {0, 1, 2});
  answers("\nN\nN\n2 5\n2\n1 0\nN\n");
  run(2.0f);
  EXPECT_EQ(DECAY().USE, (std::vector<int>{2, 1}));
  const std::string t = terminal();
  EXPECT_NE(t.find(" There are only    3 standards"), std::string::npos);
  EXPECT_NE(t.find(" Standard no.   2 is in the list already"), std::string::npos);
  EXPECT_NE(t.find("Standard no.  2 is? (0 to terminate list) >"), std::string::npos);
  EXPECT_NE(t.find(" Data will be corrected by linear interpolation between standards"),
            std::string::npos);
}

TEST_F(Standards, InterpolationAtSlotsBetweenThemAndBefore) {
  // A measured 10 times, B 9 times at t = 100 m; slot 10 is A's alone.
  std::vector<float> ia, ib, ta, tb;
  for (int m = 1; m <= 10; ++m) {
    ta.push_back(100.0f * m);
    ia.push_back(1000.0f * (1.0f - 0.001f * m) + (m % 2 ? 1.0f : -1.0f));
    if (m <= 9) {
      tb.push_back(100.0f * m + 2.0f);
      ib.push_back(500.0f * (1.0f - 0.002f * m));
    }
  }
  addStandard(1, 1, 1, ia, ta);
  addStandard(2, 0, 0, ib, tb);
  answers("N\n2\n/\nN\nN\n\nN\n");
  run(1000.0f);
  const CadCom& c = CADCOM;
  auto na = [&](int m) { return ia[m - 1] / c.WAVG[0]; };
  auto nb = [&](int m) { return ib[m - 1] / c.WAVG[1]; };
  ASSERT_EQ(DECAY().NCURVE, 10);
  EXPECT_NEAR(c.AVGI[9], na(10), 1e-6);
  EXPECT_NEAR(c.AVGT[9], 1000.0f, 1e-3);
  EXPECT_NEAR(c.AVGT[0], 101.0f, 1e-3);
  startCorrection();
  const float before = 1.0f, s1 = (na(1) + nb(1)) / 2, s2 = (na(2) + nb(2)) / 2,
              s3 = (na(3) + nb(3)) / 2;
  // Before the first slot: the first interval extrapolated.
  EXPECT_NEAR(correctionFactor(before), 1.0 / (s1 + (before - 101.0) / 100.0 * (s2 - s1)), 1e-6);
  EXPECT_NEAR(correctionFactor(101.0f), 1.0 / s1, 1e-6);
  EXPECT_NEAR(correctionFactor(251.0f), 1.0 / ((s2 + s3) / 2), 1e-6);
  EXPECT_NEAR(correctionFactor(301.0f), 1.0 / s3, 1e-6);
  // The interval never moves back: an earlier time extrapolates the current interval.
  const float s4 = (na(4) + nb(4)) / 2;
  EXPECT_NEAR(correctionFactor(101.0f), 1.0 / (s3 + (101.0 - 301.0) / 100.0 * (s4 - s3)), 1e-6);
}

TEST_F(Standards, FactorsStayPositiveWhereTheCurveDoesNot) {
  // The standards jump down in the last slot: extrapolating past it would go negative, so the
  // nearest measured slot average is used there.
  addStandard(1, 0, 0, {1000, 1000, 200}, {0, 100, 200});
  answers("N\nN\n\nN\n");
  run(200.0f);
  const float w = CADCOM.WAVG[0];
  startCorrection();
  EXPECT_NEAR(correctionFactor(150.0f), 1.0 / ((1000.0 + 200.0) / 2 / w), 1e-5);
  EXPECT_NEAR(correctionFactor(350.0f), w / 200.0, 1e-5);
  // One reflection got the stand-in: it is reported, however few they are.
  const std::size_t before = terminal().size();
  reportSubstitutes(TERMOUT, TERMOUT);
  EXPECT_EQ(terminal().substr(before),
            " The correction curve was not positive for     1 reflections:\n"
            " they were corrected with the nearest measured average of the standards\n");
  EXPECT_NEAR(correctionFactor(1e6f), w / 200.0, 1e-5);

  // A single slot, and two slots at the same time, have no interval: nearest slot average.
  reset();
  addStandard(1, 0, 0, {500}, {10});
  answers("N\nN\n\nN\n");
  run(10.0f);
  startCorrection();
  EXPECT_FLOAT_EQ(correctionFactor(3.0f), 1.0f);
  reset();
  addStandard(1, 0, 0, {400, 600}, {10, 10});
  answers("N\nN\n\nN\n");
  run(10.0f);
  startCorrection();
  EXPECT_NEAR(correctionFactor(10.0f), 1.0 / 0.8, 1e-6);
}

TEST_F(Standards, CurveEndsWithTheChosenStandardsLastSlot) {
  // Standard 1 has slots 3 and 4 that the chosen standard 2 lacks: the curve has two points, and
  // where its extrapolation goes negative the last measured slot stands in.
  addStandard(1, 0, 0, {100, 100, 100, 100}, {0, 100, 200, 300});
  addStandard(2, 0, 0, {100, 50}, {0, 100});
  answers("N\nN\nN\n2 0\nN\n");
  run(300.0f);
  EXPECT_EQ(DECAY().NCURVE, 2);
  startCorrection();
  EXPECT_NEAR(correctionFactor(50.0f), 1.0, 1e-6);
  EXPECT_NEAR(correctionFactor(300.0f), 1.5, 1e-6);
}

TEST_F(Standards, PolynomialWithoutAnyFittedStandardGivesOne) {
  // Six measurements are too few for a fit: no fit dialogue, the factor is 1, never 0.
  addStandard(1, 0, 0, {100, 90, 80, 70, 60, 50}, {0, 1, 2, 3, 4, 5});
  addStandard(2, 0, 0, {10, 9, 8}, {0, 1, 2});
  answers("N\nN\n\n\n");
  run(5.0f);
  EXPECT_EQ(DECAY().mode, CorrectionMode::Polynomial);
  EXPECT_EQ(DECAY().D, 1.0);
  startCorrection();
  for (float t : {0.0f, 2.5f, 5.0f, 50.0f}) EXPECT_EQ(correctionFactor(t), 1.0f);
  EXPECT_EQ(terminal().find("Fitting of standards"), std::string::npos);

  // Seven measurements are fitted.
  reset();
  addStandard(1, 0, 0, {100, 98, 96.1f, 94, 92, 90.1f, 88}, {0, 1, 2, 3, 4, 5, 6});
  answers("N\n2\n/\nN\nN\n\n\n");
  run(6.0f);
  EXPECT_TRUE(DECAY().fitted[0]);
  EXPECT_NE(terminal().find(" Fitting of standards to a polynomial"), std::string::npos);
  startCorrection();
  EXPECT_FLOAT_EQ(correctionFactor(0.0f), 1.0f);
  EXPECT_NEAR(correctionFactor(6.0f), 100.0 / 88.0, 2e-3);
}

TEST_F(Standards, ExitAtThePlotOfferEndsTheRun) {
  addStandard(1, 0, 0, {100, 100}, {0, 1});
  answers("N\nx\n");
  EXPECT_EXIT(run(1.0f), ::testing::ExitedWithCode(0), "STOP VELNOR terminated statement executed");
}

TEST_F(Standards, PlotsOfTheStandardsInPostScript) {
  linearStandard(1, 1000.0f, 21, 100.0f, 2000.0f, 0.1);
  linearStandard(2, 400.0f, 12, 150.0f, 2000.0f, 0.05);
  answers("N\n2\n/\nY\nY\nZ\nB\n\n\n");
  run();
  PLCLOS();
  const std::string ps = slurp("RUN.PS");
  EXPECT_NE(ps.find("%%Page:   1  1"), std::string::npos);
  EXPECT_NE(ps.find("%%Page:   2  2"), std::string::npos);
  for (const char* text :
       {"(Standard reflections plot)", "(cad4.dat)", "(Xray exposure time)", "(Relative value)",
        "(Solid line connects the average values)", "(Data correction = solid line)",
        "( =   1  0  0 I =     950. Sig-I/I =0.0276 rms\\(Del-I\\)/I =0.0319)"})
    EXPECT_NE(ps.find(text), std::string::npos) << text;
#ifndef _WIN32  // Ghostscript is a Linux program: the native build renders the same bytes
  EXPECT_EQ(
      std::system("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=png16m -r60 -sOutputFile=std%d.png "
                  "RUN.PS >gs.log 2>&1"),
      0)
      << slurp("gs.log");
  EXPECT_TRUE(exists("std1.png"));
  EXPECT_TRUE(exists("std2.png"));
  if (const char* keep = std::getenv("TARQ_KEEP_PNG"))
    std::filesystem::copy_file("std2.png", keep, std::filesystem::copy_options::overwrite_existing);
#endif
}

}  // namespace
