// Constraints of one kind of refinable coefficient across histograms.
#include "suite/editor/constraints.h"

#include <algorithm>
#include <set>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/tokens.h"
#include "suite/editor/fields.h"
#include "suite/editor/menu.h"
#include "suite/editor/state.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

ConstraintSet::ConstraintSet() {
  for (auto& terms : TERMS) terms.fill(std::string(12, ' '));
}

namespace {

std::size_t at(int oneBased) { return static_cast<std::size_t>(oneBased - 1); }

bool blank(std::string_view s) { return rtrim(s).empty(); }

// Number of leading non-blank terms of constraint i.
int termCount(const ConstraintSet& set, int i) {
  int t = 0;
  while (t < MAXTRM && !blank(set.TERMS[at(i)][at(t + 1)])) ++t;
  return t;
}

int lineCount(int terms) { return (terms - 1) / 3 + 1; }

std::string headerKey(std::string_view key) { return pad(key, 9) + "   "; }
std::string continuationKey(std::string_view key, int m) {
  return pad(key, 9) + fmtWrite("(2X,I1)", {m});
}
std::string lineKey(std::string_view key, int i, int line) {
  return pad(key, 9) + fmtWrite("(I2,I1)", {i, line});
}

// Text of a record; 0 found, 1 missing (text blank).
int readText(int iexp, const std::string& key, std::string& text) {
  std::string k = key;
  text.assign(68, ' ');
  return READEXP(iexp, k, text);
}

// One stored term: designation, blank, coefficient in 8 columns.
std::string storedTerm(const std::string& designation, float coef) {
  return designation + " " + fixedField(coef, 8, 4).value_or(std::string(8, ' '));
}

// One listed term: designation, blank, coefficient as F8.4.
std::string listedTerm(const std::string& designation, float coef) {
  return designation + " " + fmtWrite("(F8.4)", {coef});
}

void help(std::string_view name) {
  writeLine(TERMOUT, " Editing " + std::string(name) + " constraint editing option");
  for (const char* line :
       {"  <?> - Type this help listing", "  D s - Delete constraints",
        "  H   - List some examples of legal constraint lists", "  I   - Insert a new constraint",
        "  L   - List the current set of constraints", "  X   - Exit to main constraint menu",
        " The sequence no. \"s\" may be n, n:m or ALL"})
    writeLine(TERMOUT, line);
}

// A histogram number of a term answer: the text read as a real and truncated, 1 to 99.
bool histogramNumber(std::string_view text, int& n) {
  int ierr = 0;
  const float v = RDCNUM(text, static_cast<int>(text.size()), ierr);
  if (ierr != 0 || !(v > -1e6f && v < 1e6f)) return false;
  n = static_cast<int>(v);
  return n >= 1 && n <= 99;
}

// A term answer: "ALL", "n" or "n:m" (an answer of more than 2 characters needs the colon).
bool validTerm(std::string_view answer) {
  if (answer == "ALL") return true;
  const auto colon = answer.find(':');
  int n = 0;
  if (!histogramNumber(answer.substr(0, colon), n)) return false;
  if (answer.size() <= 2 && colon == std::string_view::npos) return true;
  if (colon == std::string_view::npos) return false;
  return histogramNumber(answer.substr(colon + 1), n);
}

// An integer field of the text's own width; false for an empty or unreadable field.
bool readInteger(std::string_view text, int& n) {
  if (text.empty() || text.size() > 99) return false;
  return fmtRead(text, "(I" + std::to_string(text.size()) + ")", {&n}) == 0;
}

}  // namespace

