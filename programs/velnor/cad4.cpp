// CAD4 data file reader: OPNCAD4 and RDCAD4.
#include "programs/velnor/cad4.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "programs/velnor/cadcom.h"
#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/fields.h"
#include "suite/editor/lattice.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/xtal/cell.h"
#include "suite/xtal/mat3.h"
#include "suite/xtal/spacegroup.h"

namespace tarq {

namespace {

constexpr std::size_t kLineLength = 66;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool blank(std::string_view s) { return rtrim(s).empty(); }

// The name up to its first blank.
std::string usableName(std::string_view name) {
  const auto end = name.find(' ');
  return std::string(name.substr(0, end));
}

// A data file that is there but cannot be looked at, opened or read: the system's reason, and a
// new name is asked for.
void problemsWith(const std::string& path, int err) {
  writeLine(TERMOUT, " There are problems with " + path + " (" + std::strerror(err) + ")");
  writeLine(TERMOUT, " ***** A new file name is needed *****");
}

// Writes lines on the listing channel after counting them.
void listLines(int ilist, const std::vector<std::string>& lines) {
  LINCNT(ilist, static_cast<int>(lines.size()));
  for (const auto& l : lines) writeLine(ilist, l);
}

// A line that was not read or not taken (without its trailing blanks), with the reason when
// there is one.
void listLine(int ilist, const std::string& line, const char* reason = nullptr) {
  const std::string text(rtrim(line));
  if (reason) {
    listLines(ilist, {std::string(" *** ") + reason + ":", text});
  } else {
    listLines(ilist, {text});
  }
}

constexpr const char* kBadNumber = "Line skipped, a number field cannot be read";
constexpr const char* kTruncated = "Line skipped, it ends before its last field";
// Written once, before the first measurement line that is not imported for its flags: the lines
// below it stand as the data file has them, each followed by its time line.
constexpr const char* kUntakenCaption =
    " Measurement lines not imported (flag T: too strong; collision; other flags):";

// A table of the data file is full: the import stops before anything is written beyond it.
[[noreturn]] void overCapacity(const std::string& what) {
  writeLine(TERMOUT, " ***** " + what + " *****");
  writeLine(TERMOUT, " ***** The data file cannot be imported *****");
  stop(StopKind::Failure, "Run terminated in RDCAD4");
}

// A real for a stored field: values that round to zero are written without a sign.
std::optional<std::string> storedReal(float v, int w, int d) {
  if (std::fabs(v) < 0.5 * std::pow(10.0, -d)) v = 0.0f;
  return fixedField(v, w, d);
}

// Reals in fields of w columns with d decimals each (fewer where needed); nothing when one of
// them cannot be written at all.
std::optional<std::string> storedReals(std::initializer_list<float> values, int w, int d) {
  std::string text;
  for (float v : values) {
    const auto field = storedReal(v, w, d);
    if (!field) return std::nullopt;
    text += *field;
  }
  return text;
}

// The largest net count and the largest count under the square root that a measurement line's
// fields can hold (P in I7, B1 and B2 in I6, a divisor of 1).
constexpr float kLargestNet = 9999999.0f + 4.0f * 999999.0f;
constexpr float kLargestVariance = 9999999.0f + 8.0f * 999999.0f;

// An attenuator coefficient with which every intensity and sigma a line can give, and the squares
// of the intensities that the standards' statistics and fit sum up, are finite 32-bit reals.
bool attenuatorFits(float a) {
  const float intensity = kLargestNet * std::fabs(a);
  return std::isfinite(intensity * intensity) &&
         std::isfinite(std::sqrt(kLargestVariance) * std::fabs(a));
}

// Reads a record by full key into 68 characters: 0 found, 1 not (text blank).
int readRecord(int iexp, const std::string& key, std::string& text) {
  std::string k = key;
  text.assign(68, ' ');
  return READEXP(iexp, k, text);
}

// Reader state of one RDCAD4 call.
struct Reader {
  int iexp, iterm, ilist, ihst, iphase;
  std::string prefix;    // instrument key prefix, 6 characters
  std::string fileName;  // 66 characters
  float toffs = 0.0f, tlast = 0.0f, wave = 0.0f;
  int lastSeq = 0;
  bool listing = false;        // the last measurement line was not taken: list its time line
  bool untakenListed = false;  // the caption of the lines not taken for their flags is written
  bool isStandard = false;
  int current = -1;  // standard of the last standard line taken
  bool attenuatorsLoaded = false;
  Mat3 ub{};
  std::array<float, 2> further{};
  std::string title = std::string(kLineLength, ' ');

