// Phase editing menu (PHSEDT), phase deletion (PHSDEL) and the phase chooser (PHSSEL).
#include "suite/editor/phases.h"

#include <string>
#include <string_view>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/atomtypes.h"
#include "suite/editor/composition.h"
#include "suite/editor/hstdef.h"
#include "suite/editor/lattice.h"
#include "suite/editor/menu.h"
#include "suite/editor/state.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/expfile.h"

namespace tarq {

namespace {

// Keeps the list of up to nine phases in an experiment file and runs the commands that change it.
// PHSEDT loads the phase table into a Menu, then runs one command letter per pass and asks for the
// next at the end of the pass. Entry p - 1 of the table holds the type of phase p, 1 to 4, or 0
// where there is none. Inserting and copying write the phase's own records first, then the table,
// then call HSTDEF; each histogram also has a phase table of its own, which has to follow.
const std::string kPhaseKey = " EXPR NPHAS ";

void say(std::string_view text) { writeLine(TERMOUT, text); }

// Record text (columns 13-80) of a full key: 0 found, 1 not (text blank).
int readText(int unit, std::string_view key, std::string& text) {
  // READEXP takes its key by reference and can put another record's key into it, as the loop in
  // copy relies on, so it gets a local copy here.
  std::string k = pad(key, 12);
  text.assign(68, ' ');
  return READEXP(unit, k, text);
}

// The record's text; a missing record stops the run (KEYERR).
std::string required(int unit, const std::string& key) {
  std::string text;
  if (readText(unit, key, text) != 0) KEYERR(key);
  return text;
}

// Five columns per phase: a text beginning "    1    0    2" gives phase 1 type 1, no phase 2, and
// phase 3 type 2.
PhaseTable readTable(const std::string& text) {
  PhaseTable t{};
  fmtRead(text, "(9I5)", {&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8]});
  return t;
}

std::string tableText(const PhaseTable& t) {
  return fmtWrite("(9I5)", {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]});
}

int countPhases(const PhaseTable& t) {
  int n = 0;
  for (const int v : t) n += v > 0 ? 1 : 0;
  return n;
}

// Returns 0 for a full table, which would make the callers' index p - 1 negative; insert and copy
// therefore refuse at nine phases before calling it.
int lowestEmpty(const PhaseTable& t) {
  for (int p = 1; p <= 9; ++p)
    if (t[p - 1] <= 0) return p;
  return 0;
}

// The 8-character phase designation the lattice editors take.
std::string phasePrefix(int p) { return CRSKEY(p) + "  "; }

// A missing count record gives 0, and setHistogramEntries then has nothing to loop over.
int histogramCount(int iexp) {
  std::string text;
  int n = 0;
  if (readText(iexp, " EXPR  NHST ", text) == 0) fmtRead(text, "(I5)", {&n});
  return n;
}

// Sets entry p of every existing histogram phase table (histograms 1..nhst) to value.
void setHistogramEntries(int iexp, int nhst, int p, int value) {
  for (int h = 1; h <= nhst; ++h) {
    const std::string key = HSTKEY(h) + " NPHAS";
    std::string text;
    // A histogram without a phase table is passed over; none is created here.
    if (readText(iexp, key, text) != 0) continue;
    PhaseTable t = readTable(text);
    t[p - 1] = value;
    WRITEXP(iexp, key, tableText(t));
  }
}

// Deletes every record whose key begins with prefix.
void deleteAll(int unit, std::string_view prefix) {
  for (;;) {
    // The key is built afresh on each pass because DELEXP takes it by reference. The loop ends at
    // the first nonzero return.
    std::string key(prefix);
    if (DELEXP(unit, key) != 0) break;
  }
}

// True when the answer line holds a further item typed ahead.
bool itemPending() {
  const AnswerLine& a = answerLine();
  if (a.pos == 0) return false;
  // The scan moves copies of the position and token, so the item found stays on the line for the
  // next question to read.
  int pos = a.pos, ltok = 0;
  std::string token(a.token.size(), ' ');
  NXTTOK(a.line, pos, token, ltok);
  return ltok > 0;
}

