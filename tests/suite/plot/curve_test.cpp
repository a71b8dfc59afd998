// The curve plot and its dialogue, checked through the hardcopy drawing and the screen calls.
#include "suite/plot/curve.h"

#include <cmath>

#include "plot_fixture.h"
#include "suite/plot/device.h"

using namespace tarq;
using namespace tarq::test;

namespace {

using Lines = std::vector<std::string>;

class Curve : public PlotTest {
 protected:
  // A form-factor-like curve: 100 calculated points over 0..1.98 and 5 observed ones.
  void SetUp() override {
    PlotTest::SetUp();
    for (int i = 0; i < 100; ++i) {
      xc.push_back(0.02f * static_cast<float>(i));
      yc.push_back(10.0f * std::exp(-xc.back()));
    }
    for (int i = 0; i < 5; ++i) {
      xo.push_back(0.4f * static_cast<float>(i));
      yo.push_back(10.0f * std::exp(-xo.back()) + 0.2f);
    }
  }
  void run(int no, int iopt, int iphmsk = 0, std::vector<int> irefl = {}) {
    PLTDEV("CRV");
    PLTCRV(static_cast<int>(xc.size()), xc, yc, 0.0f, xc.back(), no, xo, yo, iopt,
           "X-ray form factor for FE", "Sin theta/lambda", "X-ray scat. fac.", iphmsk, irefl);
    PLCLOS();
  }
  static int count(const Lines& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
  }
  // The lines of page n (1-based) of CRV.PS.
  static Lines pageOf(int n) {
    Lines all = lines("CRV.PS"), page;
    int at = 0;
    for (const std::string& l : all) {
      if (l.starts_with("%%Page:")) ++at;
      if (at == n) page.push_back(l);
    }
    return page;
  }
  // The texts shown on a page.
  static Lines texts(const Lines& page) {
    Lines t;
    for (const std::string& l : page)
      if (l.size() >= 4 && l[0] == '(' && l.ends_with(") s"))
        t.push_back(l.substr(1, l.size() - 4));
    return t;
  }
  std::vector<float> xc, yc, xo, yo;
};

TEST_F(Curve, FormFactorPlot) {
  // Colour PostScript: a red line through the calculated points, green plus markers for the
  // observed ones, no range question before the plot, none of the cursor labels.
  answers("z\nd\n\n");
  run(5, 5);
  const std::string t = terminal();
  EXPECT_EQ(t.find(" Give X-min"), t.find(" >", t.find("hardcopy option")) + 2) << t;
  const Lines page = pageOf(1);
  auto red = std::find(page.begin(), page.end(), " 1.0 0.0 0.0 srgb");
  auto green = std::find(page.begin(), page.end(), " 0.0 1.0 0.0 srgb");
  ASSERT_NE(red, page.end());
  ASSERT_NE(green, page.end());
  // The calculated curve: one move and 99 lines, stroked.
  EXPECT_TRUE((red + 1)->starts_with("n "));
  EXPECT_EQ(std::count_if(red, green, [](const std::string& l) { return l.ends_with(" l"); }), 99);
  EXPECT_EQ(*(green - 1), "st");
  // Five plus markers: two strokes each.
  EXPECT_EQ(std::count(green, page.end(), "st"), 10);
  const Lines shown = texts(page);
  EXPECT_EQ(shown.front(), "X-ray form factor for FE");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Sin theta/lambda"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "X-ray scat. fac."), shown.end());
  EXPECT_FALSE(exists("PLOTFL.TMP"));
}

TEST_F(Curve, RangeDialogue) {
  struct Case {
    std::string answers;  // after the first plot
    int pages;
    std::string message;                // shown on the terminal
    std::string lastLabel, firstLabel;  // the highest and lowest x tick labels of the last page
  };
  const Case cases[] = {
      {"\n", 1, "", " 2.0", " 0.0"},
      {"0 0\na\n\n", 2, "", " 2.0", " 0.0"},
      {"2 1\n\n", 1, " TMIN must be smaller than TMAX. Try again", " 2.0", " 0.0"},
      {"1.5\n1.8\na\n\n", 2, " Give X-max for new plot >", " 1.8", " 1.5"},
      {"1.5 1.8\na\n\n", 2, "", " 1.8", " 1.5"},
      {",1.8\na\n\n", 2, "", " 1.8", " 0.0"},  // an empty first item keeps X-min
      {"1.5 1.8\na\n/\na\n\n", 3, "", " 1.8", " 1.5"},
      {"abc\n\n", 1, " *** Uninterpretable string abc          - ERROR - ***", " 2.0", " 0.0"},
      {"0 0\n\ns\n\n", 2, " A = automatic, R = revise, S = same Y-axis scaling", " 2.0", " 0.0"},
      {"0 0\nr 5 4\n2 20\n\n", 2, " YMIN must be less than YMAX, try again", " 2.0", " 0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    TearDown();
    SetUp();
    answers("z\nb\n" + c.answers);
    run(5, 5);
    const std::string t = terminal();
    EXPECT_EQ(count(lines("CRV.PS"), "showpage"), c.pages);
    if (!c.message.empty()) {
      EXPECT_NE(t.find(c.message), std::string::npos) << t;
    }
    const Lines shown = texts(pageOf(c.pages));
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.lastLabel), shown.end());
    ASSERT_GT(shown.size(), 4u);
    EXPECT_EQ(shown[4], c.firstLabel);  // after the two title lines and the axis labels
  }
}

