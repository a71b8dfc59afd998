// Stand-ins for the terminal dialogue's readers and the input/output error report.
#include "suite/plot/seam.h"

#include "suite/store/format.h"
#include "suite/store/runtime.h"
#include "suite/store/tokens.h"

namespace tarq {
namespace {
std::string answer(255, ' ');
// Counted from 1; 0 means no line has been read yet and forces a prompt in any mode. GETSTR and
// GETREL share it, so one typed line can answer several questions.
int position = 0;
std::string token(255, ' ');
int ltok = 0;

void readAnswer(std::string_view prompt) {
  std::string line(255, ' ');
  GETLIN(prompt, line);
  answer = line;
  position = 1;
}
}  // namespace

void GETLIN(std::string_view prompt, std::string& line) {
  writeText(TERMOUT, " " + std::string(prompt) + " >");
  std::string in;
  int err = readLine(TERMIN, in);
  if (err != 0) IOERR(err, TERMIN);
  // The caller's length is the field width: longer input is cut, shorter input padded with blanks.
  const std::size_t n = line.size();
  line = in.substr(0, n);
  line.resize(n, ' ');
  const std::size_t bang = line.find('!');
  if (bang != std::string::npos) std::fill(line.begin() + bang, line.end(), ' ');
}

void GETSTR(std::string_view prompt, int mode, std::string& str) {
  int m = mode;
  for (;;) {
    if (m == 0 || position == 0) readAnswer(prompt);
    const int before = position;
    NXTTOK(answer, position, token, ltok);
    if (ltok > 0) {
      if (token[ltok - 1] == '/' && ltok > 1) {
        position -= 2;
        --ltok;
      }
      const std::size_t n = str.size();
      str = token.substr(0, std::min<std::size_t>(ltok, n));
      str.resize(n, ' ');
      return;
    }
    // No token on a line read from its start, or mode 2, is accepted as an answer: blanks, or str
    // unchanged at a comma.
    if (before == 1 || m == 2) {
      if (token[0] != ',') str.assign(str.size(), ' ');
      return;
    }
    m = 0;
  }
}

void GETREL(std::string_view prompt, int mode, float& rval) {
  const float deflt = rval;
  int m = mode;
  for (;;) {
    if (m == 0 || position == 0) {
      readAnswer(prompt);
      token.assign(255, ' ');
    }
    // A slash still in token from an earlier read is not replaced, so this call returns its
    // default too; mode -1 reads on regardless.
    if (!(token[0] == '/' && m != -1)) NXTTOK(answer, position, token, ltok);
    if (ltok > 0) {
      if (token[0] == '/') {
        rval = deflt;
        return;
      }
      int n = ltok;
      // For "12.5/" ltok is 5, and only the first 4 characters are converted.
      if (token[ltok - 1] == '/' && ltok > 1) {
        position -= 2;
        --n;
      }
      int ipos = 1, ierr = 0;
      const float v = TXTREL(token, ipos, n, 0, deflt, ierr);
      if (ierr == 0) {
        rval = v;
        return;
      }
      rval = deflt;
      m = 0;
      writeLine(TERMOUT, " Error in the string: \a");
      writeLine(TERMOUT, " " + token);
      continue;
    }
    if (token[0] == ',' || m == 2) {
      rval = deflt;
      return;
    }
    // An empty line asks again here, where GETSTR accepts it as blanks.
    m = 0;
  }
}

// Must not return: GETLIN uses its input afterwards without another check.
void IOERR(int status, int unit) {
  writeLine(TERMOUT, fmtWrite("(A,I4,A,I3)", {" Input/output error", status, " on channel", unit}));
  stop(StopKind::Failure);
}

}  // namespace tarq
