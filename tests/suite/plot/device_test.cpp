// Plot devices, windows and hardcopy files.
#include "suite/plot/device.h"

#include "plot_fixture.h"
#include "suite/plot/curve.h"
#include "suite/plot/primitives.h"
#include "suite/runtime/platform.h"

using namespace tarq;
using namespace tarq::test;

#include <cstdlib>

namespace {

class Devices : public PlotTest {
 protected:
  // One plot with a frame, a text and a change of style.
  static void plot() {
    PLTBEG();
    PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
    PLTWIN(0.0f, 12.5f, 0.0f, 7.5f);
    PLTMOV(0, 0);
    PLTDRW(12.5f, 0);
    PLTDRW(12.5f, 7.5f);
    PLTDRW(0, 7.5f);
    PLTDRW(0, 0);
    PLTSTK();
    PLTSTY(2, 0, 2);
    PLTTXT(1, 1, 0.203f, 0, "Plot (one)");
    PLTHCP();
  }
  static int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
  }
  static int ghostscript(const std::string& args) {
    return std::system(("gs -q -dBATCH -dNOPAUSE -dSAFER " + args + " >gs.log 2>&1").c_str());
  }
};

TEST_F(Devices, PostScriptFileWithTwoPages) {
  answers("z\nb\n");
  PLTDEV("RUN   ");
  PLTDEV("OTHER");  // later calls change nothing
  plot();
  plot();
  EXPECT_FALSE(exists("PLOTFL.TMP"));
  PLCLOS();
  const auto ps = lines("RUN.PS");
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps.front(), "%!PS-Adobe-3.0");
  EXPECT_EQ(ps[1], "%%Creator: TARQ");
  EXPECT_EQ(ps[2], "%%Pages: (atend)");
  EXPECT_EQ(count(ps, "%!PS-Adobe-3.0"), 1);
  EXPECT_EQ(count(ps, "/t {translate} bind def"), 1);
  EXPECT_EQ(count(ps, "%%Page:   1  1"), 1);
  EXPECT_EQ(count(ps, "%%Page:   2  2"), 1);
  EXPECT_EQ(count(ps, "%%Trailer"), 1);
  EXPECT_EQ(ps.back(), "%%Trailer");
  // The attributes are stated again on the second page.
  EXPECT_EQ(count(ps, "6 slw"), 2);
  EXPECT_EQ(count(ps, "[] 0 sd"), 2);
  EXPECT_EQ(count(ps, "(Plot \\(one\\)) s"), 2);
  EXPECT_EQ(count(ps, "showpage"), 2);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(exists("PLOTFL.TMP"));
#ifndef _WIN32  // Ghostscript is a Linux program: the native build renders the same bytes
  EXPECT_EQ(ghostscript("-sDEVICE=nullpage RUN.PS"), 0) << slurp("gs.log");
#endif
}

TEST_F(Devices, EpsFileNamedByTheUser) {
  std::ofstream("old.EPS", std::ios::binary) << "keep\n";
  // Title; "fig.1" and " fig" refused; "old" exists and is not overwritten; "fig1 x" gives
  // fig1.EPS.
  answers("z\nc\nCurve of (x)\nfig.1\n fig\nold\nn\nfig1 x\n");
  PLTDEV("RUN");
  plot();
  PLCLOS();
  EXPECT_EQ(slurp("old.EPS"), "keep\n");
  EXPECT_FALSE(exists("RUN.PS"));
  const auto eps = lines("fig1.EPS");
  ASSERT_GT(eps.size(), 40u);
  const std::vector<std::string> head(eps.begin(), eps.begin() + 5);
  const std::vector<std::string> want = {"%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: TARQ",
                                         "%%Title: Curve of (x)" + std::string(68, ' '),
                                         "%%BoundingBox: -1 -1 330 255", "%%Pages: 1 1"};
  EXPECT_EQ(head, want);
  EXPECT_EQ(eps[30], "%%EndProlog");
  EXPECT_EQ(eps[31], "%%Page: 1 1");
  EXPECT_EQ(eps[32], "0.1 0.1 scale");
  EXPECT_EQ(eps[eps.size() - 2], "showpage");
  EXPECT_EQ(eps.back(), "%%Trailer");
  const std::string t = terminal();
  int prompts = 0;
  for (std::size_t at = t.find(" >"); at != std::string::npos; at = t.find(" >", at + 1)) ++prompts;
  EXPECT_EQ(prompts, 8) << t;  // 2 options, title, 4 names, overwrite
  EXPECT_NE(t.find("File exists, overwrite? (Y,<N>)"), std::string::npos);
#ifndef _WIN32  // Ghostscript is a Linux program: the native build renders the same bytes
  EXPECT_EQ(ghostscript("-sDEVICE=png16m -r100 -dEPSCrop -sOutputFile=fig1.png fig1.EPS"), 0)
      << slurp("gs.log");
  EXPECT_TRUE(exists("fig1.png"));
  if (const char* keep = std::getenv("TARQ_KEEP_PNG"))
    std::filesystem::copy_file("fig1.png", keep, std::filesystem::copy_options::overwrite_existing);
#endif
}

