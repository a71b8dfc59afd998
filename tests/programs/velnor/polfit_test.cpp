// Polynomial fit of the standards: recovered polynomials, the search for the number of terms,
// clamping and the results given when no polynomial can be fitted.
#include "programs/velnor/polfit.h"

#include <cmath>
#include <string>
#include <vector>

#include "programs/velnor/state.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "tests/suite/plot/plot_fixture.h"
#include "tests/suite/runtime/test_platform.h"

using namespace tarq;

namespace {

class Polfit : public test::PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    resetRunState();
    LSTCOM().pageLength = 100000;
  }
  // n measurements at t = 0..ts of the polynomial p (coefficients of x = t/ts), with a small
  // deterministic noise of amplitude noise.
  void sample(int n, float ts, std::vector<double> p, double noise) {
    t.clear();
    y.clear();
    for (int j = 0; j < n; ++j) {
      const double x = static_cast<double>(j) / (n - 1);
      double v = 0.0;
      for (int i = static_cast<int>(p.size()) - 1; i >= 0; --i) v = v * x + p[i];
      t.push_back(static_cast<float>(x * ts));
      y.push_back(static_cast<float>(v + noise * std::sin(12.9898 * j + 0.5) * (j % 2 ? 1 : -1)));
    }
  }
  static int count(const std::string& text, const std::string& what) {
    int k = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
    return k;
  }
  std::vector<float> t, y;
  PolyCoef coef{};
};

TEST_F(Polfit, KnownPolynomialsAreRecovered) {
  struct Case {
    std::vector<double> p;  // x^0, x^1, ...
  };
  const std::vector<Case> cases = {{{1000.0}},
                                   {{1000.0, -100.0}},
                                   {{2000.0, -300.0, 50.0}},
                                   {{500.0, 80.0, -60.0, 20.0}},
                                   {{100.0, -40.0, 30.0, -20.0, 10.0, -5.0}}};
  answers("");
  for (const Case& c : cases) {
    polfitSettings().search = 'N';
    sample(40, 5000.0f, c.p, 1e-4);
    int m = static_cast<int>(c.p.size());
    EXPECT_EQ(POLFIT(TERMOUT, TERMOUT, 40, t, y, coef, m, 5000.0f, 0), PolfitOutcome::Fitted);
    ASSERT_EQ(m, static_cast<int>(c.p.size()));
    EXPECT_NEAR(coef[20], c.p[0], 0.05);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(coef[i], c.p[i] / c.p[0], 2e-4) << i;
    for (int i = m; i < 20; ++i) EXPECT_EQ(coef[i], 0.0);
    EXPECT_DOUBLE_EQ(POLVAL(coef, 0.0, m, 5000.0), 1.0);
    EXPECT_NEAR(
        POLVAL(coef, 2500.0, m, 5000.0) * c.p[0],
        [&] {
          double v = 0;
          for (int i = m - 1; i >= 0; --i) v = v * 0.5 + c.p[i];
          return v;
        }(),
        0.05);
  }
}

TEST_F(Polfit, SearchStopsAtTheTermThatNoLongerHelps) {
  // A cubic decay with noise: 2, 3 and 4 terms each improve by more than 1%, 5 terms do not, so
  // the fit with 4 terms is returned. The listing holds all four trials.
  sample(60, 8000.0f, {1000.0, -150.0, 80.0, -40.0}, 0.5);
  answers("2\n0.01\n\n");
  int m = 0;
  const int list = 12;
  ASSERT_EQ(openUnit(list, "fit.lst", OpenSpec{}), 0);
  EXPECT_EQ(POLFIT(list, TERMOUT, 60, t, y, coef, m, 8000.0f, 1), PolfitOutcome::Fitted);
  closeUnit(list);
  EXPECT_EQ(m, 4);
  const std::string lst = slurp("fit.lst"), term = terminal();
  EXPECT_EQ(count(lst, " Sum of the squares of the residuals ="), 4);
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(count(lst, fmtWrite("(' M =',I3)", {k})), 1) << lst;
  EXPECT_EQ(count(term, " Sum of the squares of the residuals ="), 4);
  EXPECT_NE(term.find(" Fitting of standards to a polynomial"), std::string::npos);
  EXPECT_NE(
      term.find(" Default number of terms (M) is:  2 The convergence criterion (C) is: 0.0100"),
      std::string::npos);
  EXPECT_NE(term.find(" Number of terms  =  2 Convergence crit. =    0.01000"), std::string::npos);
  EXPECT_NE(lst.find(" Data rescaled with polynomial containing  4 terms"), std::string::npos);
  EXPECT_NE(term.find(" Polynomial evaluated at 0. and   8000.   1.00000"), std::string::npos);
  EXPECT_NE(lst.find("  ir   nm-refl     poly   del(j)  ir   nm-refl"), std::string::npos);
  EXPECT_NEAR(coef[1], -0.15, 0.01);
  // Later fits of the run never search: one trial with the number of terms passed in.
  EXPECT_EQ(polfitSettings().search, 'N');
  int m2 = 2;
  POLFIT(TERMOUT, TERMOUT, 60, t, y, coef, m2, 8000.0f, 0);
  EXPECT_EQ(m2, 2);
}

