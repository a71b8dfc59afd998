// Plot devices, windows and hardcopy files.
#include "suite/plot/device.h"

#include <array>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/plot/pltcom.h"
#include "suite/plot/primitives.h"
#include "suite/plot/screen.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {
namespace {

constexpr std::array<const char*, 5> kScreenHelp{
    "  A    black on white graphics always on top", "  B    white on black graphics always on top",
    "  C    black on white graphics not on top",    "  D    white on black graphics not on top",
    "  Z    No screen graphics; only hardcopy",
};
constexpr std::array<const char*, 5> kHardcopyHelp{
    "  A    HP Laserjet printer",       "  B    PostScript printer",
    "  C    EPS PostScript file",       "  D    Color PostScript printer",
    "  E    Color EPS PostScript file",
};

// The PostScript procedure set of every hardcopy file.
constexpr std::array<const char*, 20> kProcset{
    "/CBf {/Courier-Bold findfont} bind def",
    "/Cf {/Courier findfont} bind def",
    "/ABf {/Arial-Bold findfont} bind def",
    "/Af {/Arial findfont} bind def",
    "/TBf {/TimesNewRoman-Bold findfont} bind def",
    "/Tf {/TimesNewRoman findfont} bind def",
    "/sf {scalefont setfont} bind def",
    "/r {rotate} bind def",
    "/gct {gsave currentpoint transform} bind def",
    "/gr {grestore} bind def",
    "/s {show} bind def",
    "/ms {moveto show} bind def",
    "/m {moveto} bind def",
    "/n {newpath} bind def",
    "/l {lineto} bind def",
    "/st {gsave stroke grestore} bind def",
    "/sd {setdash} bind def",
    "/slw {setlinewidth} bind def",
    "/srgb {setrgbcolor} bind def",
    "/t {translate} bind def",
};

void say(std::string_view line) { writeLine(TERMOUT, line); }

bool fileExists(const std::string& name) { return platform::fileStatus(name).exists; }

// Opens a sequential text file for writing on a free channel from `from` upward; a failure ends
// the run with the reason the file cannot be written (a folder, a file the user may not write).
int openText(int from, const std::string& name) {
  int unit = from;
  FREUNT(unit);
  const int err = openUnit(unit, name, OpenSpec{.update = true});
  if (err != 0) IOERR(err, unit, name);
  return unit;
}

// Closes a plot file; a kept one goes to the disk first. A failed close (its last output not
// written or not on the disk) ends the run.
void closeChecked(int unit, CloseStatus status = CloseStatus::Keep) {
  const std::string name = unitName(unit);
  if (const int err = closeUnit(unit, status)) IOERR(err, unit, name);
}

void writeHardcopy(std::string_view line) {
  const int err = writeLine(PLTCOM().hcChannel, line);
  if (err != 0) IOERR(err, PLTCOM().hcChannel);
}

void writeDocumentHeader(const std::string& title) {
  const PlotState& s = PLTCOM();
  writeHardcopy(s.eps() ? "%!PS-Adobe-3.0 EPSF-3.0" : "%!PS-Adobe-3.0");
  writeHardcopy("%%Creator: TARQ");
  if (s.eps()) {
    writeHardcopy("%%Title: " + pad(title, 80));
    writeHardcopy("%%BoundingBox: -1 -1 330 255");
    writeHardcopy("%%Pages: 1 1");
  } else {
    writeHardcopy("%%Pages: (atend)");
  }
  writeHardcopy("%%DocumentSuppliedResources: procset TARQ_plots");
  writeHardcopy("%%EndComments");
  writeHardcopy("%%BeginProlog");
  writeHardcopy("%%BeginResource: procset TARQ_plots");
  for (const char* line : kProcset) writeHardcopy(line);
  writeHardcopy("%%EndResource");
  writeHardcopy("%%EndProlog");
}

// A run that stops with the PostScript printer file open (a plot window closed by the user, an
// error, an end the user chose) leaves a whole document of the pages made: "%%Trailer" is written
// before the stop closes the file (and pushes it to the disk). A write that fails here is reported
// when the stop closes the file.
void finishHardcopyAtStop() {
  PlotState& s = PLTCOM();
  if (s.hcChannel == 0) return;
  const int unit = s.hcChannel;
  s.hcChannel = 0;
  if (s.hardcopy == 'B' || s.hardcopy == 'D') writeLine(unit, "%%Trailer");
}

// Asks for the EPS file's name until it is usable: 1 to 8 characters, no "." and no leading
// blank; an existing file is overwritten only after Y.
std::string askEpsName() {
  for (;;) {
    std::string field(8, ' ');
    GETLIN("Enter file name for EPS file (1-8chars. no extension)", field);
    if (field[0] == ' ' || field.find('.') != std::string::npos) continue;
    const std::string name = field.substr(0, field.find(' ')) + ".EPS";
    if (fileExists(name) && askLetter("File exists, overwrite? (Y,<N>)", 0) != 'Y') continue;
    return name;
  }
}

}  // namespace

