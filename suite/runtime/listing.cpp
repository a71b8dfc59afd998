// Paged listings and the date, environment and platform helpers.
#include "suite/runtime/listing.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "suite/runtime/format.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

namespace {

// The five lines of the banner's second box (63 characters each between its bars).
constexpr std::string_view kNotice[5] = {
    "",
    "  This program is part of the TARQ crystallography suite.",
    "  It comes without warranty of any kind: check its results",
    "  before you rely on them.",
    "",
};

// "Www Mon dd hh:mm:ss yyyy" in English, whatever the locale.
std::string ctimeText(std::time_t t) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  // Even a failed conversion yields 24 characters, because DATTIM cuts its text from position 4
  // and substr throws when the string is shorter than that.
  if (!platform::localTime(t, tm)) return std::string(24, ' ');
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %4d", days[tm.tm_wday],
                months[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  return pad(buf, 24);
}

// A negative count becomes 0, since its conversion to size_t would ask for an enormous string.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

}  // namespace

ListingState& LSTCOM() {
  static ListingState state;
  return state;
}

void LINCNT(int unit, int n, int& flag) {
  ListingState& s = LSTCOM();
  flag = 0;
  // A page may be filled exactly: with a length of 60, 58 lines plus 2 stay on it, while 58 plus 3
  // start a new page, whose count then goes from 2 to 5. A channel not used before starts at 0.
  if (s.lines[unit] + n > s.pageLength) {
    NEWPAG(unit);
    flag = 1;
  }
  s.lines[unit] += n;
}

void LINCNT(int unit, int n) {
  int flag = 0;
  LINCNT(unit, n, flag);
}

void NEWPAG(int unit) {
  ListingState& s = LSTCOM();
  // The 2 stands for the header and the empty line written below, so LINCNT adds its n only after
  // this call.
  s.lines[unit] = 2;
  const int page = ++s.page[unit];
  std::string line = "1";
  line.append(pad(s.title, 66)).append(" ").append(pad(s.program, 8)).append(" Version ");
  line.append(pad(s.platform, 6))
      .append(" ")
      .append(DATTIM())
      .append(" Page")
      .append(fmtWrite("(I4)", {page}));
  writeLine(unit, line);
  writeLine(unit, "");
}

int pageLengthFromEnv() {
  std::string value(3, ' ');
  if (ENVVAL("LENPAGE", value) == 0) return 60;
  int n = 0;
  if (fmtRead(value.substr(0, 2), "(I2)", {&n}) != 0 || n <= 0) return 60;
  return n;
}

void PRGHDR(int unit, std::string_view program, std::string_view description) {
  ListingState& s = LSTCOM();
  // This state is set before the first LINCNT below, because a page header started by a long
  // description already prints program and platform.
  s.pageLength = pageLengthFromEnv();
  const std::string_view name = program.substr(0, std::min<std::size_t>(program.size(), 8));
  s.program = pad(name, 8);
  s.platform = pad(PLATFORM_TEXT, 6);
  const std::string date = PRGDAT();
  const int p = static_cast<int>(name.size());

  std::vector<std::string_view> segments;
  // Each pass takes the text up to the next bar, the last one the rest. An empty description gives
  // one empty segment.
  for (std::size_t from = 0;;) {
    const std::size_t bar = description.find('|', from);
    segments.push_back(description.substr(
        from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  int w = 0;
  for (std::string_view seg : segments) w = std::max(w, static_cast<int>(seg.size()));
  // The lower limit is the width of the date line, 15 characters of text plus 24 of date; the
  // upper one keeps a margin of at least one blank.
  w = std::clamp(w, 39, 75);
  const std::string margin = blanks((77 - w) / 2);
  const std::string border = margin + "|" + std::string(static_cast<std::size_t>(w + 2), '-') + "|";
  int flag = 0;

  writeLine(unit, "");
  writeLine(unit, border);
  {
    // a and b are chosen so that the line fills the w + 2 columns between its bars; the fixed text
    // and platform take 23. With w = 39 and p = 8 both are 5: 5 + 31 + 5 = 41.
    const int a = (w - 24 - p) / 2 + 2;
    const int b = w - a - p - 21;
    writeLine(unit, margin + "|" + blanks(a) + "Program " + std::string(name) + " Version " +
                        s.platform + blanks(b) + "|");
  }
  for (std::string_view seg : segments) {
    // A segment may be one longer than the largest w, 75: with len = 76, a is 1 and b is 0, which
    // fills the 77 columns.
    seg = seg.substr(0, std::min<std::size_t>(seg.size(), 76));
    const int len = static_cast<int>(seg.size());
    const int a = (w - len + 1) / 2 + 1;
    const int b = w + 2 - a - len;
    writeLine(unit, margin + "|" + blanks(a) + std::string(seg) + blanks(b) + "|");
    LINCNT(unit, 1, flag);
  }
  {
    const int a = (w - 39) / 2 + 1;
    const int b = w - a - 37;
    writeLine(unit, margin + "|" + blanks(a) + "Distributed on " + date + blanks(b) + "|");
  }
  writeLine(unit, border);
  LINCNT(unit, 6, flag);

  const std::string box = "        |" + std::string(63, '-') + "|";
  writeLine(unit, "");
  writeLine(unit, box);
  for (std::string_view line : kNotice) writeLine(unit, "        |" + pad(line, 63) + "|");
  writeLine(unit, box);
  writeLine(unit, "");
  LINCNT(unit, 8, flag);
}

std::string DATTIM() { return ctimeText(platform::currentTime()).substr(4, 20); }

std::string PRGDAT() {
  const std::string self = platform::programFile();
  const platform::FileStatus st = platform::fileStatus(self);
  if (self.empty() || !st.exists) return std::string(24, ' ');
  return ctimeText(st.modified);
}

// An unset variable and an empty one give the same result, 0. The length returned includes the
// padding: "60" read into three blanks gives 3.
int ENVVAL(std::string_view name, std::string& value) {
  const std::string var(rtrim(name));
  const char* v = std::getenv(var.c_str());
  const std::string got = v ? v : "";
  value = value.empty() ? got : pad(got, value.size());
  return rtrim(value).empty() ? 0 : static_cast<int>(value.size());
}

void OSNAME(std::string& text) { text = pad(PLATFORM_TEXT, text.size()); }

}  // namespace tarq