  void measurement(const std::string& line);
  void time(const std::string& line);
  void runHeader(const std::string& line);
  void orientation12(const std::string& line);
  void orientation3(const std::string& line);
  void loadInstrument();
  float senseFactor(const std::string& suffix, bool warnMissing) const;
  void report(int unit, const Vec3& abc, const Vec3& ang, const Vec3& gon) const;
  bool store(Vec3 abc, Vec3 ang, const Vec3& gon);
};

// What a measurement line gives, and its fields.
enum class LineUse {
  Unreadable,
  Truncated,
  Untaken,
  Unpackable,
  ZeroDivisor,
  NoCounts,
  Standard,
  Ordinary
};

struct Measurement {
  int seq = 0, h = 0, k = 0, l = 0, s = 0, b1 = 0, p = 0, b2 = 0;
  float psi = 0.0f;
};

// Reads and classifies a measurement line (type 1). The reader and the check for a data file
// without reflections both take their answer from here.
LineUse classifyMeasurement(const std::string& line, Measurement& m) {
  std::string flags(6, ' ');  // the six one-column flags of columns 25-30
  if (fmtRead(line, "(2X,I6,3I5,1X,A6,F7.0,I4,I6,I7,I6)",
              {&m.seq, &m.h, &m.k, &m.l, &flags, &m.psi, &m.s, &m.b1, &m.p, &m.b2}) != 0)
    return LineUse::Unreadable;
  // The second background count always ends in column 60; a line without it was cut short.
  if (blank(std::string_view(line).substr(54, 6))) return LineUse::Truncated;
  const bool standard = flags[0] == 'I';
  const bool ordinary = !standard && (flags[1] == '*' || flags[1] == 'D') && flags[3] != 'T';
  if (!standard && !ordinary) return LineUse::Untaken;
  // The packed index holds k and l in -255..255 and h in -8191..8191.
  if (std::abs(m.h) > 8191 || std::abs(m.k) > 255 || std::abs(m.l) > 255)
    return LineUse::Unpackable;
  // Whether the counts give an intensity does not depend on the attenuator coefficients.
  float intensity = 0.0f, sigma = 0.0f;
  switch (cad4Intensity(m.s, m.b1, m.p, m.b2, {1, 1, 1, 1, 1, 1}, intensity, sigma)) {
    case Cad4Counts::ZeroDivisor: return LineUse::ZeroDivisor;
    case Cad4Counts::NoCounts: return LineUse::NoCounts;
    case Cad4Counts::Taken: break;
  }
  return standard ? LineUse::Standard : LineUse::Ordinary;
}

// The record type of a data file line as the reader takes it (0 when it cannot be read).
int lineType(const std::string& line) {
  int type = 0;
  if (fmtReadInt(line, 0, 2, type) != 0) type = 0;  // "(I2)", read once per line
  return type;
}

void Reader::measurement(const std::string& line) {
  Measurement f;
  const LineUse use = classifyMeasurement(line, f);
  if (use == LineUse::Unreadable || use == LineUse::Truncated) {
    listing = true;
    listLine(ilist, line, use == LineUse::Unreadable ? kBadNumber : kTruncated);
    return;
  }
  lastSeq = f.seq;
  const int h = f.h, k = f.k, l = f.l;
  switch (use) {
    case LineUse::Untaken:
      if (untakenListed) {
        listLine(ilist, line);
      } else {
        listLines(ilist, {kUntakenCaption, std::string(rtrim(line))});
        untakenListed = true;
      }
      break;
    case LineUse::Unpackable:
      listLine(ilist, line, "Line not taken, its indices cannot be packed");
      break;
    case LineUse::ZeroDivisor:
      listLine(ilist, line, "Line not taken, its scan-speed divisor is 0");
      break;
    case LineUse::NoCounts:
      listLine(ilist, line, "Line not taken, it has no counts (sigma 0)");
      break;
    default: break;
  }
  if (use != LineUse::Standard && use != LineUse::Ordinary) {
    listing = true;
    return;
  }
  const bool standard = use == LineUse::Standard;
  float intensity = 0.0f, sigma = 0.0f;
  cad4Intensity(f.s, f.b1, f.p, f.b2, CADCOM.ATNCOF, intensity, sigma);
  const float psi = f.psi;
  const int packed = h * 262144 + k * 512 + l;
  CadCom& c = CADCOM;

  if (standard) {
    int n = 0;
    while (n < c.NSTD && c.STDHKL[n] != packed) ++n;
    if (n == c.NSTD) {
      if (c.NSTD == MAXSTD)
        overCapacity("The data file holds more than " + std::to_string(MAXSTD) +
                     " standard reflections");
      c.STDHKL[n] = packed;
      c.NMEAS[n] = 0;
      c.SUMI[n] = c.SUMI2[n] = c.SUMIW[n] = c.SUMW[n] = 0.0;
      ++c.NSTD;
    }
    if (c.NMEAS[n] == MAXMEAS)
      overCapacity(fmtWrite("(A,3I4,A,I4,A)", {"Standard reflection", h, k, l,
                                               " is measured more than ", MAXMEAS, " times"}));
    const int m = c.NMEAS[n]++;
    c.STDI[n][m] = intensity;
    c.STDS[n][m] = sigma;
    c.STDT[n][m] = 0.0f;
    const double w = 1.0 / (static_cast<double>(sigma) * sigma);
    c.SUMI[n] += intensity;
    c.SUMI2[n] += static_cast<double>(intensity) * intensity;
    c.SUMIW[n] += intensity * w;
    c.SUMW[n] += w;
    c.LASTM = m + 1;
    current = n;
    isStandard = true;
    listing = false;
    return;
  }

  if (c.NREF == MAXREF)
    overCapacity("The data file holds more than " + std::to_string(MAXREF) + " reflections");
  const int n = c.NREF++;
  c.REFHKL[n] = packed;
  c.REFI[n] = intensity;
  c.REFS[n] = sigma;
  c.REFPSI[n] = psi;
  c.REFT[n] = 0.0f;
  c.PSIMRK[n] = 0;
  isStandard = false;
  listing = false;
}

void Reader::time(const std::string& line) {
  if (listing) {
    listLine(ilist, line);
    return;
  }
  int seq = 0;
  float angle[5], t = 0.0f;
  if (fmtRead(line, "(2X,I6,F8.2,3F9.3,F7.3,F7.0)",
              {&seq, &angle[0], &angle[1], &angle[2], &angle[3], &angle[4], &t}) != 0) {
    listLine(ilist, line, kBadNumber);
    return;
  }
  if (blank(std::string_view(line).substr(50, 7))) {
    listLine(ilist, line, kTruncated);
    return;
  }
  tlast = t;
  if (seq != lastSeq) return;
  CadCom& c = CADCOM;
  // Only a measurement taken since the start of the file can receive a time.
  if (isStandard) {
    if (current >= 0 && c.LASTM > 0) c.STDT[current][c.LASTM - 1] = tlast + toffs;
  } else if (c.NREF > 0) {
    c.REFT[c.NREF - 1] = tlast + toffs;
  }
}

void Reader::runHeader(const std::string& line) {
  int number = 0;
  std::string text(kLineLength, ' ');
  if (fmtRead(line, "(2X,I6,A)", {&number, &text}) != 0) {
    listLine(ilist, line, kBadNumber);
    return;
  }
  title = text;
  if (number < lastSeq) toffs += tlast;
}

void Reader::orientation12(const std::string& line) {
  std::array<float, 6> v{};
  if (fmtRead(line, "(4X,3F9.0,2X,3F9.0)", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) != 0) {
    listLine(ilist, line, kBadNumber);
    return;
  }
  for (int j = 1; j <= 3; ++j) {
    at(ub, 1, j) = v[j - 1];
    at(ub, 2, j) = v[j + 2];
  }
}

float Reader::senseFactor(const std::string& suffix, bool warnMissing) const {
  const std::string key = prefix + suffix;
  const std::string name = std::string(rtrim(suffix));
  std::string text;
  if (readRecord(iexp, key, text) != 0) {
    if (warnMissing)
      writeLine(TERMOUT,
                " *** WARNING *** No instrument record " + key + " - " + name + " = 1.0 is used");
    return 1.0f;
  }
  float v = 0.0f;
  if (fmtRead(text, "(F10.0)", {&v}) != 0) {
    writeLine(TERMOUT, " *** WARNING *** Instrument record " + key + " cannot be read - " + name +
                           " = 1.0 is used");
    return 1.0f;
  }
  return v;
}

void Reader::loadInstrument() {
  // The first record whose key begins prefix + "ATTN" comes back behind the key's last two
  // characters; the record after it is the second candidate when it is an ATTN record too.
  const std::string attn = prefix + "ATTN";
  std::string key = attn;
  std::string text(70, ' ');
  bool found = READEXP(iexp, key, text) == 0;
  std::string record = text.substr(2);
  for (int candidate = 1; found && candidate <= 2; ++candidate) {
    float wl = 0.0f;
    if (fmtRead(record, "(F8.5)", {&wl}) == 0 && std::fabs(wl - wave) < 0.1f) {
      std::array<float, 6> v{};
      if (fmtRead(record, "(8X,6F8.5)", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) == 0)
        CADCOM.ATNCOF = v;
      else
        writeLine(TERMOUT,
                  " *** WARNING *** The attenuator coefficients of the instrument cannot be read");
      break;
    }
    if (candidate == 2) break;
    key.assign(12, ' ');
    text.assign(68, ' ');
    found = READEXP(iexp, key, text) == 0 && key.compare(0, attn.size(), attn) == 0;
    record = text;
  }

  auto& a = CADCOM.ATNCOF;
  writeFmt(TERMOUT, "(A,/,6F8.4)", {" Attenuator coefs. are", a[0], a[1], a[2], a[3], a[4], a[5]});
  writeLine(TERMOUT, " Enter new values or a \"/\"");
  for (int i = 0; i < 6; ++i) {
    const std::string prompt = "Enter ATNCOF(" + std::to_string(i + 1) + ")";
    const float current = a[i];
    GETREL(prompt, 1, a[i]);
    while (!attenuatorFits(a[i])) {
      writeLine(TERMOUT,
                fmtWrite("(A,I1,A,1PE10.3,A)", {" ERROR - ATNCOF(", i + 1, ") =", a[i],
                                                " makes the intensities too large - try again"}));
      a[i] = current;
      GETREL(prompt, 0, a[i]);
    }
  }

  SPGCOM.PHIR = 1.0f;
  SPGCOM.CHIR = senseFactor("CHIR  ", true);
  SPGCOM.OMGR = senseFactor("OMGR  ", true);
  SPGCOM.PHIR = senseFactor("PHIR  ", false);
  attenuatorsLoaded = true;
}

void Reader::report(int unit, const Vec3& abc, const Vec3& ang, const Vec3& gon) const {
  writeFmt(unit,
           "(/,1X,' Nref =',I5,' Last iseq =',I5,'   Exposure time =',F9.0,'  Lambda =',F8.5)",
           {CADCOM.NREF, lastSeq, tlast, wave});
  writeFmt(unit, "(1P3E15.7)",
           {at(ub, 1, 1), at(ub, 1, 2), at(ub, 1, 3), at(ub, 2, 1), at(ub, 2, 2), at(ub, 2, 3),
            at(ub, 3, 1), at(ub, 3, 2), at(ub, 3, 3)});
  writeFmt(unit, "('  Lattice constants are',3F8.4,3F8.2)",
           {abc[0], abc[1], abc[2], ang[0], ang[1], ang[2]});
  writeFmt(unit, "(3(A,F8.2))", {" Phi =", gon[0], " Chi = ", gon[1], " Omega = ", gon[2]});
}

// Stores the orientation: true when its nine records were written.
bool Reader::store(Vec3 abc, Vec3 ang, const Vec3& gon) {
  if (ilist != iterm) {
    LINCNT(ilist, 8);
    report(ilist, abc, ang, gon);
  }
  // The cell is forced to this phase's own group: the phase menu may have left another phase's
  // group in SPGCOM.
  PHSSYM(iexp, iphase, SPGCOM.group, SPGCOM.symbol);
  CELSYM(iterm, SPGCOM.group.LAUE, SPGCOM.group.IAXIS, abc, ang);

  const std::string crs = CRSKEY(iphase);
  const std::string hst = HSTKEY(ihst);
  // The refinement flag and damping that the phase's cell record holds stay as they are.
  std::string old;
  const std::string tail =
      readRecord(iexp, crs + "ABC   ", old) == 0 ? old.substr(30, 10) : "    N    0";
  const auto abcText = storedReals({abc[0], abc[1], abc[2]}, 10, 5);
  const auto angText = storedReals({ang[0], ang[1], ang[2]}, 10, 5);
  const auto volText = storedReal(1.0f / DET3(ub), 10, 3);
  const auto lamText = storedReals({wave, further[0], further[1]}, 10, 6);
  const auto phiText = storedReal(gon[0], 10, 3);
  const auto chiText = storedReal(gon[1], 10, 3);
  const auto omgText = storedReal(gon[2], 10, 3);
  if (!abcText || !angText || !volText || !lamText || !phiText || !chiText || !omgText) {
    writeLine(
        TERMOUT,
        " *** This orientation cannot be stored: its values do not fit the experiment records");
    return false;
  }
  WRITEXP(iexp, crs + "ABC   ", *abcText + tail);
  WRITEXP(iexp, crs + "ANGLES", *angText);
  WRITEXP(iexp, crs + "CELVOL", *volText);
  WRITEXP(iexp, hst + "LAMBDA", *lamText);
  WRITEXP(iexp, hst + "O-PHI ", *phiText);
  WRITEXP(iexp, hst + "O-CHI ", *chiText);
  WRITEXP(iexp, hst + "O-OMG ", *omgText);
  WRITEXP(iexp, hst + "  HFIL", "  " + fileName);
  WRITEXP(iexp, hst + "  HNAM", "  " + title);
  return true;
}

void Reader::orientation3(const std::string& line) {
  std::array<float, 6> v{};
  if (fmtRead(line, "(4X,3F9.0,2X,3F9.0)", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]}) != 0) {
    listLine(ilist, line, kBadNumber);
    return;
  }
  for (int j = 1; j <= 3; ++j) at(ub, 3, j) = v[j - 1];
  wave = v[3];
  further = {v[4], v[5]};
  if (!attenuatorsLoaded) loadInstrument();

