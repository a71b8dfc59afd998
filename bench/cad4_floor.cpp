// The floor that velnor_bench measures velnor's import against: the least a program can do with a
// CAD4 file, read each line, parse the numbers of the measurement and time lines from their
// columns, and write one 144-byte record per ordinary reflection with buffered writes.
// Usage: cad4_floor <CAD4 file> <reflection file>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The number in columns first..last (1-based) of line, leading blanks passed over; 0 when blank.
template <class T>
T field(const std::string& line, std::size_t first, std::size_t last) {
  T v{};
  if (line.size() < first) return v;
  const char* b = line.data() + first - 1;
  const char* e = line.data() + std::min(last, line.size());
  while (b < e && *b == ' ') ++b;
  std::from_chars(b, e, v);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1]);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!in || !out) return 1;
  std::string line;
  float rec[36] = {};
  bool pending = false;  // an ordinary reflection waits for its time line
  int seq = 0;
  while (std::getline(in, line)) {
    const int type = field<int>(line, 1, 2);
    if (type == 1) {
      seq = field<int>(line, 3, 8);
      const int h = field<int>(line, 9, 13), k = field<int>(line, 14, 18),
                l = field<int>(line, 19, 23);
      const float psi = field<float>(line, 31, 37);
      int s = field<int>(line, 38, 41);
      const float b = field<float>(line, 42, 47) + field<float>(line, 55, 60),
                  p = field<float>(line, 48, 54);
      if (s < 0) s = -s;
      if (s == 0) s = 1;
      pending = line.size() > 24 && line[24] != 'I';
      rec[0] = static_cast<float>(h);
      rec[1] = static_cast<float>(k);
      rec[2] = static_cast<float>(l);
      const std::int32_t kind = 11211;
      std::memcpy(&rec[4], &kind, 4);
      rec[5] = psi;
      rec[20] = (p - 2 * b) / static_cast<float>(s);
      rec[23] = std::sqrt(std::fabs(p + 4 * b)) / static_cast<float>(s);
    } else if (type == 2 && pending && field<int>(line, 3, 8) == seq) {
      rec[22] = field<float>(line, 51, 57);
      if (std::fwrite(rec, sizeof rec, 1, out) != 1) return 1;
      pending = false;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