TEST_F(Curve, LongCurveThinnedOnScreen) {
  // 3000 points within the range reach the screen as at most 2400.
  xc.clear();
  yc.clear();
  for (int i = 0; i < 3000; ++i) {
    xc.push_back(static_cast<float>(i));
    yc.push_back(static_cast<float>(i % 7));
  }
  answers("a\nn\n\n");
  run(0, 1);
  auto red = std::find(calls.rbegin(), calls.rend(), "PGSCI 2").base();
  const auto draws =
      std::count_if(red, calls.end(), [](const std::string& c) { return c.starts_with("PGDRAW"); });
  EXPECT_LE(draws, 2399);
  EXPECT_GE(draws, 2390);
}

TEST_F(Curve, CursorLabels) {
  // Screen with hardcopy: "A" (left button) labels the x position, "D" the height; the labels
  // and plus markers reach the hardcopy, the instruction line does not.
  answers("a\ny\nb\ny\n\n");
  auto* screen = screen_;
  screen->keys = {{5.0f, 5.0f, 'a'}, {11.0f, 7.0f, 'D'}, {1.0f, 1.0f, 'q'}, {0, 0, 'x'}};
  run(5, 5 | kCursorLabels);
  EXPECT_EQ(count(calls, "PGCURS"), 4);
  const Lines page = pageOf(1);
  const Lines shown = texts(page);
  EXPECT_EQ(std::find_if(shown.begin(), shown.end(),
                         [](const std::string& t) { return t.starts_with("Mouse"); }),
            shown.end());
  auto at = std::find(shown.begin(), shown.end(), "     0.7762");
  ASSERT_NE(at, shown.end()) << testing::PrintToString(shown);
  ASSERT_NE(at + 1, shown.end());
  EXPECT_EQ((at + 1)->size(), 11u);
  // The x label is turned by 90 degrees; each label is followed by a plus of size 0.2.
  auto x = std::find(page.begin(), page.end(), "(     0.7762) s");
  EXPECT_EQ(*(x - 2), "gct");
  EXPECT_EQ(*(x - 1), "  90 r");
  EXPECT_EQ(std::count(x, page.end(), "st"), 4);
  // The instruction line is on the screen.
  EXPECT_EQ(
      count(calls, "PGPTXT Mouse (keyboard): Left(H) - Height, Right(W) - Location Both(X) - exit"),
      1);
}

