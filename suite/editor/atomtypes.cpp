// Atom-type registration, the atom-data file reader and the scattering data of a type.
#include "suite/editor/atomtypes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/listing.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"

// Keeps the atom types of a keyed record file, reached through iexp, and the scattering data they
// need. ATYPEN looks a name up in the numbered type slots and adjusts its count; for a new name it
// calls ADDATY, which finds the element's group in the atom data file, copies the matching lines
// into " AFAC " records and hands back the size text for the slot. DELATY clears a slot whose
// count has run out. RDATFF later rebuilds the same " AFAC " keys through ATKEYF and turns the
// records into numbers, so key layouts on the writing and reading sides must stay in step.
extern char** environ;

namespace tarq {

namespace {

// " H", " D", " T", then helium (2) to californium (98).
constexpr std::array<std::string_view, 100> kElements = {
    " H", " D", " T", "HE", "LI", "BE", " B", " C", " N", " O", " F", "NE", "NA", "MG", "AL",
    "SI", " P", " S", "CL", "AR", " K", "CA", "SC", "TI", " V", "CR", "MN", "FE", "CO", "NI",
    "CU", "ZN", "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", " Y", "ZR", "NB", "MO", "TC",
    "RU", "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", " I", "XE", "CS", "BA", "LA", "CE",
    "PR", "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA",
    " W", "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA",
    "AC", "TH", "PA", " U", "NP", "PU", "AM", "CM", "BK", "CF"};

constexpr int kGroupLines = 25;  // lines of a group held, the closing line included

std::string typeKey(int slot) { return " EXPR ATYP" + fmtWrite("(I2)", {slot}); }
const std::string kNatyp = " EXPR  NATYP";

// A missing count record means 0 types; one that is there but unreadable goes to KEYERR.
int readCount(int iexp) {
  std::string key = kNatyp, text(68, ' ');
  int n = 0;
  if (READEXP(iexp, key, text) == 0 && fmtRead(text, "(I5)", {&n}) != 0) KEYERR(key);
  return n;
}

void writeCount(int iexp, int n) { WRITEXP(iexp, kNatyp, fmtWrite("(I5)", {n})); }

// One slot's record. The fields fill the 68-column value exactly: 2 blanks, 8 for name, 5 for
// count, 53 for tail (2+8+5+53 = 68).
struct TypeRecord {
  std::string name = std::string(8, ' ');
  int count = 0;
  std::string tail = std::string(53, ' ');
};

// The type record of a slot: 0 found, 1 missing.
int readType(int iexp, int slot, TypeRecord& r) {
  std::string key = typeKey(slot), text(68, ' ');
  if (READEXP(iexp, key, text) != 0) return 1;
  if (fmtRead(text, "(2X,A8,I5,A53)", {&r.name, &r.count, &r.tail}) != 0) KEYERR(key);
  return 0;
}

void writeType(int iexp, int slot, const TypeRecord& r) {
  WRITEXP(iexp, typeKey(slot),
          fmtWrite("(2X,A8,I5,A53)", {pad(r.name, 8), r.count, pad(r.tail, 53)}));
}

// The name up to its first blank.
std::string_view firstWord(std::string_view s) {
  return s.substr(0, std::min(s.find(' '), s.size()));
}

void askNewType(std::string& name) {
  std::string answer(8, ' ');
  GETSTR("Enter new atom type", 0, answer);
  UPCASE(answer);
  name = answer;
}

// The value of TARQ, its name matched without regard to case; an exact "TARQ" wins.
std::string tarqValue() {
  if (const char* v = std::getenv("TARQ")) return v;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos && upcase(entry.substr(0, eq)) == "TARQ")
      return std::string(entry.substr(eq + 1));
  }
  return {};
}

}  // namespace