TEST_F(Devices, HpglPagesByteExact) {
  answers("A\ny\na\ny\ny\n");
  PLTDEV("ABC");
  plot();
  plot();
  PLCLOS();
  const std::string hgl = slurp("ABC.HGL");
  const std::string page = " IN;PS10364,7961\n IP;SP1;VS;PA;WU0\nWU1;PW0.50,1\nLT\n";
  EXPECT_EQ(hgl.substr(0, tarq::test::textLines(page).size()), tarq::test::textLines(page));
  const std::string tail = tarq::test::textLines(
      " PU 1000,1000;SP0;PG;\n\x1b%0A\x1b"
      "E\n");
  ASSERT_GT(hgl.size(), tail.size());
  EXPECT_EQ(hgl.substr(hgl.size() - tail.size()), tail);
  EXPECT_EQ(std::count(hgl.begin(), hgl.end(), '\x1b'), 4);
  EXPECT_FALSE(exists("PLOTFL.TMP"));
}

TEST_F(Devices, DeclinedPlotsMakeNoFile) {
  answers("a\ny\nb\nn\n\n");
  PLTDEV("ABC");
  plot();
  plot();
  PLCLOS();
  EXPECT_FALSE(exists("ABC.PS"));
  EXPECT_FALSE(exists("PLOTFL.TMP"));
  const std::string t = terminal();
  EXPECT_NE(t.find("Do you want hardcopy of this plot (Y,<N>)"), std::string::npos);
}

TEST_F(Devices, OptionsAskedAgainWithHelp) {
  // An empty answer and "E" show the screen help; "x" the hardcopy help.
  answers("\nE\nd\ny\nx\nb\n");
  PLTDEV("ABC");
  const PlotState& s = PLTCOM();
  EXPECT_EQ(s.screenDevice, "/CGW");
  EXPECT_EQ(s.onTop, 0);
  EXPECT_EQ(s.hardcopy, 'B');
  EXPECT_EQ(s.hcFile, "ABC.PS");
  const std::string t = terminal();
  const std::string help =
      " Graphics screen option:\n"
      "  A    black on white graphics always on top\n"
      "  B    white on black graphics always on top\n"
      "  C    black on white graphics not on top\n"
      "  D    white on black graphics not on top\n"
      "  Z    No screen graphics; only hardcopy\n";
  EXPECT_NE(t.find(help), std::string::npos) << t;
  EXPECT_NE(t.find(help, t.find(help) + 1), std::string::npos);
  EXPECT_NE(t.find(" High resolution hardcopy device:\n  A    HP Laserjet printer\n"
                   "  B    PostScript printer\n  C    EPS PostScript file\n"
                   "  D    Color PostScript printer\n  E    Color EPS PostScript file\n"),
            std::string::npos);
  EXPECT_NE(t.find("Do you want to save graphics output (Y,<N>)?"), std::string::npos);
}

TEST_F(Devices, NinthPlotReusesTheFirstWindow) {
  answers("c\nn\n");
  PLTDEV("ABC");
  for (int i = 0; i < 10; ++i) PLTBEG();
  PLCLOS();
  EXPECT_EQ(count(calls, "PGOPEN /GW     "), 8);
  auto at = std::find(calls.begin(), calls.end(), "PGSLCT 1");
  ASSERT_NE(at, calls.end());
  EXPECT_EQ(std::count(calls.begin(), at, "PGERAS"), 8);
  EXPECT_EQ(*(at + 1), "arrange 1");
  EXPECT_EQ(*(at + 2), "PGERAS");
  EXPECT_EQ(*(at + 3), "PGASK 0");
  EXPECT_EQ(*(at + 4), "show 12");
  // The first plot restores its window; later ones restore and cascade.
  const std::vector<std::string> first(calls.begin(), calls.begin() + 6);
  EXPECT_EQ(first, (std::vector<std::string>{"PGOPEN /GW     ", "show 3", "PGERAS", "PGASK 0",
                                             "show 12", "PGSLS 1"}));
  const std::string t = terminal();
  EXPECT_NE(t.find(" Plot number 1 will be replaced\n Plot number 2 will be replaced\n"),
            std::string::npos);
  // Every window is closed at the end.
  EXPECT_EQ(count(calls, "PGCLOS"), 8);
  EXPECT_EQ(calls[calls.size() - 2], "PGSLCT 8");
}