void printName(int p, std::string_view name) {
  say(fmtWrite("(' Name of phase no. ',I1,/,1X,A)", {p, pad(name, 66)}));
}

void listPhases(int iexp, const PhaseTable& t) {
  for (int p = 1; p <= 9; ++p) {
    if (t[p - 1] <= 0) continue;
    // Name records begin with two blanks, as insert writes them, so the name is the 66 characters
    // from offset 2. A phase in the table without a name record stops the run.
    printName(p, required(iexp, CRSKEY(p) + "  PNAM").substr(2, 66));
    switch (t[p - 1]) {
      case 1: say(" The phase is non-magnetic"); break;
      case 2:
        say(" The phase is magnetic. ");
        say(" Both nuclear and magnetic peaks will be included in powder pattern calculations");
        break;
      case 3:
        say(" The phase is magnetic. ");
        say(" Only magnetic peaks will be included in powder pattern calculations");
        break;
      case 4: say(" The phase is for a macromolecule"); break;
      default: break;
    }
  }
}

void help(int nph) {
  const bool any = nph > 0;
  say(" Phase editing commands:");
  say("  <?> - Type this help listing");
  say("  $   - Enter DCL command");
  if (any) say("  D n - Delete all data for phase \"n\"");
  if (any) say("  E n - Edit phase data for phase \"n\"");
  if (any) say("  F n - Enter unit cell contents data for phase \"n\"");
  say("  I   - Insert new phase");
  if (any) say("  M n - Modify phase type flag for phase \"n\"");
  if (any) say("  L   - List phase names");
  say("  R   - Read phase info. from another experiment file");
  if (any) say("  S n - Enter unit cell sigmas");
  if (any) say("  X   - Exit to KORMIT main menu");
  say(" At least one phase must be defined before leaving this menu");
}

// Space group, cell and their check until they agree.
void editLattice(int iexp, int iunit, int p) {
  const std::string prefix = phasePrefix(p);
  // SGEDT has to come first, since the group it leaves in SPGCOM decides which cell values CELEDT
  // asks for. A refusal by LATCHK repeats all three steps, because either the group or the cell
  // may be what the user changes. A group of lower symmetry than the cell gets a warning but still
  // ends the loop.
  for (int flag = 1; flag != 0;) {
    SGEDT(iexp, iunit, prefix);
    CELEDT(iexp, prefix);
    LATCHK(iexp, flag, prefix);
  }
}

// State shared by the commands. nph has to equal the number of positive entries in table, so
// whatever adds or removes a phase changes both. current is 0 while no phase is chosen.
struct Menu {
  int iexp;
  int iunit;
  PhaseTable table{};
  int nph = 0;
  int nhst = 0;
  int current = 0;

  void writeTable() const { WRITEXP(iexp, kPhaseKey, tableText(table)); }

  void insert() {
    if (nph >= 9) {
      say(" *** No more phases can be inserted ***");
      return;
    }
    // Numbers freed by deletion are used again: with phases 1 and 3 present the new phase is 2.
    const int p = lowestEmpty(table);
    say(fmtWrite("(' Enter identifying name for new phase number ',I1,A)",
                 {p, nph > 0 ? ". Blank line aborts insertion" : ". "}));
    std::string line(68, ' ');
    GETLIN(" ", line);
    // A blank name aborts only when another phase exists; for the first phase it is accepted and
    // stored.
    if (nph > 0 && rtrim(line).empty()) {
      say(" Phase insertion is aborted --------- **********");
      return;
    }
    WRITEXP(iexp, CRSKEY(p) + "  PNAM", "  " + line.substr(0, 66));
    // The zero count must exist from the start: PHSDEL stops the run without this record, and
    // modifyType takes a missing one to mean that atoms are present.
    WRITEXP(iexp, CRSKEY(p) + " NATOM", "    0");
    editLattice(iexp, iunit, p);
    WRITEXP(iexp, CRSKEY(p) + "SPAXIS", "    0    0    1");
    // Every record of the phase before the table that counts it in.
    WRITEXP(iexp, "  DSGL CDAT" + std::to_string(p), "  DRAD ARAD NOFO");
    setHistogramEntries(iexp, nhst, p, 1);
    table[p - 1] = 1;
    ++nph;
    writeTable();
    // HSTDEF is handed the file unit and not the table, so the new table has to be stored before
    // this call.
    HSTDEF(iexp);
    current = p;
  }

