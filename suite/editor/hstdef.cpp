// Default records of the powder histograms.
#include "suite/editor/hstdef.h"

#include <array>
#include <string>

#include "suite/editor/fields.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"

namespace tarq {

namespace {

// Text of a record, 68 characters; 0 found, 1 missing (text blank).
int readText(int iexp, const std::string& key, std::string& text) {
  std::string k = pad(key, 12);
  text.assign(68, ' ');
  return READEXP(iexp, k, text);
}

// A record of the histogram's profile: the newer key first, then the older one; neither stops
// the run naming the older key.
// found receives the key that held it.
std::string profileRecord(int iexp, const std::string& newKey, const std::string& oldKey,
                          std::string* found = nullptr) {
  std::string text;
  for (const std::string* key : {&newKey, &oldKey}) {
    if (readText(iexp, *key, text) != 0) continue;
    if (found) *found = *key;
    return text;
  }
  KEYERR(pad(oldKey, 12));
}

std::string lineSuffix(const char* stem, int line) { return fmtWrite("(A,I1)", {stem, line}); }

// The histogram-phase records of phase p and histogram h, with the carried damping field.
void writePairRecords(int iexp, int p, int h, const std::string& damping) {
  const std::string hap = HAPKEY(p, h);
  const std::string hst = HSTKEY(h);
  std::string headerKey;
  const std::string header = profileRecord(iexp, hst + "PRCF1 ", hst + "PRCF  ", &headerKey);
  int count = 0;
  // The line key holds one digit: a header that calls for more than nine lines is broken.
  if (fmtRead(header, "(5X,I5)", {&count}) != 0 || count > 36) KEYERR(headerKey);
  WRITEXP(iexp, hap + "PRCF  ", header.substr(0, 20));
  const int lines = (count - 1) / 4 + 1;
  for (int k = 1; k <= lines; ++k) {
    const std::string line =
        profileRecord(iexp, hst + lineSuffix("PRCF1", k), hst + lineSuffix("PRCF ", k));
    WRITEXP(iexp, hap + lineSuffix("PRCF ", k), line);
  }
  WRITEXP(iexp, hap + "PHSFR ", "     1.0000        N    0");
  WRITEXP(iexp, hap + "EXTPOW", "    0.00000E+00    N    0");
  WRITEXP(iexp, hap + "RADDAM", "    0.00000E+00    N    0      0.00");
  WRITEXP(iexp, hap + "NAXIS ", "    1");
  WRITEXP(iexp, hap + "PREFO1",
          "   1.00000   1.00000   0.00000   0.00000   1.00000   NN" + damping);
  WRITEXP(iexp, hap + " ZONE ", "    0    0    0    0");
}

void writeHistogramRecords(int iexp, int h, const std::string& type,
                           const std::array<int, 9>& phases) {
  const std::string hst = HSTKEY(h);
  const bool tof = type[2] == 'T';
  WRITEXP(iexp, hst + "BAKGD ", tof ? "    4    4    Y    0    Y" : "    2    3    Y    0    Y");
  WRITEXP(iexp, hst + "BAKGD1", "   0.100000E+01");
  WRITEXP(iexp, hst + "ABSCOR", "   0.000000E+00   0.000000E+00    N    0");
  WRITEXP(iexp, hst + "HSCALE", "   1.000000E+00    Y    0");
  std::string table;
  for (int t : phases) table += fmtWrite("(I5)", {t});
  WRITEXP(iexp, hst + " NPHAS", table);
  WRITEXP(iexp, hst + " EPHAS", "    0    0    0    0    0    0    0    0    0    Y");
  WRITEXP(iexp, hst + "CHI   ", "   90.0000");
  WRITEXP(iexp, hst + "PHI   ", "    0.0000");
  WRITEXP(iexp, hst + "OMEGA ", type[2] == 'C' ? "    0.0000    Y" : "    0.0000");
}

// "MNREF " of a neutron histogram: (0, 1.0) unless the record holds other values, written back.
void refreshMinimumReflections(int iexp, int h) {
  const std::string key = HSTKEY(h) + "MNREF ";
  int count = 0;
  float value = 1.0f;
  std::string text;
  if (readText(iexp, key, text) == 0 && fmtRead(text, "(I5,F10.5)", {&count, &value}) != 0)
    KEYERR(key);
  const auto field = fixedField(value, 10, 5);
  const std::string countField = fmtWrite("(I5)", {count});
  if (!field || countField.find('*') != std::string::npos) KEYERR(key);
  WRITEXP(iexp, key, countField + *field);
}

}  // namespace

void HSTDEF(int iexp) {
  std::array<int, 9> phases{};
  GETNPH(iexp, phases);
  int nhst = 0;
  HistTypes types;
  GETHTP(iexp, nhst, types);
  auto type = [&](int h) { return pad(types[static_cast<std::size_t>(h - 1)], 4); };

  // Preferred-orientation damping carried from the last existing pair to the new ones.
  std::string damping = "    0";
  for (int p = 1; p <= 9; ++p) {
    if (phases[static_cast<std::size_t>(p - 1)] <= 0) continue;
    for (int h = 1; h <= nhst; ++h) {
      if (type(h)[0] != 'P') continue;
      std::string text;
      if (readText(iexp, HAPKEY(p, h) + "PRCF  ", text) == 0) {
        readText(iexp, HAPKEY(p, h) + "PREFO1", text);
        damping = text.substr(55, 5);
        continue;
      }
      writePairRecords(iexp, p, h, damping);
    }
  }

  for (int h = 1; h <= nhst; ++h) {
    if (type(h)[0] != 'P') continue;
    std::string text;
    if (readText(iexp, HSTKEY(h) + "BAKGD ", text) != 0)
      writeHistogramRecords(iexp, h, type(h), phases);
    readText(iexp, HSTKEY(h) + " ICONS", text);
    WRITEXP(iexp, HSTKEY(h) + " ICONR", text);
  }

  bool lowType = false;
  for (int t : phases) lowType = lowType || t == 0 || t == 1;
  if (!lowType) return;
  for (int h = 1; h <= nhst; ++h)
    if (type(h)[1] == 'N') refreshMinimumReflections(iexp, h);
}

}  // namespace tarq