TEST_F(Polfit, SearchEndsAtOneTermFewerThanTheMeasurements) {
  // Eight noisy measurements of a cubic: every trial from 2 terms on improves by more than 1%
  // (sums of squares 35.14, 8.876, 0.9159, 0.8603, 0.8145, 0.7310 by an exact rational
  // least-squares calculation), and the search ends with M = N - 1 = 7: eight terms would
  // interpolate the noise.
  sample(8, 8000.0f, {1000.0, -150.0, 80.0, -40.0}, 0.5);
  answers("2\n0.01\nY\n");
  int m = 0;
  EXPECT_EQ(POLFIT(TERMOUT, TERMOUT, 8, t, y, coef, m, 8000.0f, 1), PolfitOutcome::Fitted);
  EXPECT_EQ(m, 7);
  const std::string term = terminal();
  EXPECT_EQ(count(term, " Sum of the squares of the residuals ="), 6) << term;
  EXPECT_NE(term.find(" Sum of the squares of the residuals =   0.731012     M =  7"),
            std::string::npos)
      << term;
}

TEST_F(Polfit, TrialRejectedAfterAnAcceptedOneReturnsTheAcceptedTrial) {
  // Ten measurements at three distinct times determine at most three terms: the trial with four
  // has a singular normal matrix and is rejected, and the accepted trial with three is returned.
  // Its coefficients (the parabola through the means at x = 0, 0.5 and 1) by exact calculation:
  // 1000.25, -79.75, -40.1667.
  t = {0, 0, 0, 0, 50, 50, 50, 100, 100, 100};
  y = {1000, 1002, 998, 1001, 950, 948, 953, 880, 882, 879};
  answers("2\n0.01\nY\n");
  int m = 0;
  EXPECT_EQ(POLFIT(TERMOUT, TERMOUT, 10, t, y, coef, m, 100.0f, 1), PolfitOutcome::Fitted);
  EXPECT_EQ(m, 3);
  EXPECT_NEAR(coef[20], 1000.25, 1e-3);
  EXPECT_NEAR(coef[1], -79.75 / 1000.25, 1e-6);
  EXPECT_NEAR(coef[2], -40.166667 / 1000.25, 1e-6);
  for (int i = 3; i < 20; ++i) EXPECT_EQ(coef[i], 0.0) << i;
  const std::string term = terminal();
  EXPECT_EQ(count(term, " Sum of the squares of the residuals ="), 3) << term;
  EXPECT_NE(term.find(" MATINV ERROR ****  SYSTEM SINGULAR\n"), std::string::npos);
  EXPECT_NE(term.find(" Polynomial evaluated at 0. and    100.   1.00000   0.88011"),
            std::string::npos)
      << term;
}

TEST_F(Polfit, ErrorsOfTheCoefficientsUseTheDegreesOfFreedom) {
  // sigma = sqrt(S / (N - M)) times the root of each diagonal element of the inverted normal
  // matrix; by an exact calculation, with N = 10 and M = 3: 0.520600, 2.42453, 2.33407 on the
  // listing and, divided by the constant term 199.822, 0.00260532, 0.0121335, 0.0116808 on the
  // terminal (N in place of N - M would give 0.435565, 2.02851, 1.95282).
  sample(10, 500.0f, {200.0, -30.0, 12.0}, 0.8);
  answers("3\n/\nN\n");
  int m = 0;
  const int list = 12;
  ASSERT_EQ(openUnit(list, "fit.lst", OpenSpec{}), 0);
  EXPECT_EQ(POLFIT(list, TERMOUT, 10, t, y, coef, m, 500.0f, 1), PolfitOutcome::Fitted);
  closeUnit(list);
  ASSERT_EQ(m, 3);
  // The listing ends its lines as the platform's text files do.
  EXPECT_NE(
      slurp("fit.lst").find(test::textLines(" Errors for polynomial coefficients\n"
                                            "    0.520600         2.42453         2.33407    \n")),
      std::string::npos)
      << slurp("fit.lst");
  EXPECT_NE(terminal().find(" Errors for polynomial coefficients\n"
                            "    0.260532E-02    0.121335E-01    0.116808E-01\n"),
            std::string::npos)
      << terminal();
}