  Vec3 abc{}, ang{}, gon{};
  UBCELL(ub, abc, ang, gon);
  report(iterm, abc, ang, gon);

  bool save = CADCOM.firstOrientation;
  if (!save) {
    std::string answer(1, ' ');
    GETSTR("Save this orientation? (Y,<N>)", 0, answer);
    UPCASE(answer);
    save = answer == "Y";
  }
  if (save && store(abc, ang, gon)) CADCOM.firstOrientation = false;
}

}  // namespace

void cad4Line(std::string_view raw, std::string& line) {
  // Columns from + 1 to from + count of the raw line blank-padded to 66 columns, blank-padded.
  std::size_t from = 0, count = kLineLength;
  for (std::size_t c = std::min(raw.size(), kLineLength); c >= 60; --c) {
    if (!isDigit(raw[c - 1])) continue;
    from = c - 60;
    count = std::min(c + 1, kLineLength) - (c - 59) + 1;
    break;
  }
  const std::string_view taken = raw.substr(std::min(from, raw.size()), count);
  // Put together aside first (raw may lie in line), then copied in whole.
  char columns[kLineLength];
  std::memcpy(columns, taken.data(), taken.size());
  std::memset(columns + taken.size(), ' ', kLineLength - taken.size());
  line.resize(kLineLength);
  std::memcpy(line.data(), columns, kLineLength);
}