  // The phase for E, F and S. With one phase nothing is asked, but a phase number typed ahead
  // behind the command is still read and checked as the phase question would, so that it cannot
  // answer the command's next question.
  void choose() {
    // Drops a number left over from a deleted phase. With one phase PHSSEL returns a nonzero
    // number unchanged and looks the phase up only when given 0.
    if (nph == 1) current = 0;
    PHSSEL(table, current);
    if (nph == 1 && itemPending()) {
      // A local copy is enough, since the one number that passes the check below is current
      // itself.
      int p = current;
      GETINT(" Enter phase number", 1, p);
      while (p < 1 || p > 9 || table[p - 1] <= 0)
        GETINT(" Phase not found. Enter a new phase number", 0, p);
    }
  }

  void edit() {
    choose();
    const std::string key = CRSKEY(current) + "  PNAM";
    const std::string name = required(iexp, key).substr(2, 66);
    say(fmtWrite("(' Current phase name:',/,1X,A,/,' Give new name ( enter / if OK) ')", {name}));
    std::string line(68, ' ');
    GETLIN(" ", line);
    // The first character alone decides: a slash keeps the old name, while another line, even a
    // blank one, replaces it.
    if (line[0] != '/') WRITEXP(iexp, key, "  " + line.substr(0, 66));
    editLattice(iexp, iunit, current);
  }

