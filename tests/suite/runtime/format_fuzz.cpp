// libFuzzer target: the format module's parser, writer and reader on arbitrary format texts,
// values and records, and every real descriptor at any width on any double.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "suite/runtime/format.h"
#include "tests/suite/store/fuzz_support.h"

using namespace tarq;

namespace {

// Takes n bytes from the input (zeros past its end).
template <class T>
T take(const std::uint8_t*& p, const std::uint8_t* end) {
  T v{};
  unsigned char bytes[sizeof(T)] = {};
  for (std::size_t i = 0; i < sizeof(T) && p < end; ++i) bytes[i] = *p++;
  std::memcpy(&v, bytes, sizeof(T));
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  const int selector = *p++;
  const double x = take<double>(p, end);
  const std::int16_t i16 = take<std::int16_t>(p, end);
  const int w = 1 + take<std::uint16_t>(p, end) % 2000;
  const int d = take<std::uint16_t>(p, end) % 2000;

  // One real descriptor of any width: exactly w characters, whatever the value and decimals.
  static const char* const kinds[] = {"F", "E", "G", "D", "1PE", "-2PE", "3PG", "1PF"};
  const std::string one = "(" + std::string(kinds[selector % 8]) + std::to_string(w) + "." +
                          std::to_string(d) + (selector & 8 ? "E3" : "") + ")";
  try {
    fuzz::check(static_cast<int>(fmtWrite(one, {x}).size()) == w);
  } catch (const std::invalid_argument&) {
    fuzz::check(std::strchr(kinds[selector % 8], 'F') &&
                (selector & 8));  // Fw.dEe is no descriptor
  }

  // The rest: a format text up to the first newline, then a record to read.
  const std::string rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  const std::size_t nl = rest.find('\n');
  const std::string format = rest.substr(0, nl);
  const std::string record = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
  const std::string text = record.substr(0, 40);
  try {
    switch (selector % 4) {
      case 0: fmtWrite(format, {}); break;
      case 1: fmtWrite(format, {static_cast<int>(i16)}); break;
      case 2: fmtWrite(format, {x, text}); break;
      default:
        fmtWrite(format, {static_cast<long long>(i16) * 65537, x, text, static_cast<float>(x), 7});
        break;
    }
  } catch (const std::invalid_argument&) {
  }
  try {
    int i = 0;
    long l = 0;
    float f = 0;
    double g = 0;
    std::string s(static_cast<std::size_t>(selector % 16), ' ');
    switch ((selector / 4) % 4) {
      case 0: fmtRead(record, format, {&i}); break;
      case 1: fmtRead(record, format, {&f, &g}); break;
      case 2: fmtRead(record, format, {&s, &i, &l}); break;
      default: fmtRead(record, format, {&g, &s, &f, &i, &l}); break;
    }
    fuzz::check(s.size() == static_cast<std::size_t>(selector % 16));
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