// Splits a type name into the two keys its data is stored under: code (4 characters, symbol
// right-justified in the first two, then the charge) and frag (6 characters, symbol, "_" and
// isotope). "FE+3" gives "FE+3" and "FE_   "; "C_13" gives " C  " and " C_13 ".
void ATKEYF(std::string_view name, std::string& code, std::string& frag) {
  const std::string n = pad(name, 8);
  // 1-based column of the character, 0 when absent, so b == 2 means a one-letter name.
  const auto pos = [&](char ch) {
    const std::size_t p = n.find(ch);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
  };
  const int b = pos(' '), u = pos('_'), c = std::max(pos('-'), pos('+'));
  if (b == 2 || u == 2)
    code = std::string(" ") + n[0] + "  ";
  else if (b == 3 || u == 3)
    code = n.substr(0, 2) + "  ";
  else if (c == 2)
    code = " " + n.substr(0, 3);
  else
    code = n.substr(0, 4);
  std::string iso;
  if (u > 0) iso = std::string(firstWord(std::string_view(n).substr(static_cast<std::size_t>(u))));
  frag = pad(code.substr(0, 2) + "_" + iso, 6);
}

// Compares all 12 key columns, blanks included, and returns columns 13 to 80 of the first match.
// On a miss value is blanked, which callers that ignore the result rely on.
int FNDREC(std::span<const std::string> lines, std::string_view key, std::string& value) {
  for (const std::string& line : lines) {
    const std::string l = pad(line, 80);
    if (l.compare(0, 12, pad(key, 12)) == 0) {
      value = l.substr(12, 68);
      return 0;
    }
  }
  value = std::string(68, ' ');
  return 1;
}

// Expects the symbol right-justified in two characters, as in " H". The first three entries are
// all element 1; after them the index runs one ahead of the number, so "HE" at index 3 gives 2.
// Unknown symbols give 0.
int elementNumber(std::string_view symbol) {
  for (std::size_t i = 0; i < kElements.size(); ++i)
    if (kElements[i] == symbol) return i < 3 ? 1 : static_cast<int>(i) - 1;
  return 0;
}

std::string atomDataFile() {
  const std::string value = tarqValue();
  const std::string dir(firstWord(value));
  if (dir.empty()) {
    stop(StopKind::Failure, "ERROR - Environment variable TARQ is undefined");
  }
  return (dir + "/data/atmdata.dat").substr(0, 255);
}

// Collects the lines after the first one numbered z, up to and including the first line with
// another number. That opening line itself is not kept. An element without a group gives an empty
// vector.
std::vector<std::string> readElementGroup(int z) {
  const std::string file = atomDataFile();
  int unit = 10;
  FREUNT(unit);
  if (const int st = openUnit(unit, file, {.status = OpenStatus::Old, .input = true}))
    IOERR(st, unit, file);
  std::vector<std::string> lines;
  bool inGroup = false, warned = false;
  for (;;) {
    std::string line;
    const int st = readLine(unit, line, 80);
    if (st == -1) {
      // The file ends: before the group there is simply no data for the element; inside it the
      // file is incomplete.
      if (!inGroup) break;
      IOERR(-1, unit);
    }
    if (st != 0) IOERR(st, unit);
    line = pad(line, 80);
    int number = 0;
    if (fmtRead(line.substr(0, 2), "(I2)", {&number}) != 0) IOERR(EINVAL, unit);
    if (!inGroup) {
      inGroup = number == z;
      continue;
    }
    // The closing line is kept even when 24 lines are held. It cannot match a lookup, since the
    // keys begin with the number z.
    if (static_cast<int>(lines.size()) < kGroupLines - 1 || number != z) {
      lines.push_back(line);
    } else if (!warned) {
      writeLine(TERMOUT, " **** More than 24 lines for element" + fmtWrite("(I3)", {z}) +
                             " in the atom data file - the rest is ignored ****");
      warned = true;
    }
    if (number != z) break;
  }
  closeUnit(unit);
  return lines;
}