  // Returns true when an invalid phase type was typed last (the next prompt asks afresh).
  bool modifyType() {
    int p = current;
    GETINT("Give phase number for phase type flag toggle ", 1, p);
    if (p < 1 || p > 9) {
      say(" Selected phase does not exist");
      return false;
    }
    current = p;
    bool invalid = false;
    if (table[p - 1] <= 0) {
      say(" Selected phase does not exist");
    } else {
      std::string text;
      // Compares the five count columns with a zero count, so "    3" means atoms, and so does a
      // missing record.
      const bool atoms =
          readText(iexp, CRSKEY(p) + " NATOM", text) != 0 || text.compare(0, 5, "    0") != 0;
      const bool first = p == 1;
      int mode = 1;
      // Starting with L shows the present type before the first question. Each pass handles a
      // letter and then reads the next, so X ends the loop without being handled.
      for (char sub = 'L'; sub != 'X';) {
        auto& type = table[p - 1];
        // Worked out on each pass because the type may just have changed. With atoms present a
        // phase can neither leave type 4 here nor enter it through D below.
        const bool locked = type == 4 && atoms;
        // X skips this reset, so the returned value tells whether the letter typed just before X
        // was invalid.
        invalid = false;
        switch (sub) {
          case 'L':
            if (type == 1) say(" The phase is non-magnetic");
            if (type == 2 || type == 3) say(" The phase is magnetic. ");
            if (type == 2)
              say(" Both nuclear and magnetic peaks will be included when generating reflections "
                  "for powder patterns");
            if (type == 3) say(" Only magnetic peaks will be generated in the powder patterns");
            if (type == 4) say(" The phase is for a macromolecule");
            break;
          case 'A':
          case 'B':
          case 'C':
            if (locked) {
              say(" No change made to macromolecular phase with atoms");
            } else if (sub == 'A') {
              type = 1;
              say(" The phase is now non-magnetic");
              say("   and only nuclear peaks will be included in powder pattern calculations. ");
            } else if (sub == 'B') {
              type = 2;
              say(" The phase is magnetic. ");
              say(" Both nuclear and magnetic peaks will be included when generating reflections "
                  "for powder patterns");
            } else {
              type = 3;
              say(" The phase is magnetic. ");
              say(" Only magnetic peaks will be generated in the powder patterns");
            }
            break;
          case '?':
          case ' ':
            say(" Selection of phase type:");
            say("  A  - Nuclear structure only");
            say("  B  - Nuclear and magnetic structure");
            say("  C  - Magnetic structure only");
            if (first) say("  D  - Macromolecular structure");
            break;
          default:
            // Macromolecular type is open to phase 1 alone, a rule copy keeps as well; for other
            // phases D ends in the error branch.
            if (sub == 'D' && first) {
              if (type == 4 || atoms) {
                say(" No change made to macromolecular phase with atoms");
              } else {
                type = 4;
                say(" The phase is for a macromolecule");
              }
            } else {
              say(" ERROR - invalid phase type selected");
              invalid = true;
              // Mode 0 makes the question start on a new line, and it stays in force for the rest
              // of this submenu.
              mode = 0;
            }
            break;
        }
        std::string answer(1, ' ');
        GETSTR(first ? "Enter phase type (<?>,A,B,C,D,L,X)" : "Enter phase type (<?>,A,B,C,L,X)",
               mode, answer);
        UPCASE(answer);
        sub = answer[0];
      }
    }
    writeTable();
    int count = 0;
    HistTypes types;
    GETHTP(iexp, count, types);
    for (int h = 1; h <= count; ++h) {
      // The length test guards the index; histograms whose type lacks N as its second character
      // keep their entry.
      if (types[h - 1].size() < 2 || types[h - 1][1] != 'N') continue;
      const std::string key = HSTKEY(h) + " NPHAS";
      std::string text;
      readText(iexp, key, text);
      PhaseTable t = readTable(text);
      // An entry of 0 leaves the phase out of that histogram and must stay 0. If phase 2 goes from
      // type 1 to 3, an entry 1 becomes 3.
      if (t[p - 1] != 0) t[p - 1] = table[p - 1];
      WRITEXP(iexp, key, tableText(t));
    }
    return invalid;
  }

  void copy();
};

// Asks for another experiment's file name until one is given: false when the user gave up.
bool askCopySource(std::string& name) {
  for (;;) {
    std::string answer(255, ' ');
    GETSTR("Enter experiment file name to copy phase info. (<?>,$,QUIT)| `", 0, answer);
    if (answer[0] == '$') {
      SYSCMD();
    } else if (rtrim(answer).empty() || answer[0] == '?') {
      say(" This file must be a standard TARQ experiment file");
      say("  $    - to run system command");
      say("  QUIT - to abort this input");
    } else if (answer.compare(0, 4, "QUIT") == 0) {
      // Four characters are compared, so a file name that begins with QUIT also ends the question.
      return false;
    } else {
      name = std::string(rtrim(answer));
      return true;
    }
  }
}