std::string cad4Line(std::string_view raw) {
  std::string line;
  cad4Line(raw, line);
  return line;
}

Cad4Counts cad4Intensity(int s, int b1, int p, int b2, const std::array<float, 6>& atncof,
                         float& intensity, float& sigma) {
  intensity = sigma = 0.0f;
  if (s == 0) return Cad4Counts::ZeroDivisor;
  const float a = s < 0 ? atncof[1] : atncof[0];
  const float divisor = static_cast<float>(std::abs(s));
  const long long b = static_cast<long long>(b1) + b2;
  const long long variance = p + 4 * b;
  if (variance <= 0) return Cad4Counts::NoCounts;
  intensity = static_cast<float>(p - 2 * b) / divisor * a;
  sigma = a * std::sqrt(static_cast<float>(variance)) / divisor;
  return Cad4Counts::Taken;
}

void OPNCAD4(int& unit, std::string& name) {
  name = pad(name, kLineLength);
  bool done = false, asked = false;
  while (!done) {
    while (blank(name)) {
      writeLine(TERMOUT, " Enter single crystal data file name (<?>,$,QUIT)");
      // Read wider than the name field, so that a longer name is refused rather than cut.
      std::string typed(255, ' ');
      GETSTR(" ", 0, typed);
      asked = true;
      const std::string answer(rtrim(typed));
      name = pad(answer.substr(0, kLineLength), kLineLength);
      if (answer.size() > kLineLength) {
        writeLine(TERMOUT, " ERROR - The file name is longer than 66 characters - try again");
        name.assign(kLineLength, ' ');
        continue;
      }
      if (answer == "$") {
        SYSCMD();
        name.assign(kLineLength, ' ');
      } else if (answer.empty() || answer == "?") {
        writeLine(TERMOUT, " This file must be in the proper data format");
        writeLine(TERMOUT, "  $    - to enter DCL command");
        writeLine(TERMOUT, "  /    - for default (if any)");
        writeLine(TERMOUT, "  QUIT - to quit program");
        name.assign(kLineLength, ' ');
      } else if (upcase(answer) == "QUIT") {
        stop(StopKind::UserEnd, "Program stopped in OPNCAD4");
      } else if (answer == "/") {
        name.assign(kLineLength, ' ');  // there is no default name to take
      }
      if (blank(name)) writeLine(TERMOUT, " *** No file name given ***");
    }

    const std::string path = usableName(name);
    // Only a name that stands for nothing (no file, or a path through a file) is missing: a look
    // that fails for another reason leaves the file's state unknown.
    const platform::FileStatus look = platform::fileStatus(path);
    if (look.error == ENOENT || look.error == ENOTDIR) {
      writeLine(TERMOUT, " ***** File " + path + " does not exist *****");
      name.assign(kLineLength, ' ');
      continue;
    }
    if (look.error != 0) {
      problemsWith(path, look.error);
      name.assign(kLineLength, ' ');
      continue;
    }
    // Only an ordinary file is read: a device or a pipe may never end a line or the file.
    if (!look.regular) {
      writeLine(TERMOUT, " ***** " + path + " is not a file *****");
      name.assign(kLineLength, ' ');
      continue;
    }
    FREUNT(unit);
    std::string first;
    int status = openUnit(unit, path, {.status = OpenStatus::Old, .input = true});
    if (status == 0) status = readLine(unit, first, kLineLength);
    // The import reads from the first line: a file that cannot be put back there stops the run.
    if (status == 0)
      if (const int err = rewindUnit(unit)) IOERR(err, unit, path);
    if (status == -1) {
      // A file without a first line holds nothing to import.
      closeUnit(unit);
      writeLine(TERMOUT, " ***** File " + path + " is empty *****");
      name.assign(kLineLength, ' ');
      continue;
    }
    if (status != 0) {
      closeUnit(unit);
      problemsWith(path, status);
      name.assign(kLineLength, ' ');
      continue;
    }
    writeLine(TERMOUT, " First record: " + std::string(rtrim(pad(first, kLineLength))));
    done = true;
    if (asked) {
      std::string answer(1, ' ');
      GETSTR("Is this the correct file (<Y>/N/Q)?", 1, answer);
      UPCASE(answer);
      if (answer == "Q") stop(StopKind::UserEnd, "VELNOR aborted");
      if (answer == "N") {
        closeUnit(unit);
        done = false;
        name.assign(kLineLength, ' ');
      }
    }
  }
}

