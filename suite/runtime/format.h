// Formatted reads and writes with the suite's format texts: "(I5,5X,A)", "(1PE11.4)",
// "(2X,12(A,1X))".
//
// Descriptors: Iw[.m], Fw.d, Ew.d[Ee], Gw.d[Ee], kP (scale factor), A[w], nX, Tn/TLn/TRn, '/',
// 'text' (output only), n(...) repeat groups, and format reversion (when items remain at the end of
// the format, a new record starts and the format resumes at the last top-level group, or at its
// start when it has none).
//
// Writing: fmtWrite("(I5,5X,A)", {6, date}) returns the record(s), several records joined by '\n'.
// A value that does not fit its field is written as w asterisks. Output stops at the first data
// descriptor that has no item left.
//
// Reading: fmtRead(line, "(3F10.0)", {&a, &b, &c}) answers 0, -1 when the records ran out, or 1 for
// a field that is not a number. Blanks inside a numeric field are ignored (an all-blank field is
// 0); a real field without a decimal point takes d implied decimals ("1" read with E15.4 is
// 0.0001). Records shorter than the format are blank-padded. A text of several records holds them
// joined by
// '\n'; '/' and reversion move to the next one. An A item without a width takes as many characters
// as the target string holds (its size is its declared length; size 0 takes the rest of the
// record). readFmt / writeFmt do the same on a channel (runtime.h): lines read and written with
// readLine and writeLine, so a CR at a line's end is never part of a record.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarq {

// One value to write.
class FmtArg {
 public:
  enum class Kind { Int, Real, Text };
  FmtArg(int v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(long long v) : kind_(Kind::Int), i_(v) {}
  FmtArg(float v) : kind_(Kind::Real), r_(v) {}
  FmtArg(double v) : kind_(Kind::Real), r_(v) {}
  FmtArg(const char* v) : kind_(Kind::Text), s_(v) {}
  FmtArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
  FmtArg(const std::string& v) : kind_(Kind::Text), s_(v) {}
  Kind kind() const { return kind_; }
  long long i() const { return i_; }
  double r() const { return r_; }
  std::string_view s() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double r_ = 0;
  std::string_view s_;
};

// One place to read into.
class FmtRef {
 public:
  enum class Kind { Int, Long, Float, Double, Text };
  FmtRef(int* p) : kind_(Kind::Int), p_(p) {}
  FmtRef(long* p) : kind_(Kind::Long), p_(p) {}
  FmtRef(float* p) : kind_(Kind::Float), p_(p) {}
  FmtRef(double* p) : kind_(Kind::Double), p_(p) {}
  FmtRef(std::string* p) : kind_(Kind::Text), p_(p) {}
  Kind kind() const { return kind_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(p_);
  }

 private:
  Kind kind_;
  void* p_;
};

// Writes the values with the format; records joined by '\n'. A malformed format or an item of the
// wrong type for its descriptor throws std::invalid_argument (a programming error).
std::string fmtWrite(std::string_view format, std::initializer_list<FmtArg> args);

// Reads the targets from text (records joined by '\n'). 0 read, -1 out of records, 1 bad field.
int fmtRead(std::string_view text, std::string_view format, std::initializer_list<FmtRef> targets);

// As fmtRead, with records supplied by next (false when there are no more).
int fmtReadFrom(const std::function<bool(std::string&)>& next, std::string_view format,
                std::initializer_list<FmtRef> targets);

// Reads one integer field of width columns starting at column col + 1 of the text's first record,
// as fmtRead with "(Tn,Iw)" would, without looking the format up: 0 read, 1 a bad field.
int fmtReadInt(std::string_view text, std::size_t col, int width, int& target);

// Reads from a channel: 0, -1 at end of file, 1 bad field, or an errno value.
int readFmt(int unit, std::string_view format, std::initializer_list<FmtRef> targets);

// Writes to a channel, one line per record: 0 or an errno value.
int writeFmt(int unit, std::string_view format, std::initializer_list<FmtArg> args);

}  // namespace tarq