void Menu::copy() {
  if (nph >= 9) {
    say(" *** No more phases can be inserted ***");
    return;
  }
  std::string name;
  if (!askCopySource(name)) return;
  int other = 30, status = 0;
  OPNEXP("READ", name, other, status);
  std::string title, text;
  if (status != 0 || readText(other, "      DESCR ", title) != 0 ||
      readText(other, kPhaseKey, text) != 0) {
    say(" ERROR - Experiment file not found or not readable");
    // Reached with status 0 when the file opened but lacks its title or phase table; after a
    // failed open there is nothing to close.
    if (status == 0) CLOSEXP(other, "KEEP");
    return;
  }
  say(" Input experiment title is:");
  say(title);
  const PhaseTable source = readTable(text);
  for (int j = 1; j <= 9; ++j) {
    if (source[j - 1] <= 0) continue;
    readText(other, CRSKEY(j) + "  PNAM", text);
    printName(j, text.substr(2, 66));
  }
  // A reference into the editor state, so the number typed outlives this call and is there at the
  // next copy.
  int& lastCopied = editorState().lastCopied;
  GETINT("Select phase number to copy (0 to abort)", 0, lastCopied);
  const int j = lastCopied;
  if (j < 1 || j > 9 || source[j - 1] <= 0) {
    say(" No phase selected to copy");
  } else if (source[j - 1] == 4 && table[0] > 0) {
    // If phase 1 is free, lowestEmpty returns 1, so a type 4 phase that gets past this test lands
    // there.
    say(" A macromolecular phase can only be phase #1");
  } else {
    const int p = lowestEmpty(table);
    const std::string from = CRSKEY(j), to = CRSKEY(p);
    std::string key = from + "  PNAM";
    readText(other, key, text);
    say(fmtWrite("(A,/,1X,A)", {" Phase name of copied phase:", text}));
    say(" Copied records:");
    // Walks the other file from the name record on. A blank key makes READEXP go to the following
    // record and fill in its key; the walk ends when no record is left or the first six characters
    // belong to something else.
    for (int found = READEXP(other, key, text); found == 0 && key.compare(0, 6, from) == 0;
         key.assign(12, ' '), found = READEXP(other, key, text)) {
      if (key.compare(6, 4, "ABC ") == 0) {
        // Offsets 30 to 39 cover the spacing, refinement flag and damping of the cell record; a, b
        // and c in offsets 0 to 29 are kept.
        text.replace(30, 10, 10, ' ');
      } else if (key.compare(6, 2, "AT") == 0 && key[11] == 'A') {
        std::string type = text.substr(2, 8);
        ATYPEN(iexp, type, 1);
      } else if (key.compare(6, 2, "AT") == 0 && key[11] == 'B') {
        // As in the other branches, as many blanks go in as characters come out, so the columns
        // behind them do not move.
        text.replace(63, 3, 3, ' ');
      } else if (key.compare(6, 2, "AT") == 0 && key[11] == 'M') {
        text.replace(31, 2, 2, ' ');
      } else if (key.compare(6, 6, "EXTSN ") == 0) {
        text.replace(7, 3, 3, ' ');
      }
      // Only the six-character phase part of the key changes: copying phase 3 to 2 turns the
      // suffix "ABC   " of phase 3 into the same suffix of phase 2.
      const std::string newKey = to + key.substr(6);
      WRITEXP(iexp, newKey, text);
      say(newKey + text);
    }
    table[p - 1] = source[j - 1];
    ++nph;
    writeTable();
    HSTDEF(iexp);
    // Runs after HSTDEF, so histogram phase tables that HSTDEF has just created get the entry too.
    setHistogramEntries(iexp, nhst, p, 1);
  }
  CLOSEXP(other, "KEEP");
}

}  // namespace

void PHSSEL(const PhaseTable& iphs, int& iphase) {
  if (countPhases(iphs) == 1 || iphase == 0) {
    if (iphase == 0) {
      // Counts down so that the last assignment is the lowest phase: with phases 2 and 4, iphase
      // becomes 4 and then 2. An empty table leaves it 0.
      for (int p = 9; p >= 1; --p)
        if (iphs[p - 1] > 0) iphase = p;
    }
    return;
  }
  GETINT(" Enter phase number", 1, iphase);
  // The range tests must stand before the table lookup, which would otherwise go outside the nine
  // entries for 0 or 10.
  while (iphase < 1 || iphase > 9 || iphs[iphase - 1] <= 0)
    GETINT(" Phase not found. Enter a new phase number", 0, iphase);
  say(" New phase selected");
}