PlotState& PLTCOM() {
  static PlotState state;
  return state;
}

void PLTDEV(std::string_view name) {
  PlotState& s = PLTCOM();
  if (!s.screenDevice.empty()) return;

  char option = ' ';
  for (;;) {
    std::string a(8, ' ');
    GETSTR("Enter graphic screen option (<?>,A,B,C,D,Z)", 1, a);
    UPCASE(a);
    const std::string_view t = rtrim(a);
    if (t.size() == 1 && std::string_view("ABCDZ").find(t[0]) != std::string_view::npos) {
      option = t[0];
      break;
    }
    say(" Graphics screen option:");
    for (const char* line : kScreenHelp) say(line);
  }
  s.onTop = option == 'C' || option == 'D' ? 0 : 1;
  s.screenDevice = option == 'A' || option == 'C' ? "/GW" : option == 'Z' ? "Z" : "/CGW";

  const char save =
      option == 'Z' ? 'Y' : askLetter("Do you want to save graphics output (Y,<N>)?", 1);
  s.hardcopy = ' ';
  if (save == 'Y') {
    for (;;) {
      const char h = askLetter("Enter hardcopy option (<?>,A,B,C,D,E)", 1);
      if (h >= 'A' && h <= 'E') {
        s.hardcopy = h;
        break;
      }
      say(" High resolution hardcopy device:");
      for (const char* line : kHardcopyHelp) say(line);
    }
  }
  // The base name without its padding, so that "ABC   " gives "ABC.PS".
  const std::string base(rtrim(name));
  if (s.hardcopy == 'A')
    s.hcFile = base + ".HGL";
  else if (s.hardcopy == 'B' || s.hardcopy == 'D')
    s.hcFile = base + ".PS";
}

void PLTBEG() {
  PlotState& s = PLTCOM();
  if (s.screen()) {
    // The text shown so far goes out before a window opens or comes to the front.
    flushUnit(TERMOUT);
    PlotScreen& scr = plotScreen();
    if (!s.firstPlot) scr.showState(3);
    if (s.plotCount < 8) {
      ++s.plotCount;
      const int id = scr.PGOPEN(pad(s.screenDevice, 8));
      if (id <= 0) stop(StopKind::Failure, "Error: cannot set graphics mode");
      s.windows[s.plotCount - 1] = id;
      if (s.firstPlot) {
        scr.showState(3);
        s.firstPlot = false;
      } else {
        scr.arrange(1);
      }
    } else {
      const int k = s.plotCount % 8 + 1;
      ++s.plotCount;
      say(fmtWrite("(A,I2,A)", {" Plot number", k, " will be replaced"}));
      scr.PGSLCT(s.windows[k - 1]);
      scr.arrange(1);
    }
    scr.PGERAS();
    scr.PGASK(false);
    if (s.onTop == 0) scr.showState(12);
  }
  s.recording = 0;
  if (s.hardcopy != ' ') {
    if (s.hpgl()) {
      s.devWidth = 10364;
      s.devHeight = 7961;
    } else {
      s.devWidth = 3299;
      s.devHeight = 2549;
    }
    // The drawing file is the run's own: a scratch file in the temporary folder, made anew under
    // a name no other file has and removed by the system however the run ends, so that no other
    // run can open, truncate or redirect it. Messages name it by its path there, or by the folder
    // when it cannot be made.
    int unit = 10;
    FREUNT(unit);
    const int err = openUnit(unit, "", OpenSpec{.status = OpenStatus::Scratch});
    if (err != 0) {
      const std::string folder = platform::temporaryFolder();
      IOERR(err, unit,
            "(a new scratch file in the temporary folder" + (folder.empty() ? "" : " " + folder) +
                ")");
    }
    s.drawChannel = unit;
    s.recording = 1;
    if (s.hpgl()) writeDrawing(" IP;SP1;VS;PA;WU0");
  }
  // Each drawing file states its own attributes: a new page or EPS file starts from the
  // printer's defaults.
  s.lastStyle = s.lastColour = s.lastWide = -1;
  PLTSTY(1, 1, 1);
}