TEST_F(Curve, CursorLabelsEndAtOnceWithoutScreen) {
  answers("z\nb\n\n");
  run(5, 5 | kCursorLabels);
  // Titles, axis labels and tick labels only.
  const Lines shown = texts(pageOf(1));
  EXPECT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown.back(), "10.0");
  EXPECT_EQ(count(lines("CRV.PS"), "showpage"), 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Curve, DifferencesAndReflectionMarkers) {
  // Difference curve (purple, with its dash-dotted zero line) and bar markers for phases 1
  // and 3; point 2 of phase 3 is closer than the grid step to point 1 and is left out.
  std::vector<int> irefl(100, 0);
  irefl[10] |= 1 << 2;
  irefl[20] |= 1 << 2;
  irefl[30] |= 1 << 4;
  irefl[40] |= 1 << 4;
  irefl[60] |= 1 << 4;
  irefl[2] |= 1 << 1;  // drawn as zero difference
  xo = std::vector<float>(xc.begin(), xc.begin() + 50);
  yo.clear();
  for (int i = 0; i < 50; ++i) yo.push_back(yc[i] + 0.1f);
  xc[41] = xc[40];  // a marker at the same x as the one before
  irefl[41] |= 1 << 4;
  answers("z\nd\n\n");
  run(-50, 5, (1 << 2) | (1 << 4), irefl);
  const Lines page = pageOf(1);
  auto purple = std::find(page.begin(), page.end(), " 0.8 0.0 0.8 srgb");
  ASSERT_NE(purple, page.end());
  EXPECT_GE(
      std::count_if(purple, page.end(), [](const std::string& l) { return l.ends_with(" l"); }),
      49);
  auto zero = std::find(purple, page.end(), "[32 8 8 8] 16 sd");
  ASSERT_NE(zero, page.end());
  // The zero line is drawn in colour 1, so phase 1's markers need no colour line of their own.
  EXPECT_EQ(*(zero - 1), " 0.0 0.0 0.0 srgb");
  auto phase3 = std::find(zero, page.end(), " 0.0 0.0 1.0 srgb");
  ASSERT_NE(phase3, page.end());
  // One stroke for the zero line, one per bar marker: 2 for phase 1 and 3 for phase 3.
  EXPECT_EQ(std::count(zero, phase3, "st"), 1 + 2);
  EXPECT_EQ(std::count(phase3, page.end(), "st"), 3);
}

TEST_F(Curve, AutomaticScalingTakesDifferencesOfZeroAsNotYetSet) {
  // y from 0.1 to 1.1 gives the spacing 0.025. The zero line lies d0 = 0.1 - (highest difference)
  // and the low end d0 + (lowest difference) - 2 x 0.025; a lowest or highest difference of 0
  // gives way to the next one.
  struct Case {
    const char* what;
    std::vector<float> yc, yo;
    float d0, low;
  };
  const Case cases[] = {
      // Differences 0, 0, -0.5, -0.9: the highest is -0.5, not the zeros before it.
      {"negative", {0.1f, 0.6f, 0.6f, 0.2f}, {0.1f, 0.6f, 1.1f, 1.1f}, 0.6f, -0.35f},
      // Differences 0, 0, 0.5, 0.9: the lowest is 0.5, not the zeros before it.
      {"positive", {0.1f, 0.6f, 1.1f, 1.1f}, {0.1f, 0.6f, 0.6f, 0.2f}, -0.8f, -0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetPlotState();
    resetDialogueState();
    xc = {0.0f, 1.0f, 2.0f, 3.0f};
    yc = c.yc;
    xo = xc;
    yo = c.yo;
    answers("z\nb\n\n");
    run(-4, 5);
    EXPECT_NEAR(PLTCOM().crvDiff, c.d0, 1e-5f);
    EXPECT_NEAR(PLTCOM().crvLow, c.low, 1e-5f);
    EXPECT_NEAR(PLTCOM().crvHigh, 1.1f, 1e-5f);
  }
}

}  // namespace