void RDCON(int iexp, std::string_view key, ConstraintSet& set) {
  set.NCON = 0;
  set.stored.clear();
  for (auto& terms : set.TERMS) terms.fill(std::string(12, ' '));
  for (auto& coef : set.COEF) coef.fill(0.0f);

  std::string text;
  const std::string header = headerKey(key);
  if (readText(iexp, header, text) != 0) return;
  set.stored.push_back(header);
  std::array<int, MAXCON> lines{};
  int ncon = 0;
  if (fmtRead(text, "(I5)", {&ncon}) != 0 || ncon < 0 || ncon > MAXCON) KEYERR(header);
  int* l = lines.data();
  if (fmtRead(text, "(5X,9I5)", {&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7], &l[8]}) !=
      0)
    KEYERR(header);
  if (ncon > 9) {
    for (int m = 1; m <= (ncon - 10) / 10 + 1; ++m) {
      const std::string ckey = continuationKey(key, m);
      if (readText(iexp, ckey, text) == 0) set.stored.push_back(ckey);
      int* c = lines.data() + 10 * m - 1;
      if (fmtRead(text, "(10I5)",
                  {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]}) != 0)
        KEYERR(ckey);
    }
  }
  for (int i = 1; i <= ncon; ++i)
    if (lines[at(i)] < 0 || lines[at(i)] > MAXTRM / 3)
      KEYERR(i <= 9 ? header : continuationKey(key, i / 10));

  set.NCON = ncon;
  for (int i = 1; i <= ncon; ++i) {
    auto& terms = set.TERMS[at(i)];
    auto& coef = set.COEF[at(i)];
    for (int line = 1; line <= lines[at(i)]; ++line) {
      const std::string lkey = lineKey(key, i, line);
      if (readText(iexp, lkey, text) != 0) continue;
      set.stored.push_back(lkey);
      const std::size_t j = at(3 * line - 2);
      if (fmtRead(
              text, "(1X,3(A,1X,F8.4))",
              {&terms[j], &coef[j], &terms[j + 1], &coef[j + 1], &terms[j + 2], &coef[j + 2]}) != 0)
        KEYERR(lkey);
    }
  }
}

void WRTCON(int iexp, std::string_view key, ConstraintSet& set) {
  std::set<std::string> written;
  auto write = [&](const std::string& k, const std::string& text) {
    WRITEXP(iexp, k, text);
    written.insert(k);
  };
  std::array<int, MAXCON> lines{};
  for (int i = 1; i <= set.NCON; ++i) {
    const int t = termCount(set, i);
    lines[at(i)] = lineCount(t);
    for (int line = 1; line <= lines[at(i)]; ++line) {
      std::string text;
      for (int j = 3 * line - 2; j <= std::min(3 * line, t); ++j)
        text += storedTerm(set.TERMS[at(i)][at(j)], set.COEF[at(i)][at(j)]);
      write(lineKey(key, i, line), text.empty() ? text : " " + text);
    }
  }
  if (set.NCON > 0) {
    std::string text = fmtWrite("(I5)", {set.NCON});
    for (int i = 1; i <= std::min(set.NCON, 9); ++i) text += fmtWrite("(I5)", {lines[at(i)]});
    write(headerKey(key), text);
    for (int m = 1; set.NCON > 9 && m <= (set.NCON - 10) / 10 + 1; ++m) {
      text.clear();
      for (int i = 10 * m; i <= std::min(10 * m + 9, set.NCON); ++i)
        text += fmtWrite("(I5)", {lines[at(i)]});
      write(continuationKey(key, m), text);
    }
  }
  // Records of the loaded set that the new set does not use any more.
  for (const std::string& old : set.stored) {
    if (written.contains(old)) continue;
    std::string k = old;
    DELEXP(iexp, k);
  }
  set.stored.assign(written.begin(), written.end());
}

void LSTCON(std::string_view key, const ConstraintSet& set) {
  const std::string label = pad(key, 10).substr(0, 10);
  for (int i = 1; i <= set.NCON; ++i) {
    const int t = termCount(set, i);
    std::string line = " " + label + fmtWrite("(I2)", {i});
    for (int j = 1; j <= t; ++j) {
      if (j > 1 && j % 3 == 1) {
        writeLine(TERMOUT, line);
        line = std::string(13, ' ');
      }
      line += listedTerm(set.TERMS[at(i)][at(j)], set.COEF[at(i)][at(j)]);
    }
    writeLine(TERMOUT, line);
  }
}

void ADDCON(ConstraintSet& set) {
  if (set.NCON >= MAXCON) return;
  const int i = ++set.NCON;
  auto& terms = set.TERMS[at(i)];
  auto& coef = set.COEF[at(i)];
  terms.fill(std::string(12, ' '));
  coef.fill(0.0f);
  for (int j = 1; j <= MAXTRM; ++j) {
    // One column more than the term field: an answer that does not fit is refused whole.
    std::string answer(7, ' ');
    std::string item;
    for (int mode = 1;; mode = 0) {
      GETSTR("Enter histogram and constraint value(<CR> to terminate)", mode, answer);
      UPCASE(answer);
      item = answer.substr(0, answer.find(' '));
      if (item.empty() || (item.size() <= 6 && validTerm(item))) break;
      writeLine(TERMOUT, " Give n, n:m or ALL with histogram numbers from 1 to 99");
    }
    if (item.empty()) return;
    terms[at(j)] = pad(" " + item, 12);
    float value = 0.0f;
    for (int mode = 1;; mode = 0) {
      GETREL("Enter constraint value", mode, value);
      if (fixedField(value, 8, 4)) break;
      writeLine(TERMOUT, " Constraint value too large - try again");
      value = 0.0f;
    }
    coef[at(j)] = value;
    if (item == "ALL") return;
  }
}