// ierr stays 1 through every early return and is cleared only after all records are written. text
// receives the first 53 characters of the SIZ record, which ATYPEN stores as the tail of the slot.
void ADDATY(int iexp, std::string_view name, int& ierr, std::string& text) {
  ierr = 1;
  text = std::string(53, ' ');
  const std::string n = pad(name, 8);
  std::size_t ls = 0;
  while (ls < 2 && n[ls] >= 'A' && n[ls] <= 'Z') ++ls;
  if (ls == 0) {
    writeLine(TERMOUT, " **** Atom type " + std::string(firstWord(n)) + " improperly given ****");
    return;
  }
  const std::string symbol = pad(ls == 1 ? " " + n.substr(0, 1) : n.substr(0, 2), 2);
  const int z = elementNumber(symbol);
  if (z == 0) {
    writeLine(TERMOUT, " **** Unknown element symbol " + symbol + " ****");
    return;
  }
  const bool hydrogen = z == 1;
  std::string xkey, nkey;
  if (hydrogen) {
    xkey = " 1  H       ";
    // Deuterium and tritium are looked up as isotopes 2 and 3 of hydrogen, while their X-ray data
    // comes from the plain hydrogen line.
    nkey = symbol == " D" ? " 1  H_2     " : symbol == " T" ? " 1  H_3     " : " 1  H_      ";
  } else {
    xkey = pad(fmtWrite("(I2,1X,A)", {z, symbol}), 12);
    nkey = pad(xkey.substr(0, 5) + "_", 12);
  }
  const std::size_t under = n.find('_');
  // The isotope goes behind the underscore in column 6: "C_13" turns " 6  C_" into " 6  C_13    ".
  if (under != std::string::npos) nkey = pad(nkey.substr(0, 6) + n.substr(under + 1), 12);

  const std::string_view rest = firstWord(std::string_view(n).substr(ls));
  if (!rest.empty()) {
    if (rest[0] == 'V' && symbol == "SI") {
      xkey[5] = 'V';
    } else if (rest[0] == '+' || rest[0] == '-') {
      // Columns 6 and 7 of the X-ray key hold the charge: "FE+3" gives "26 FE+3     ".
      xkey[5] = rest[0];
      xkey[6] = rest.size() > 1 ? rest[1] : ' ';
    } else if (rest[0] != '_') {
      writeLine(TERMOUT, " **** Atom type " + std::string(firstWord(n)) + " improperly given ****");
      return;
    }
  }

  const std::vector<std::string> lines = readElementGroup(z);
  std::string value;
  if (FNDREC(lines, xkey, value) != 0) {
    std::string code, frag;
    ATKEYF(n, code, frag);
    writeLine(TERMOUT, " **** No X-ray scattering factors available for " + code + "****");
    return;
  }
  WRITEXP(iexp, " AFAC " + symbol + xkey.substr(5, 4), value);
  if (FNDREC(lines, nkey, value) != 0) {
    writeLine(TERMOUT,
              " **** No neutron data available for isotope " + nkey.substr(3, 6) + " ****");
    return;
  }
  std::string written = nkey.substr(5, 4);
  // The symbol already names the isotope, so the number is dropped; the key then equals the frag
  // that ATKEYF builds for "D".
  if (symbol == " D" || (symbol == " T" && under == std::string::npos)) written = "_   ";
  WRITEXP(iexp, " AFAC " + symbol + written, value);
  // These two records are optional and written only when found, unlike the three below, which are
  // written blank when the file lacks them.
  for (const char* m : {"M", "N"})
    if (FNDREC(lines, xkey.substr(0, 8) + m + "   ", value) == 0)
      WRITEXP(iexp, " AFAC " + xkey.substr(3, 4) + " " + m, value);
  for (const char* suffix : {"XAB", "XAN", "SIZ"}) {
    FNDREC(lines, xkey.substr(0, 5) + "_" + suffix + "   ", value);
    WRITEXP(iexp, " AFAC " + symbol + "_" + suffix, value);
    if (std::string_view(suffix) == "SIZ") text = value.substr(0, 53);
  }
  ierr = 0;
}