class FailingScreen : public RecordingScreen {
 public:
  using RecordingScreen::RecordingScreen;
  int PGOPEN(std::string_view /*d*/) override { return 0; }
};

TEST_F(Devices, ScreenThatCannotOpenStopsTheRun) {
  answers("a\nn\n");
  PLTDEV("ABC");
  setPlotScreen(std::make_unique<FailingScreen>(calls));
  EXPECT_EXIT(PLTBEG(), ::testing::ExitedWithCode(1),
              "STOP Error: cannot set graphics mode statement executed");
}

// A screen whose window the user closed after the first plot: the next plotting request ends the
// run, as the Windows plot windows do.
class ClosedAfterFirstPlot : public RecordingScreen {
 public:
  using RecordingScreen::RecordingScreen;
  void showState(int code) override {
    if (++requests_ > 1) {
      flushAll();
      std::fputs("The window was closed.\n", stderr);
      stop(StopKind::Failure);
    }
    RecordingScreen::showState(code);
  }

 private:
  int requests_ = 0;
};

// A run that stops with the PostScript printer file open (B, and D in colour) keeps the pages made
// as a whole document: the stop writes its "%%Trailer". One printer option a test: on Windows a
// death test's child runs its test again up to that death test.
class HardcopyAtStop : public Devices, public ::testing::WithParamInterface<const char*> {};

TEST_P(HardcopyAtStop, RunEndedByAClosedWindowLeavesAWholeHardcopyFile) {
  answers(std::string("a\ny\n") + GetParam() + "\ny\n");
  PLTDEV("RUN");
  setPlotScreen(std::make_unique<ClosedAfterFirstPlot>(calls));
  // The first plot and its hardcopy, then the second plot's first request.
  EXPECT_EXIT(
      {
        plot();
        plot();
      },
      ::testing::ExitedWithCode(1), "The window was closed.");
  const auto ps = lines("RUN.PS");
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps[2], "%%Pages: (atend)");
  EXPECT_EQ(count(ps, "%%Page:   1  1"), 1);
  EXPECT_EQ(count(ps, "showpage"), 1);
  EXPECT_EQ(count(ps, "%%Trailer"), 1);
  EXPECT_EQ(ps.back(), "%%Trailer");
#ifndef _WIN32
  EXPECT_EQ(ghostscript("-sDEVICE=nullpage RUN.PS"), 0) << slurp("gs.log");
#endif
}

INSTANTIATE_TEST_SUITE_P(PrinterOptions, HardcopyAtStop, ::testing::Values("b", "d"));

// A screen that notes what the terminal's file holds when a window opens and when the cursor is
// read.
class WatchingScreen : public RecordingScreen {
 public:
  WatchingScreen(std::vector<std::string>& log, std::string shown)
      : RecordingScreen(log), shown_(std::move(shown)) {}
  int PGOPEN(std::string_view d) override {
    seen.push_back(tarq::test::slurp(shown_));
    return RecordingScreen::PGOPEN(d);
  }
  int PGCURS(float& x, float& y, char& ch) override {
    seen.push_back(tarq::test::slurp(shown_));
    return RecordingScreen::PGCURS(x, y, ch);
  }
  std::vector<std::string> seen;

 private:
  std::string shown_;
};