void RDCAD4(int iexp, int iunit, int iterm, int ilist, int ihst, int iphase,
            std::string_view prefix, std::string_view fileName, float& toffs, float& wave,
            int& nref) {
  CadCom& c = CADCOM;
  c.NPSI = PSI_NOT_SEARCHED;
  c.NSTD = 0;
  c.LASTM = 0;
  c.NREF = 0;
  Reader r{iexp, iterm, ilist, ihst, iphase, pad(prefix, 6), pad(fileName, kLineLength)};

  std::string raw, line;
  for (;;) {
    const int status = readLine(iunit, raw, kLineLength);
    if (status == -1) break;
    if (status != 0) IOERR(status, iunit);
    cad4Line(raw, line);
    switch (lineType(line)) {
      case 1: r.measurement(line); break;
      case 2: r.time(line); break;
      case 21: r.runHeader(line); break;
      case 31: r.orientation12(line); break;
      case 32: r.orientation3(line); break;
      default: break;
    }
  }
  r.toffs += r.tlast;
  toffs = r.toffs;
  wave = r.wave;
  nref = c.NREF;
}

bool cad4HasReflection(int unit) {
  std::string raw, line;
  Measurement m;
  bool found = false;
  int status = 0;
  while (!found && (status = readLine(unit, raw, kLineLength)) == 0) {
    cad4Line(raw, line);
    found = lineType(line) == 1 && classifyMeasurement(line, m) == LineUse::Ordinary;
  }
  // A file that could not be read, or not put back at its first line, would give the import
  // other data than the file holds.
  if (status > 0) IOERR(status, unit);
  if (const int err = rewindUnit(unit)) IOERR(err, unit);
  return found;
}

}  // namespace tarq