// Adds nadd to the count of a type, registering the type first if needed; nadd 0 only makes sure
// it exists. name is returned padded, and may have been replaced by the user's answer.
void ATYPEN(int iexp, std::string& name, int nadd) {
  name = pad(name, 8);
  int ntyp = readCount(iexp);
  if (name.starts_with("D_") || name.starts_with("T_")) name = pad(name.substr(0, 1), 8);
  for (;;) {
    int freeSlot = 0;
    for (int slot = 1; slot <= MAXATY; ++slot) {
      TypeRecord r;
      if (readType(iexp, slot, r) != 0) {
        // The search goes on past a gap, because DELATY leaves holes and the name may sit in a
        // later slot.
        if (freeSlot == 0) freeSlot = slot;
        continue;
      }
      if (r.name != name) continue;
      if (nadd != 0) {
        r.count += nadd;
        // The new count must be stored before DELATY runs, as that reads the slot again and
        // deletes only at 0 or below.
        writeType(iexp, slot, r);
        if (r.count <= 0 && nadd < 0) DELATY(iexp, name);
      }
      return;
    }
    if (freeSlot == 0) {
      writeLine(TERMOUT, " No more atom types can be used - ERROR");
      std::string listing;
      for (int slot = 1; slot <= MAXATY; ++slot) {
        TypeRecord r;
        readType(iexp, slot, r);
        if ((slot - 1) % 9 == 0) listing += " Select one of the following atom types:\n ";
        listing += pad(r.name, 8);
        if (slot % 9 == 0 && slot < MAXATY) listing += "\n";
      }
      writeLine(TERMOUT, listing);
      askNewType(name);
      continue;
    }
    int ierr = 0;
    std::string tail;
    ADDATY(iexp, name, ierr, tail);
    if (ierr == 0) {
      ++ntyp;
      // A type registered with a negative nadd starts at 0.
      writeType(iexp, freeSlot, {name, std::max(nadd, 0), tail});
      writeCount(iexp, ntyp);
      return;
    }
    writeLine(TERMOUT, " Atom type not in scattering factor file - ERROR");
    // The loop then searches all slots again, since the new name may already be registered.
    askNewType(name);
  }
}

// Removes the type only when its stored count is 0 or less; other slots keep their numbers. An
// unknown name changes nothing.
void DELATY(int iexp, std::string_view name) {
  int ntyp = readCount(iexp);
  for (int slot = 1; slot <= MAXATY; ++slot) {
    TypeRecord r;
    if (readType(iexp, slot, r) != 0 || !eqPadded(r.name, name)) continue;
    if (r.count <= 0) {
      std::string key = typeKey(slot);
      DELEXP(iexp, key);
      --ntyp;
    }
    writeCount(iexp, ntyp);
    return;
  }
}

void RDATFF(int iexp, std::string_view name, float& aw, float& b, std::array<float, 9>& fx,
            std::array<float, 7>& xab) {
  std::string code, frag;
  ATKEYF(upcase(pad(name, 8)), code, frag);
  const auto text = [&](std::string key) {
    std::string t(68, ' ');
    READEXP(iexp, key, t);
    return t;
  };
  // Everything is zeroed first, as the results of the reads below are not checked.
  fx.fill(0.0f);
  xab.fill(0.0f);
  aw = b = 0.0f;
  const std::string x = text(" AFAC " + code + "  ");
  fmtRead(x, "(9F7.4)", {&fx[0], &fx[1], &fx[2], &fx[3], &fx[4], &fx[5], &fx[6], &fx[7], &fx[8]});
  const std::string a = text(" AFAC " + code.substr(0, 2) + "_XAB");
  fmtRead(a, "(F7.0,4F6.0)", {&xab[0], &xab[1], &xab[2], &xab[3], &xab[4]});
  const std::string nr = text(" AFAC " + frag);
  // Columns 65 and 66 tell the two layouts apart. They lie behind the ten numbers of the long
  // form, which end at column 62; blank means the short form with four numbers.
  if (nr.substr(64, 2) == "  ") {
    fmtRead(nr, "(F7.0,3F6.0)", {&aw, &b, &xab[5], &xab[6]});
    return;
  }
  float b0 = 0, r[8] = {};
  fmtRead(nr, "(F7.0,2F6.0,F7.0,6F6.0)",
          {&aw, &b0, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7]});
  // A resonance near 81.8 meV: b and the absorption terms from up to three resonance energies.
  const double e0 = 81.80703;
  // The first resonance has weight 1, the other two carry their own; all three share the width
  // term r[3].
  const double e[3] = {r[2], r[5], r[7]}, w[3] = {1.0, r[4], r[6]};
  double sb = 0, sq2 = 0, sw = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = e0 - e[k], q = d * d + double(r[3]) * r[3];
    // Skips a term that would divide by zero, when the energy equals e0 and r[3] is 0.
    if (q == 0) continue;
    sb += w[k] * d / q;
    sq2 += w[k] * d / (q * q);
    sw += w[k] / q;
  }
  b = static_cast<float>(b0 + r[0] * sb);
  xab[6] = static_cast<float>(6.544e6 * r[1] * sq2);
  // Uses the xab[6] computed just above, so the two lines cannot change places.
  xab[5] = static_cast<float>(2.0e4 * r[1] * sw - xab[6]);
}

}  // namespace tarq