TEST_F(Polfit, AnswerNGivesOneTrial) {
  sample(30, 100.0f, {10.0, -1.0, 0.5}, 0.001);
  answers("3\n/\nn\n");
  int m = 0;
  POLFIT(TERMOUT, TERMOUT, 30, t, y, coef, m, 100.0f, 1);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(count(terminal(), " Sum of the squares of the residuals ="), 1);
}

TEST_F(Polfit, NumberOfTermsIsClampedOnEveryCall) {
  struct Case {
    std::string answer;  // the dialogue's M, or empty for a later call with m passed in
    int passed, n, expect;
  };
  const std::vector<Case> cases = {{"25", 0, 30, 15}, {"25", 0, 60, 20}, {"0", 0, 30, 2},
                                   {"-3", 0, 30, 2},  {"", 12, 8, 4},    {"", 30, 100, 20},
                                   {"", 1, 20, 1}};
  for (const Case& c : cases) {
    sample(c.n, 10.0f, {5.0, 1.0}, 0.001);
    resetVelnorState();
    polfitSettings().search = 'N';
    const bool dialogue = !c.answer.empty();
    if (dialogue) answers(c.answer + "\n/\nN\n");
    int m = c.passed;
    POLFIT(TERMOUT, TERMOUT, c.n, t, y, coef, m, 10.0f, dialogue ? 1 : 0);
    // The first trial has the clamped number of terms (very many terms may then be rejected).
    EXPECT_LE(m, c.expect) << c.answer << " " << c.passed << " " << c.n;
    EXPECT_NE(terminal().find(fmtWrite("(' Number of terms  = ',I2)", {c.expect})),
              std::string::npos);
  }
}

TEST_F(Polfit, ExactDataEndsTheSearch) {
  // Without noise the residuals vanish: the search stops there instead of running to 20 terms.
  sample(40, 10.0f, {1000.0, -100.0}, 0.0);
  answers("2\n0.01\nY\n");
  int m = 0;
  EXPECT_EQ(POLFIT(TERMOUT, TERMOUT, 40, t, y, coef, m, 10.0f, 1), PolfitOutcome::Fitted);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(count(terminal(), " Sum of the squares of the residuals ="), 1);
  EXPECT_NEAR(coef[1], -0.1, 1e-6);
}

TEST_F(Polfit, UnfittableCasesGiveTheConstantCurve) {
  struct Case {
    int n;
    float ts;
    std::vector<float> t, y;
    PolfitOutcome outcome;
    const char* message;
    double constant;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {0, 10.0f, {}, {}, PolfitOutcome::NoData, " No measurements to fit", 0.0},
      {8, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0}, {9, 10, 11, 9, 10, 11, 10, 10}, PolfitOutcome::ZeroTimeScale,
       " The time scale is 0: no polynomial can be fitted", 10.0},
      {8, 10.0f, {5, 5, 5, 5, 5, 5, 5, 5}, {9, 10, 11, 9, 10, 11, 10, 10},
       PolfitOutcome::FirstRejected, " No acceptable fit: a coefficient has no positive variance", 10.0},
      {8, 10.0f, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0}, PolfitOutcome::ZeroConstant,
       " The fitted constant term is 0: the polynomial cannot be normalised", 0.0},
  };
  // clang-format on
  answers("");
  for (const Case& c : cases) {
    polfitSettings().search = 'N';
    coef.fill(7.0);
    int m = 2;
    EXPECT_EQ(POLFIT(TERMOUT, TERMOUT, c.n, c.t, c.y, coef, m, c.ts, 0), c.outcome) << c.message;
    EXPECT_EQ(m, 1);
    EXPECT_EQ(coef[0], 1.0);
    for (int i = 1; i < 20; ++i) EXPECT_EQ(coef[i], 0.0);
    EXPECT_NEAR(coef[20], c.constant, 1e-6);
    const std::string term = terminal();
    EXPECT_NE(term.find(std::string(c.message) + "\n The standard is given the constant curve 1\n"),
              std::string::npos)
        << term;
    EXPECT_EQ(POLVAL(coef, 3.0, m, c.ts), 1.0);
  }
}

TEST_F(Polfit, PolvalOfTheTerms) {
  const PolyCoef c{2.0, 3.0, 4.0};
  EXPECT_DOUBLE_EQ(POLVAL(c, 5.0, 3, 10.0), 2.0 + 1.5 + 1.0);
  EXPECT_DOUBLE_EQ(POLVAL(c, 5.0, 1, 10.0), 2.0);
  EXPECT_DOUBLE_EQ(POLVAL(c, 5.0, 0, 10.0), 2.0);
  EXPECT_DOUBLE_EQ(POLVAL(c, 5.0, 3, 0.0), 2.0);
}

}  // namespace