void PLTHCP() {
  PlotState& s = PLTCOM();
  if (s.screen()) plotScreen().PGUPDT();
  if (s.hardcopy == ' ' || s.drawChannel == 0) return;
  writeDrawing(s.hpgl() ? " PU 1000,1000;SP0;PG;" : "showpage");
  const char answer =
      s.screenDevice == "Z" ? 'Y' : askLetter("Do you want hardcopy of this plot (Y,<N>)", 0);
  const int draw = s.drawChannel;
  s.drawChannel = 0;
  s.recording = 0;
  if (answer != 'Y') {
    closeChecked(draw, CloseStatus::Delete);
    return;
  }
  ++s.pageCount;
  std::string title(80, ' ');
  if (s.eps()) {
    GETLIN("Enter title: ", title);
    s.pageCount = 1;
    s.hcFile = askEpsName();
  }
  if (s.hcChannel == 0) {
    s.hcChannel = openText(50, s.hcFile);
    beforeStop(finishHardcopyAtStop);
  }
  if (const int err = rewindUnit(draw)) IOERR(err, draw);
  if (s.hpgl()) {
    writeHardcopy(" IN;PS10364,7961");
  } else {
    if (s.pageCount == 1) {
      writeDocumentHeader(title);
      if (s.eps()) {
        writeHardcopy("%%Page: 1 1");
        writeHardcopy("0.1 0.1 scale");
      }
    }
    if (!s.eps()) {
      writeHardcopy(fmtWrite("(A,2I3)", {"%%Page: ", s.pageCount, s.pageCount}));
      writeHardcopy("0.224 0.224 scale");
      writeHardcopy("2550 0 t 90 r 75 -75 t");
    }
  }
  std::string line;
  int err;
  while ((err = readLine(draw, line)) == 0) {
    const std::size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 1 : end + 1, ' ');
    writeHardcopy(line);
  }
  if (err != -1) IOERR(err, draw);
  if (s.hpgl())
    writeHardcopy(
        "\x1b%0A\x1b"
        "E");
  closeChecked(draw, CloseStatus::Delete);
  if (s.eps()) {
    writeHardcopy("%%Trailer");
    closeChecked(s.hcChannel);
    s.hcChannel = 0;
  }
}

void PLCLOS() {
  PlotState& s = PLTCOM();
  if (s.screen()) {
    // Every window of the run is closed, not only the selected one.
    PlotScreen& scr = plotScreen();
    for (int i = 0; i < std::min(s.plotCount, 8); ++i) {
      scr.PGSLCT(s.windows[i]);
      scr.PGCLOS();
      s.windows[i] = 0;
    }
    s.plotCount = 0;
    s.firstPlot = true;
  }
  if (s.hcChannel != 0) {
    if (s.hardcopy == 'B' || s.hardcopy == 'D') writeHardcopy("%%Trailer");
    closeChecked(s.hcChannel);
    s.hcChannel = 0;
  }
}

void HCRSUM() {
  PlotState& s = PLTCOM();
  if (s.hardcopy != ' ') s.recording = 1;
}

void HCPAUS() {
  PlotState& s = PLTCOM();
  if (s.hardcopy != ' ') s.recording = 0;
}

}  // namespace tarq
