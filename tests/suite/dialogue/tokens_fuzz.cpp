// libFuzzer target: the answer tokeniser, the number parsers and the answer readers on
// arbitrary answer lines.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/state.h"
#include "suite/dialogue/tokens.h"
#include "suite/runtime/runtime.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Terminal input: the fuzzer's lines, then "1" for ever, so that no reader runs out of answers.
struct Script {
  std::string text;
  std::size_t pos = 0;
};

ssize_t readScript(void* cookie, char* buf, std::size_t size) {
  auto* s = static_cast<Script*>(cookie);
  std::size_t n = 0;
  for (; n < size; ++n, ++s->pos)
    buf[n] = s->pos < s->text.size() ? s->text[s->pos] : "1\n"[(s->pos - s->text.size()) % 2];
  return static_cast<ssize_t>(n);
}

// A few reader calls with modes and kinds taken from the selector bytes.
void runReaders(const std::string& lines, const std::uint8_t* select, std::size_t count) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  Script script{lines};
  // Macro commands would open files named by the input: the readers see none.
  for (char& c : script.text)
    if (c == '@') c = ' ';
  std::FILE* in = fopencookie(&script, "r", {readScript, nullptr, nullptr, nullptr});
  tarq::bindTerminal(in, sink);
  tarq::resetDialogueState();
  static const int modes[] = {0, 1, 2, -1};
  for (std::size_t i = 0; i < count; ++i) {
    const int mode = modes[select[i] % 4];
    switch ((select[i] / 4) % 3) {
      case 0: {
        std::string s(1 + select[i] % 16, '?');
        const std::size_t size = s.size();
        tarq::GETSTR("S", mode, s);
        check(s.size() == size);
        break;
      }
      case 1: {
        int v = select[i];
        tarq::GETINT("I", mode, v);
        break;
      }
      default: {
        float v = 0.5f;
        tarq::GETREL("R", mode, v);
        check(std::isfinite(v));
      }
    }
    const tarq::AnswerLine& a = tarq::answerLine();
    check(a.line.size() == 255 && a.token.size() == 255);
    check(a.pos >= 1 && a.pos <= 257 && a.ltok >= 0 && a.ltok < 255);
  }
  tarq::bindTerminal(nullptr, nullptr);
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the implied decimals and a start column; the rest is the line.
  const int idec = data[0] % 4;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  const int n = static_cast<int>(line.size());

  // The whole line and every tail of it as one number field.
  for (int start = 1; start <= n + 1; start += 1 + data[0] / 64) {
    int ipos = start, ierr = -1;
    const float v = tarq::TXTREL(line, ipos, n, idec, 1.5f, ierr);
    check(ierr == 0 || ierr == 1);
    check(std::isfinite(v));
    check(ierr == 0 || v == 0.0f);
    check(ipos >= start && ipos <= n + 1);
  }
  int ierr = -1;
  check(std::isfinite(tarq::RDCNUM(line, n + 3, ierr)));

  // Item by item as the answer readers take them.
  std::string token(255, ' ');
  int ipos = 1 + data[0] % 8;
  for (int guard = 0; guard <= n + 1; ++guard) {
    const int before = ipos;
    int ltok = -1;
    tarq::NXTTOK(line, ipos, token, ltok);
    check(token.size() == 255);
    check(ltok >= 0 && ltok <= 255);
    if (before > n) {
      check(ltok == 0);
      break;
    }
    check(ipos > before && ipos <= n + 1);
    int tpos = 1;
    const float v = tarq::TXTREL(token, tpos, ltok, 0, 0.0f, ierr);
    check(std::isfinite(v));
  }
  tarq::CASEMT(line, "abcdmnR");
  tarq::UPCASE(line);

  // The answer readers, their calls chosen by the first bytes.
  const std::size_t calls = std::min<std::size_t>(size - 1, 12);
  runReaders(std::string(reinterpret_cast<const char*>(data + 1 + calls), size - 1 - calls),
             data + 1, calls);
  return 0;
}
