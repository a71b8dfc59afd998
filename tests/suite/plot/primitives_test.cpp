// Plot primitives: drawing-file lines in device units, attributes, markers, polylines and axes.
#include "suite/plot/primitives.h"

#include <cmath>
#include <limits>

#include "plot_fixture.h"
#include "suite/plot/device.h"

using namespace tarq;
using namespace tarq::test;

namespace {

class Primitives : public PlotTest {
 protected:
  // Screen option Z and hardcopy option `h`; one plot in the standard frame whose drawing
  // `draw` makes; returns the page's drawing lines (between the page set-up and "showpage").
  template <class F>
  std::vector<std::string> page(const std::string& h, F draw) {
    answers("Z\n" + h + "\n");
    PLTDEV("T");
    PLTBEG();
    PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
    PLTWIN(0.0f, 12.5f, 0.0f, 7.5f);
    draw();
    PLTHCP();
    PLCLOS();
    std::vector<std::string> all = lines(h == "A" ? "T.HGL" : "T.PS");
    std::vector<std::string> body;
    bool in = h == "A";
    for (const std::string& l : all) {
      if (h == "A") {
        if (l == " IN;PS10364,7961" || l == " IP;SP1;VS;PA;WU0") continue;
        if (l == " PU 1000,1000;SP0;PG;") break;
        body.push_back(l);
      } else {
        if (l == "showpage") break;
        if (in) body.push_back(l);
        if (l == "2550 0 t 90 r 75 -75 t") in = true;
      }
    }
    return body;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Primitives, PostScriptDrawingInDeviceUnits) {
  Lines got = page("B", [] {
    PLTMOV(0.0f, 0.0f);
    PLTDRW(12.5f, 0.0f);
    PLTSTK();
    PLTSTY(2, 0, 3);
    PLTTXT(1.0f, 2.0f, 0.203f, 0.0f, "a(b)\\c");
    PLTTXT(1.0f, 2.0f, 0.203f, 90.0f, "up  ");
  });
  // clang-format off
  Lines want = {"6 slw", "[] 0 sd", "n   235  433 m", " 3181  433 l", "st", "3 slw",
                "[8 8] 0 sd", "n   471  943 m", "Cf  80 sf", "(a\\(b\\)\\\\c) s",
                "n   471  943 m", "Cf  80 sf", "gct", "  90 r", "(up) s", "gr"};
  // clang-format on
  EXPECT_EQ(got, want);
}

// The texts of a PostScript page, in order.
Lines texts(const Lines& page) {
  Lines t;
  for (const std::string& l : page)
    if (l.size() >= 4 && l[0] == '(' && l.ends_with(") s")) t.push_back(l.substr(1, l.size() - 4));
  return t;
}

TEST_F(Primitives, HpglDrawingLines) {
  Lines got = page("A", [] {
    PLTMOV(0.0f, 0.0f);
    PLTDRW(12.5f, 7.5f);
    PLTSTK();
    PLTSTY(3, 0, 2);
    PLTTXT(1.0f, 2.0f, 0.203f, 90.0f, "Hi");
  });
  // cos(90) through the rounded degree constant is +1.2E-8: "DI 0.00000".
  // clang-format off
  Lines want = {"WU1;PW0.50,1", "LT", " PU  740, 1353;", " PD 9993, 7324;", "WU1;PW0.25,1",
                "LA1,1;LT2,2,1", " PU 1480, 2945;", "DI 0.00000 1.00000", "SI 0.24650 0.36482",
                "LBHi\3"};
  // clang-format on
  EXPECT_EQ(got, want);
}

TEST_F(Primitives, AttributesWrittenOnlyWhenChanged) {
  // Colour PostScript: colour lines; the same values twice give the lines once; style 6 and
  // colour 8 act as style 1 and colour 1; every style and colour of the tables.
  Lines got = page("D", [] {
    PLTSTY(1, 1, 1);
    PLTSTY(2, 0, 2);
    PLTSTY(2, 0, 2);
    PLTSTY(6, 0, 8);
    for (int i = 3; i <= 7; ++i) PLTSTY(i, 1, i);
  });
  // clang-format off
  Lines want = {" 0.0 0.0 0.0 srgb", "6 slw", "[] 0 sd",
                " 1.0 0.0 0.0 srgb", "3 slw", "[8 8] 0 sd",
                " 0.0 0.0 0.0 srgb", "[] 0 sd",
                " 0.0 0.0 1.0 srgb", "6 slw", "[32 8] 16 sd",
                " 0.0 1.0 0.0 srgb", "[16 8] 8 sd",
                " 0.8 0.4 0.0 srgb", "[32 8 8 8] 16 sd",
                " 0.8 0.0 0.8 srgb", "[] 0 sd",
                " 0.0 0.8 0.8 srgb", "[8 8] 0 sd"};
  // clang-format on
  EXPECT_EQ(got, want);
}

TEST_F(Primitives, MarkersAndPolylines) {
  const float x[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float y[] = {-5, 1, 2, 3, 4, 5, 6, 7, 8, 50};
  Lines got = page("B", [&] {
    PLTVPT(0.0f, 10.0f, 0.0f, 10.0f);
    PLTWIN(0.0f, 10.0f, 0.0f, 10.0f);
    PLTSYM(9, -1.0f);  // a dot of size 0.01
    PLTPNT(1.0f, 1.0f);
    PLTSYM(5, 2.0f);  // diamond
    PLTPNT(5.0f, 5.0f);
    // Data 0..9 x 0..10 over the window: y below the range is drawn on the lower edge.
    PLTCOM().dataLowX = 0, PLTCOM().dataHighX = 10, PLTCOM().dataLowY = 0, PLTCOM().dataHighY = 10;
    PLTXY(x, y, 10, 3);  // points 1, 2, 5, 8, unstroked
    PLTSTK();
    PLTSYM(2, 2.0f);
    PLTXY(x, y, 2, -1);  // plus markers at points 1 and 2
  });
  // clang-format off
  Lines want = {"6 slw", "[] 0 sd",
                "n   329  254 m", "  329  254 l", " 1 1 rlineto", "st", "n   329  254 m",
                "n  1319 1274 m", " 1649 1019 l", " 1979 1274 l", " 1649 1529 l", " 1319 1274 l",
                "st", "n  1649 1274 m",
                "n     0    0 m", "  329  254 l", " 1319 1019 l", " 2309 1784 l", "st",
                "n     0 -254 m", "    0  254 l", "st", "n  -329    0 m", "  329    0 l", "st",
                "n     0    0 m",
                "n   329    0 m", "  329  509 l", "st", "n     0  254 m", "  659  254 l", "st",
                "n   329  254 m"};
  // clang-format on
  EXPECT_EQ(got, want);
}

TEST_F(Primitives, AxesTable) {
  struct Case {
    float xmin, xmax, ymin, ymax;
    float lowX, highX, lowY, highY;  // data range afterwards
    Lines labels;                    // x labels, x scale label, y labels, y scale label
  };
  const Case cases[] = {
      // Degenerate ranges widen by 1 on each side before the margins.
      {0,
       0,
       5,
       5,
       -1.08f,
       1.08f,
       3.88f,
       6.12f,
       {"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", " 0.0", " 0.2", " 0.4", " 0.6", " 0.8", " 1.0",
        " 4.0", " 4.5", " 5.0", " 5.5", " 6.0"}},
      // 0..100: range -4..104, step 10, no scale label; y 0..5000 is shown in thousands.
      {0,
       100,
       0,
       5000,
       -4,
       104,
       -300,
       5300,
       {" 0.0", "10.0", "20.0", "30.0", "40.0", "50.0", "60.0", "70.0", "80.0", "90.0", "100.0",
        "X10E  3", " 0.0", " 1.0", " 2.0", " 3.0", " 4.0", " 5.0"}},
      // A first tick of 0.1 and a last of 0.5: scale 10^1, labels in hundredths; y in hundreds.
      {0.05f,
       0.5f,
       -200,
       -100,
       0.032f,
       0.518f,
       -206,
       -94,
       {"X10E  1", " 0.01", " 0.02", " 0.03", " 0.04", " 0.05", "X10E  2", "-2.0", "-1.8", "-1.6",
        "-1.4", "-1.2", "-1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.xmin << ".." << c.xmax << " " << c.ymin << ".." << c.ymax);
    TearDown();
    SetUp();
    Lines got = texts(page("B", [&] { PLTAXS(c.xmin, c.xmax, c.ymin, c.ymax); }));
    EXPECT_EQ(got, c.labels);
    const PlotState& s = PLTCOM();
    EXPECT_FLOAT_EQ(s.dataLowX, c.lowX);
    EXPECT_FLOAT_EQ(s.dataHighX, c.highX);
    EXPECT_FLOAT_EQ(s.dataLowY, c.lowY);
    EXPECT_FLOAT_EQ(s.dataHighY, c.highY);
  }
}

TEST_F(Primitives, ScreenCallsOnlyWithAScreen) {
  // With Z nothing reaches PGPLOT, while the drawing file has everything, widths included.
  Lines got = page("B", [] {
    PLTSTY(1, 0, 2);
    PLTMOV(1, 1);
    PLTDRW(2, 2);
  });
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2], "3 slw");
}

TEST_F(Primitives, ValuesThatAreNotFiniteAreLeftOutOrReplaced) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  auto fresh = [] {
    resetPlotState();
    std::filesystem::remove("T.PS");
  };
  // Axes: a limit that is not finite takes the other limit's value, 0 when neither is finite.
  struct Axes {
    float lo, hi, asLo, asHi;
  };
  for (const Axes& c : {Axes{nan, 5.0f, 5.0f, 5.0f}, Axes{-inf, 5.0f, 5.0f, 5.0f},
                        Axes{2.0f, inf, 2.0f, 2.0f}, Axes{nan, -inf, 0.0f, 0.0f}}) {
    SCOPED_TRACE(std::to_string(c.asLo));
    fresh();
    const Lines want = page("B", [&] { PLTAXS(c.asLo, c.asHi, c.asLo, c.asHi); });
    fresh();
    const Lines got = page("B", [&] { PLTAXS(c.lo, c.hi, c.hi, c.lo); });
    EXPECT_EQ(got, want);
  }
  // Limits so large that a difference of 1 is lost still give a finite range and a few ticks.
  fresh();
  const Lines huge = page("B", [] { PLTAXS(3.0e38f, 3.0e38f, -3.0e38f, 3.0e38f); });
  const PlotState& s = PLTCOM();
  for (float v : {s.dataLowX, s.dataHighX, s.dataLowY, s.dataHighY}) EXPECT_TRUE(std::isfinite(v));
  EXPECT_LT(s.dataLowX, s.dataHighX);
  EXPECT_LT(huge.size(), 200u);
  for (const std::string& l : huge) EXPECT_EQ(l.find('*'), std::string::npos) << l;

  // A point that is not a number is left out and the line goes on with a move; an infinite one
  // lies on the edge; a marker, a pen move or a text at such a point draws nothing.
  fresh();
  const Lines line = page("B", [&] {
    PLTAXS(0.0f, 4.0f, 0.0f, 4.0f);
    PLTSTY(2, 0, 1);
    const std::vector<float> x{0, 1, nan, 3, 4, inf}, y{0, 1, 2, 3, nan, 2};
    PLTXY(x, y, 6, 0);
    PLTSYM(0, 0.1f);
    PLTXY(x, y, 6, -1);
    PLTPNT(nan, 1.0f);
    PLTMOV(1.0f, inf);
    PLTTXT(nan, 1.0f, 0.203f, 0.0f, "lost");
    PLTTXT(1.0f, 1.0f, nan, 0.0f, "lost");
    PLTTXT(1.0f, 1.0f, 0.203f, inf, "lost");
  });
  const auto at = std::find(line.begin(), line.end(), "[8 8] 0 sd");
  ASSERT_NE(at, line.end());
  Lines kinds;
  for (auto l = at + 1; l != line.end(); ++l) kinds.push_back(l->substr(l->size() - 1));
  // The line: move, line, (gap) move, (gap) move to the right edge, stroke; then four dots,
  // each a move, a line, the dot's "rlineto", a stroke and a move.
  Lines want = {"m", "l", "m", "m", "t"};
  for (int i = 0; i < 4; ++i) want.insert(want.end(), {"m", "l", "o", "t", "m"});
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(*(at + 4), "n  3181 1389 m");  // x infinite: the right edge
  for (const std::string& l : line) EXPECT_EQ(l.find("lost"), std::string::npos);

  // A point far outside the frame converts to the bound of the device units, 1000000000 (or its
  // negative), which no five-column field holds.
  for (const char* h : {"B", "A"}) {
    SCOPED_TRACE(h);
    fresh();
    std::filesystem::remove("T.HGL");
    const Lines far = page(h, [] {
      PLTSTY(1, 1, 1);
      PLTMOV(1.0e30f, -1.0e30f);
    });
    ASSERT_FALSE(far.empty());
    EXPECT_EQ(far.back(), *h == 'B' ? "n ********** m" : " PU*****,*****;");
  }
  // The conversion itself: the bound, truncation toward zero, and 0 for what is not a number.
  for (const auto& [v, want] : {std::pair{1.0e30f, 1000000000}, std::pair{-1.0e30f, -1000000000},
                                std::pair{inf, 1000000000}, std::pair{-inf, -1000000000},
                                std::pair{nan, 0}, std::pair{-2.7f, -2}, std::pair{3181.9f, 3181}})
    EXPECT_EQ(plotInteger(v), want) << v;
}

}  // namespace
