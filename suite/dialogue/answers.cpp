// Answer readers: text items, integers and reals taken one at a time from the shared answer line.
#include "suite/dialogue/answers.h"

#include <algorithm>
#include <cstdio>

#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/runtime/format.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"

namespace tarq {

AnswerLine& answerLine() {
  static AnswerLine a;
  return a;
}

namespace {

void readNewLine(std::string_view prompt, AnswerLine& a) {
  GETLIN(prompt, a.line);
  a.pos = 1;
}

// An item longer than one character that ends in "/" loses it, and the position moves back
// so that the next reader finds a lone "/".
void handBackSlash(AnswerLine& a) {
  if (a.ltok > 1 && a.token[static_cast<std::size_t>(a.ltok - 1)] == '/') {
    a.pos -= 2;
    a.ltok -= 1;
  }
}

std::string_view item(const AnswerLine& a) {
  return std::string_view(a.token).substr(0, static_cast<std::size_t>(a.ltok));
}

// GETINT and GETREL: convert(item, value, deflt) answers false for an item that is no number.
template <class T, class Convert>
void readNumber(std::string_view prompt, int mode, T& value, Convert convert) {
  AnswerLine& a = answerLine();
  const T deflt = value;
  int working = mode;
  for (;;) {
    if (working == 0 || a.pos == 0) {
      readNewLine(prompt, a);
      std::fill(a.token.begin(), a.token.end(), ' ');
    }
    // A "/" once read stays pending for every further reader except one in mode -1.
    const bool slashPending = a.token[0] == '/' && working != -1;
    if (!slashPending) NXTTOK(a.line, a.pos, a.token, a.ltok);
    if (a.ltok > 0) {
      if (a.token[0] == '/') return;  // the default is kept
      handBackSlash(a);
      if (convert(item(a), value, deflt)) return;
      value = deflt;
      working = 0;
      writeLine(TERMOUT, " Error in the string: \a");
      writeLine(TERMOUT, " " + a.token);
      continue;
    }
    if (a.token[0] == ',' || working == 2) return;  // the default is kept
    working = 0;
  }
}

// The item read as an integer field of its own width, "(I<n>)": the format's width has two
// digits, so a wider item cannot be read, and a sign without digits is no number.
bool readIntegerItem(std::string_view item, int& value) {
  if (item.size() > 99) return false;
  if (item == "+" || item == "-") return false;
  char format[8];
  std::snprintf(format, sizeof format, "(I%zu)", item.size());
  int v = 0;
  if (fmtRead(item, format, {&v}) != 0) return false;
  value = v;
  return true;
}

}  // namespace

void GETSTR(std::string_view prompt, int mode, std::string& str) {
  AnswerLine& a = answerLine();
  int working = mode;
  for (;;) {
    if (working == 0 || a.pos == 0) readNewLine(prompt, a);
    const int kept = a.pos;
    NXTTOK(a.line, a.pos, a.token, a.ltok);
    if (a.ltok > 0) {
      handBackSlash(a);
      str = pad(item(a), str.size());
      return;
    }
    if (kept == 1 || working == 2) {
      if (a.token[0] != ',') std::fill(str.begin(), str.end(), ' ');
      return;
    }
    working = 0;
  }
}

char askLetter(std::string_view prompt, int mode) {
  std::string a(1, ' ');
  GETSTR(prompt, mode, a);
  UPCASE(a);
  return a[0];
}

void GETINT(std::string_view prompt, int mode, int& ival) {
  readNumber(prompt, mode, ival,
             [](std::string_view item, int& v, int) { return readIntegerItem(item, v); });
}

void GETREL(std::string_view prompt, int mode, float& rval) {
  readNumber(prompt, mode, rval, [](std::string_view item, float& v, float deflt) {
    int ipos = 1, ierr = 0;
    const float r = TXTREL(item, ipos, static_cast<int>(item.size()), 0, deflt, ierr);
    if (ierr != 0) return false;
    v = r;
    return true;
  });
}

void RDDAMP(std::string_view name, int& idamp) {
  const std::string prompt = "Enter new " + std::string(name) + " damping factor (0 to 9)";
  GETINT(prompt, 1, idamp);
  while (idamp < 0 || idamp > 9) GETINT(prompt, 0, idamp);
}

}  // namespace tarq
