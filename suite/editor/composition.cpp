// Unit-cell composition menu: entries of a phase and the quantities computed from them.
#include "suite/editor/composition.h"

#include <array>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/atomtypes.h"
#include "suite/editor/fields.h"
#include "suite/editor/formfactor.h"
#include "suite/editor/menu.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"
#include "suite/xtal/cell.h"

namespace tarq {

namespace {

struct Composition {
  int n = 0;
  std::array<std::string, MAXATY> name;
  std::array<float, MAXATY> count{};
  Composition() { name.fill(std::string(8, ' ')); }
};

class CompositionMenu {
 public:
  CompositionMenu(int iexp, int iphase) : iexp_(iexp), iphase_(iphase), prefix_(CRSKEY(iphase)) {}

  void cellVolume();
  void list();
  void change();
  void edit();
  void writeEntries();

 private:
  std::string text(const std::string& suffix, int& found) {
    std::string key = prefix_ + suffix, t(68, ' ');
    found = READEXP(iexp_, key, t) == 0;
    return t;
  }
  void askCount(int i);
  void writeNumber(const std::string& suffix, int w, int d, std::initializer_list<double> v);

  int iexp_, iphase_;
  std::string prefix_;
  Composition c_;
  float volume_ = 0.0f;
};

void CompositionMenu::cellVolume() {
  int found = 0;
  const std::string t = text("CELVOL", found);
  if (found) {
    if (fmtRead(t, "(F10.5)", {&volume_}) != 0) KEYERR(prefix_ + "CELVOL");
    return;
  }
  Vec3 abc{}, ang{};
  const std::string a = text("ABC   ", found), g = text("ANGLES", found);
  fmtRead(a, "(3F10.0)", {&abc[0], &abc[1], &abc[2]});
  fmtRead(g, "(3F10.0)", {&ang[0], &ang[1], &ang[2]});
  std::array<float, 6> coef{};
  CELVMT(abc, ang, coef, volume_);
  // A missing or flat cell gives no volume worth keeping.
  if (volume_ > 0) writeNumber("CELVOL", 10, 3, {volume_});
}

// Writes reals as fixed fields of one record; a value that cannot fit is left blank.
void CompositionMenu::writeNumber(const std::string& suffix, int w, int d,
                                  std::initializer_list<double> v) {
  std::string t;
  for (double x : v)
    t += fixedField(x, w, d).value_or(std::string(static_cast<std::size_t>(w), ' '));
  WRITEXP(iexp_, prefix_ + suffix, t);
}

void CompositionMenu::askCount(int i) {
  const std::string prompt = "How many " + pad(c_.name[i], 8) + "atoms are in the unit cell?";
  const float old = c_.count[i];
  int mode = 1;
  for (;;) {
    GETREL(prompt, mode, c_.count[i]);
    if (fixedField(c_.count[i], 8, 2)) return;
    writeLine(TERMOUT, " Value too large to be stored - try again");
    c_.count[i] = old;
    mode = 0;
  }
}

// The formula lines first, then the count that refers to them.
void CompositionMenu::writeEntries() {
  const int lines = (c_.n - 1) / 4 + 1;
  for (int m = 1; m <= lines; ++m) {
    std::string t;
    for (int i = 4 * (m - 1); i < std::min(4 * m, c_.n); ++i)
      t += pad(c_.name[i], 8) + fixedField(c_.count[i], 8, 2).value_or(std::string(8, ' '));
    WRITEXP(iexp_, prefix_ + " FRML" + std::to_string(m), t);
  }
  WRITEXP(iexp_, prefix_ + " ATYPS", fmtWrite("(I5)", {c_.n}));
}

void CompositionMenu::change() {
  int n = 0;
  for (; n < MAXATY; ++n) {
    std::string answer(8, ' ');
    GETSTR("Enter atom type for type(" + fmtWrite("(I2)", {n + 1}) + ") (<CR> to quit)", 1, answer);
    if (answer[0] == ' ') break;
    UPCASE(answer);
    ATYPEN(iexp_, answer, 0);
    c_.name[n] = answer;
    askCount(n);
  }
  if (n == MAXATY) writeLine(TERMOUT, " No more atom types can be entered");
  c_.n = n;
  writeEntries();
}

void CompositionMenu::edit() {
  std::string answer(8, ' ');
  GETSTR("Enter atom type and number in the unit cell", 1, answer);
  UPCASE(answer);
  if (answer == std::string(8, ' ')) return;
  int i = 0;
  while (i < c_.n && c_.name[i] != answer) ++i;
  if (i == c_.n) {
    if (c_.n == MAXATY) {
      writeLine(TERMOUT, " No more atom types can be entered");
      return;
    }
    // The count typed on the line with the type ("CU 4") is read first, so that the insert
    // question is asked after it and shown, never answered by the count.
    c_.name[i] = answer;
    c_.count[i] = 0.0f;
    askCount(i);
    std::string yes(1, ' ');
    GETSTR("Insert new atom type " + answer + "? (Y,<N>)", 1, yes);
    UPCASE(yes);
    if (yes != "Y") return;
    const float count = c_.count[i];
    ATYPEN(iexp_, answer, 0);
    c_.name[i] = answer;
    c_.count[i] = count;
    c_.n = i + 1;
  } else {
    askCount(i);
  }
  writeEntries();
}

void CompositionMenu::list() {
  int found = 0;
  const std::string t = text(" ATYPS", found);
  if (!found) {
    writeLine(TERMOUT, " Unit cell contents not known");
    return;
  }
  int n = 0;
  if (fmtRead(t, "(I5)", {&n}) != 0 || n < 0 || n > MAXATY) KEYERR(prefix_ + " ATYPS");
  if (n == 0) {
    c_.n = 0;
    return;
  }
  for (int m = 1; m <= (n - 1) / 4 + 1; ++m) {
    const std::string line = text(" FRML" + std::to_string(m), found);
    for (int k = 0; k < 4 && 4 * (m - 1) + k < n; ++k) {
      const int i = 4 * (m - 1) + k;
      std::string name(8, ' ');
      float count = 0;
      if (fmtRead(line.substr(16 * k, 16), "(A,F8.0)", {&name, &count}) != 0)
        KEYERR(prefix_ + " FRML" + std::to_string(m));
      c_.name[i] = name;
      c_.count[i] = count;
    }
  }
  c_.n = n;

  writeLine(TERMOUT, fmtWrite("(A,I1,A)", {" Unit cell contents for phase ", iphase_, ":"}));
  for (int i = 0; i < n; i += 4) {
    std::string line;
    for (int k = i; k < std::min(i + 4, n); ++k)
      line += " " + c_.name[k] + fmtWrite("(F8.2)", {c_.count[k]});
    writeLine(TERMOUT, line);
  }

  double weight = 0, f000n = 0, f000x = 0;
  std::array<double, 7> abs{};
  for (int i = 0; i < n; ++i) {
    float aw = 0, b = 0;
    std::array<float, 9> fx{};
    std::array<float, 7> xab{};
    RDATFF(iexp_, c_.name[i], aw, b, fx, xab);
    const double ni = c_.count[i];
    weight += ni * aw;
    f000n += ni * b;
    f000x += ni * (double(fx[0]) + fx[2] + fx[4] + fx[6] + fx[8]);
    if (volume_ > 0)
      for (int k = 0; k < 7; ++k) abs[k] += ni * xab[k] / volume_;
  }
  writeLine(TERMOUT, fmtWrite("(A,F8.2,15X,A,F10.2)",
                              {" F(000) neutrons =", f000n, "Formula weight =", weight}));
  if (volume_ <= 0) {
    // Without a cell volume the density and absorption would be divisions by zero.
    writeLine(TERMOUT, fmtWrite("(A,F8.2)", {" F(000) xrays    =", f000x}));
    writeLine(TERMOUT, " Cell volume not known - no density or absorption coefficients");
    writeNumber(" F000 ", 10, 3, {f000n, f000x});
    return;
  }
  const double density = weight / (volume_ * 0.60228);
  writeLine(TERMOUT, fmtWrite("(A,F8.2,15X,A,F11.3)",
                              {" F(000) xrays    =", f000x, "The density is ", density}));
  writeLine(TERMOUT, fmtWrite("(A,5F7.2/A,F9.2,A,F7.2,A)",
                              {"   X-Ray Abs. Coefs. ", abs[0], abs[1], abs[2], abs[3], abs[4],
                               " Neutron Abs. Coef.", abs[5], " +", abs[6], " Lambda"}));
  writeNumber(" F000 ", 10, 3, {f000n, f000x});
  writeNumber("DENSTY", 10, 3, {density});
  writeNumber(" ABSCO", 9, 2, {abs[0], abs[1], abs[2], abs[3], abs[4], abs[5], abs[6]});
}

void help() {
  for (const char* line :
       {" Unit cell composition editing commands:", "  <?> - Type this help listing",
        "  $   - Enter DCL command", "  C   - Change unit cell composition",
        "  E   - Edit unit cell composition data", "  F   - Edit form factor information",
        "  L   - List unit cell composition", "  X   - Exit to phase editing menu",
        " You are limited to 36 atom types for all phases"})
    writeLine(TERMOUT, line);
}

}  // namespace

void CMPEDT(int iexp, int iphase, int iphs) {
  CompositionMenu menu(iexp, iphase);
  menu.cellVolume();
  EditorMenu m;
  m.prompt = [] {
    return std::string("Enter unit cell composition edit command (<?>,$,C,E,F,L,X)");
  };
  m.help = help;
  m.options['C'] = [&]() -> MenuNext {
    menu.change();
    return 'L';
  };
  m.options['E'] = [&]() -> MenuNext {
    menu.edit();
    return 'L';
  };
  m.options['F'] = [&]() -> MenuNext {
    FFMENU(iexp, iphs);
    return 'L';
  };
  m.options['L'] = [&] {
    menu.list();
    return askNext;
  };
  m.options['$'] = [] {
    SYSCMD();
    return askNext;
  };
  runMenu(m, 'L');
}

}  // namespace tarq