// Changes iphs and nph in memory only; the caller has to store the table afterwards, as PHSEDT
// does.
void PHSDEL(int iexp, int& nph, PhaseTable& iphs) {
  int p = 0;
  GETINT("Give number of phase to be deleted", 1, p);
  if (p < 1 || p > 9) {
    say(fmtWrite("(A,I1,A)", {" *** Phase number ", p, " out of range (0-9) - ERROR - ***"}));
    return;
  }
  if (iphs[p - 1] <= 0) {
    say(fmtWrite("(A,I1,A)", {" *** Requested phase ", p, " not present - ERROR - ***"}));
    return;
  }
  int atoms = 0;
  fmtRead(required(iexp, CRSKEY(p) + " NATOM"), "(I5)", {&atoms});
  if (atoms > 0) {
    say(" *** Atoms must be deleted from this phase first - ERROR - ***");
    return;
  }
  // The name is read and shown before the deletion, which removes its record.
  say(fmtWrite("(' Phase name:',/,1X,A,/,' deleted')",
               {required(iexp, CRSKEY(p) + "  PNAM").substr(2, 66)}));
  // Phase numbers have one digit, so the four-character prefix "CRS1" cannot match records of
  // another phase.
  deleteAll(iexp, "CRS" + std::to_string(p));
  deleteAll(iexp, "HAP" + std::to_string(p));
  std::string text;
  if (readText(iexp, " EXPR  NHST ", text) == 0)
    setHistogramEntries(iexp, histogramCount(iexp), p, 0);
  iphs[p - 1] = 0;
  --nph;
}

void PHSEDT(int iexp, int iunit) {
  Menu m{iexp, iunit};
  std::string text;
  if (readText(iexp, kPhaseKey, text) != 0) {
    say(" There is no phase information present");
    // Stores a table of zeros, so the record exists before the first command runs.
    m.writeTable();
  } else {
    say(" There is phase information present");
    m.table = readTable(text);
    m.nph = countPhases(m.table);
    PHSSEL(m.table, m.current);
  }
  m.nhst = histogramCount(iexp);
  int mode = 1;
  for (char cmd = 'L';;) {
    const bool any = m.nph > 0;
    bool asksAfresh = false;
    switch (cmd) {
      case 'X': return;
      case 'L': listPhases(iexp, m.table); break;
      case 'I': m.insert(); break;
      case 'E':
      case 'F':
      case 'S':
        // Without a phase these act on nothing: they are not offered then.
        if (!any) {
          sayIllegalOption(cmd);
          help(m.nph);
          asksAfresh = true;
        } else if (cmd == 'E') {
          m.edit();
        } else if (cmd == 'F') {
          m.choose();
          // choose has left the number of an existing phase in current, so the index is within the
          // table.
          CMPEDT(iexp, m.current, m.table[m.current - 1]);
        } else {
          m.choose();
          SIGEDT(iexp, phasePrefix(m.current));
        }
        break;
      case 'M': asksAfresh = m.modifyType(); break;
      case 'D':
        PHSDEL(iexp, m.nph, m.table);
        m.writeTable();
        break;
      case 'R': m.copy(); break;
      case '$': SYSCMD(); break;
      case '?':
      case ' ':
        help(m.nph);
        asksAfresh = true;
        break;
      default:
        sayIllegalOption(cmd);
        help(m.nph);
        asksAfresh = true;
        break;
    }
    // After help or a wrong letter the next question starts on a new line instead of taking items
    // typed ahead.
    mode = asksAfresh ? 0 : 1;
    std::string answer(1, ' ');
    if (m.nph > 0) {
      GETSTR("Enter phase edit command(<?>,$,D,E,F,M,I,L,R,S,X)", mode, answer);
    } else {
      say(" *** No phase exists ***");
      // Forgets the number of a deleted phase, so that the next choice looks the phase up in the
      // table.
      m.current = 0;
      GETSTR("Enter phase edit command(<?>,$,I,R)", mode, answer);
    }
    UPCASE(answer);
    cmd = answer[0];
  }
}

}  // namespace tarq
