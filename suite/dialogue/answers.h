// Answer readers: text items, integers and reals taken one at a time from a shared answer line
// that the user may type ahead.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

// The shared answer line of the readers, one for the whole run.
struct AnswerLine {
  std::string line = std::string(255, ' ');   // the last line read
  int pos = 0;                                // next unread column; 0 before the first line
  std::string token = std::string(255, ' ');  // the item read last, with its separator
  int ltok = 0;                               // its length (0 for an empty item)
};
AnswerLine& answerLine();

// Modes of the readers (never changed by them):
//   0  always shows the prompt and reads a new line;
//   1  reads a new line when none was read yet or the pending line holds no further item;
//   2  reads a new line only when none was read yet; a missing item keeps the default;
//  -1  as 1, and a "/" left pending by an earlier number reader is passed over.
// An item written with "/" behind it ("7/") is read, and the "/" stays for the next reader.

// Next item into str (cut or blank-padded to str.size()). Blank when the answer line was
// empty (the caller takes its default); an empty item between commas leaves str unchanged.
void GETSTR(std::string_view prompt, int mode, std::string& str);

// A one-character answer of GETSTR, upper-cased (blank for an empty answer).
char askLetter(std::string_view prompt, int mode);

// ival/rval hold the default on entry and the answer on return. "/" keeps the default, and
// every further number reader of modes 1 and 2 on that line does the same; an empty item
// between commas keeps it; an empty line asks again except in mode 2. An item that is no
// number shows " Error in the string: " and asks again on a new line.
void GETINT(std::string_view prompt, int mode, int& ival);
void GETREL(std::string_view prompt, int mode, float& rval);

// Asks for a damping factor from 0 to 9 until one is given.
void RDDAMP(std::string_view name, int& idamp);

}  // namespace tarq