void DELCON(ConstraintSet& set) {
  // One column more than the range field: an answer that does not fit finds nothing.
  std::string answer(9, ' ');
  GETSTR("Enter parameter constraints to be deleted", 1, answer);
  int n1 = 0, n2 = 0;
  if (answer[8] != ' ' || RNGPRS(std::string_view(answer).substr(0, 8), set.NCON, n1, n2) != 0) {
    writeLine(TERMOUT, " Constraints not found - none deleted");
    return;
  }
  for (int i = n1; i <= n2; ++i) set.TERMS[at(i)].fill(std::string(12, ' '));
  int kept = 0;
  for (int i = 1; i <= set.NCON; ++i) {
    if (blank(set.TERMS[at(i)][0])) continue;
    ++kept;
    if (kept != i) {
      set.TERMS[at(kept)] = set.TERMS[at(i)];
      set.COEF[at(kept)] = set.COEF[at(i)];
    }
  }
  set.NCON = kept;
  writeLine(
      TERMOUT,
      fmtWrite("(I3,A)", {n2 - n1 + 1, " constraints deleted - remaining constraints renumbered"}));
}

void HLPCON() {
  for (const char* line :
       {" Examples of legal constraints",
        "  ALL 1.0 - to constrain all histograms to have the same values",
        "           of this coefficient", "  2:3 1.0 - to constrain histograms 2 and 3 to have",
        "           the same values of this coefficient",
        "  1 1.0 2 1.0 - is equivalent to 1:2 1.0",
        " Deletion of constraints is either one at a time",
        "   or all at once if ALL - is given as answer",
        "   Warning --- Constraint nos. change on deletions", "",
        "  Currently no checks are made to ensure that you got it right"})
    writeLine(TERMOUT, line);
}

int RNGPRS(std::string_view str, int maxn, int& n1, int& n2) {
  if (str.empty() || str[0] == ' ') return 1;
  const std::string_view token = str.substr(0, str.find(' '));
  if (token == "ALL") {
    n1 = 1;
    n2 = maxn;
    return 0;
  }
  const auto colon = token.find(':');
  if (colon == std::string_view::npos) {
    if (!readInteger(token, n1)) return 1;
    n2 = n1;
    return n1 >= 1 && n1 <= maxn ? 0 : 1;
  }
  if (!readInteger(token.substr(0, colon), n1) || n1 < 1 || n1 > maxn) return 1;
  if (!readInteger(token.substr(colon + 1), n2)) return 1;
  return n1 <= n2 && n2 <= maxn ? 0 : 1;
}

void EDTCON(int iexp, int /*nhst*/, const HistTypes& /*htyp*/, std::string_view kind,
            std::string_view name) {
  bool& firstPrompt =
      editorState().firstConstraintPrompt;  // the run's first prompt reads a fresh line
  const std::string key = "LEQV " + pad(kind, 4);
  ConstraintSet set;
  RDCON(iexp, key, set);
  const std::string prompt =
      "Enter " + std::string(name) + " constraint option desired (<?>,D,H,I,L,X)";
  char command = 'L';
  int mode = firstPrompt ? 0 : 1;
  firstPrompt = false;
  for (;;) {
    switch (command) {
      case 'L':
        if (set.NCON == 0)
          writeLine(TERMOUT,
                    " There are no constraints for " + std::string(name) + " coefficients");
        else
          LSTCON(key, set);
        break;
      case 'I':
        if (set.NCON >= MAXCON)
          writeLine(TERMOUT, " No more constraints of this type can be used");
        else
          ADDCON(set);
        break;
      case 'D': DELCON(set); break;
      case 'H': HLPCON(); break;
      default:
        if (command != '?' && command != ' ') sayIllegalOption(command);
        help(name);
        mode = 0;
        break;
    }
    std::string answer(1, ' ');
    GETSTR(prompt, mode, answer);
    UPCASE(answer);
    mode = 1;
    command = answer[0];
    if (command == 'X') break;
  }
  WRTCON(iexp, key, set);
}

}  // namespace tarq