// The terminal's output is buffered: what it shows before a plot window opens, and before the
// cursor waits for a key or a click, is out by then.
TEST_F(Devices, TerminalTextIsShownBeforeAWindowOpensOrWaits) {
  answers("a\nn\n");
  PLTDEV("RUN");
  const std::string shown = (dir_ / "terminal").string();
  std::FILE* out = std::fopen(shown.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
  bindTerminal(in_, out);
  auto screen = std::make_unique<WatchingScreen>(calls, shown);
  WatchingScreen* watching = screen.get();
  setPlotScreen(std::move(screen));
  writeLine(TERMOUT, " Before the plot");
  PLTBEG();
  writeLine(TERMOUT, " Before the cursor");
  float x = 0, y = 0;
  char ch = 0;
  RDCURS(x, y, ch);
  bindTerminal(in_, out_);
  std::fclose(out);
  ASSERT_EQ(watching->seen.size(), 2u);
  EXPECT_EQ(watching->seen[0], " Before the plot\n");
  EXPECT_EQ(watching->seen[1], " Before the plot\n Before the cursor\n");
}

TEST_F(Devices, HardcopyFileThatCannotBeOpenedStopsTheRun) {
  answers("z\nc\nTitle\nno/fig\n");
  PLTDEV("RUN");
  EXPECT_EXIT(plot(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(terminal().find(" *** Input/output error   2 on channel 50"), std::string::npos)
      << terminal();
}

// A folder or a read-only file where the hardcopy file goes: the open for writing fails with the
// system's reason and stops the run, leaving what is there; the file is never opened for reading
// only (whose first write would fail with a reason of its own). One case a test: on Windows a
// death test's child runs its test again up to that death test.
struct InTheWay {
  const char* name;
  bool folder;  // else a read-only file
};

class HardcopyInTheWay : public Devices, public ::testing::WithParamInterface<InTheWay> {};

TEST_P(HardcopyInTheWay, StopsTheRunWithTheReasonOfTheOpenForWriting) {
  namespace fs = std::filesystem;
  const bool folder = GetParam().folder;
#ifdef _WIN32
  const std::string told = "  13 on channel 50, file RUN.PS (Permission denied)";  // a folder too
#else
  const std::string told = folder ? "  21 on channel 50, file RUN.PS (Is a directory)"
                                  : "  13 on channel 50, file RUN.PS (Permission denied)";
#endif
  if (folder) {
    fs::create_directory("RUN.PS");
  } else {
    std::ofstream("RUN.PS", std::ios::binary) << "an older hardcopy\n";
    fs::permissions("RUN.PS",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Whom no file mode stops (root, and Wine run by root) is not refused here.
    platform::FileHandle file = platform::kNoFile;
    bool writable = false;
    if (platform::openFile("RUN.PS", platform::Create::No, file, writable, true) == 0) {
      platform::closeFile(file);
      fs::permissions("RUN.PS", fs::perms::owner_write, fs::perm_options::add);
      GTEST_SKIP() << "a read-only file is written all the same by this user";
    }
  }
  answers("z\nb\n");
  PLTDEV("RUN");
  EXPECT_EXIT(plot(), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(terminal().find(" *** Input/output error" + told + "\n"), std::string::npos)
      << terminal();
  if (!folder) {
    EXPECT_EQ(slurp("RUN.PS"), "an older hardcopy\n");
    fs::permissions("RUN.PS", fs::perms::owner_write, fs::perm_options::add);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HardcopyInTheWay,
                         ::testing::Values(InTheWay{"folder", true}, InTheWay{"readonly", false}),
                         [](const ::testing::TestParamInfo<InTheWay>& info) {
                           return std::string(info.param.name);
                         });

// A drawing file that cannot be made stops the run, naming the temporary folder it was to go to and
// the system's reason: a folder that does not exist is missing, on Windows too (which answers
// ERROR_DIRECTORY there).
TEST_F(Devices, DrawingFileThatCannotBeMadeNamesTheTemporaryFolder) {
  const std::string missing = (dir_ / "missing").make_preferred().string();
  answers("z\nb\n");
  PLTDEV("RUN");
  EXPECT_EXIT(
      {
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) setEnv(name, missing.c_str());
        PLTBEG();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string t = terminal();
  EXPECT_NE(t.find(" *** Input/output error   2 on channel 11, file (a new scratch file in the "
                   "temporary folder " +
                   missing + ") (No such file or directory)\n"),
            std::string::npos)
      << t;
  EXPECT_FALSE(exists("RUN.PS"));
}

TEST_F(Devices, DrawingFileBelongsToTheRunAlone) {
  // A file of the old fixed name, as another run would have it open, stays as it is: the drawing
  // goes to a file of this run's own, outside the folder.
  std::ofstream("PLOTFL.TMP", std::ios::binary) << "another run's drawing\n";
  answers("z\nb\n");
  PLTDEV("RUN");
  PLTBEG();
  std::vector<std::string> during;
  for (const auto& e : std::filesystem::directory_iterator("."))
    during.push_back(e.path().filename().string());
  EXPECT_EQ(during, std::vector<std::string>{"PLOTFL.TMP"});
  PLTVPT(-1.0f, 13.0f, -1.7f, 8.3f);
  PLTTXT(1, 1, 0.203f, 0, "Own page");
  PLTHCP();
  PLCLOS();
  EXPECT_EQ(slurp("PLOTFL.TMP"), "another run's drawing\n");
  const auto ps = lines("RUN.PS");
  EXPECT_EQ(count(ps, "(Own page) s"), 1);
  EXPECT_EQ(count(ps, "another run's drawing"), 0);
}

}  // namespace
