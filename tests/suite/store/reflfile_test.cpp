// Reflection files: records checked as bytes, file replacement, the M layout, reference checks,
// a failed write, and the packed-index and hexadecimal helpers.
#include "suite/store/reflfile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>

#include "suite/store/expfile.h"
#include "tests/suite/store/store_fixture.h"

using namespace tarq;

namespace {

class ReflFile : public test::StoreDir {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    int status = 0;
    OPNEXP("NEW", path("NAME.EXP"), iexp_, status);
    ASSERT_EQ(status, 0);
  }

  // Word w (from 1) of record r of a file with records of n words, as an integer and as a real.
  static std::int32_t intWord(const std::string& bytes, int n, int r, int w) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + 4 * (n * (r - 1) + w - 1), 4);
    return v;
  }
  static float realWord(const std::string& bytes, int n, int r, int w) {
    float v;
    std::memcpy(&v, bytes.data() + 4 * (n * (r - 1) + w - 1), 4);
    return v;
  }

  std::string text(const std::string& key) const {
    std::string k = key, t(68, ' ');
    return READEXP(iexp_, k, t) == 0 ? std::string(rtrim(t)) : "<missing>";
  }

  // The importer's record: h, k, l reals, word 5 the integer 11211, psi, wavelength, intensity,
  // exposure time and sigma.
  static RefFields reflection(float h, float k, float l, float intensity) {
    RefFields f;
    f.hkl = {h, k, l};
    f.w[5 - 4] = RefWord(std::int32_t{11211});
    f.w[6 - 4] = RefWord(12.5f);
    f.w[8 - 4] = RefWord(0.71073f);
    f.w[21 - 4] = RefWord(intensity);
    f.w[23 - 4] = RefWord(3600.0f);
    f.w[24 - 4] = RefWord(intensity / 10);
    return f;
  }

  int iexp_ = 20;
};

const int kAll = HEXINT(" 3FFFFFF");

}  // namespace

TEST_F(ReflFile, ThreeRecordsOfHistogramThree) {
  for (int r = 1; r <= 3; ++r)
    EXPECT_EQ(PUTREF(iexp_, 300000 + r, kAll, reflection(float(r), -2.0f, 0.5f, 100.0f * r), 1), 0);
  flushReflections();
  const std::string bytes = slurp(path("NAME.S03"));
  ASSERT_EQ(bytes.size(), 432u);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(realWord(bytes, 36, r, 1), float(r));
    EXPECT_EQ(realWord(bytes, 36, r, 2), -2.0f);
    EXPECT_EQ(realWord(bytes, 36, r, 3), 0.5f);
    EXPECT_EQ(intWord(bytes, 36, r, 4), 0);
    EXPECT_EQ(intWord(bytes, 36, r, 5), 11211);
    EXPECT_EQ(realWord(bytes, 36, r, 8), 0.71073f);
    EXPECT_EQ(realWord(bytes, 36, r, 21), 100.0f * r);
    EXPECT_EQ(realWord(bytes, 36, r, 24), 10.0f * r);
    EXPECT_EQ(intWord(bytes, 36, r, 36), 0);
  }
  // Little-endian: the integer 11211 (0x2BCB) starts with its low byte.
  EXPECT_EQ(bytes.substr(16, 4), std::string("\xCB\x2B\0\0", 4));
  EXPECT_EQ(text("HST  3REFLEN"), "   36");
}

// Creating the file replaces an older, longer one; a mask of 0 writes the previous record again;
// fields left out of the mask keep the previous record's words.
TEST_F(ReflFile, ReplacesOlderFileAndKeepsUnmaskedWords) {
  std::ofstream(path("NAME.S03"), std::ios::binary) << std::string(10 * 144, '\x7f');
  PUTREF(iexp_, 300001, kAll, reflection(1, 2, 3, 50), 1);
  PUTREF(iexp_, 300002, 0, reflection(9, 9, 9, 99), 1);
  PUTREF(iexp_, 300003, 1, reflection(4, 5, 6, 99), 1);
  flushReflections();
  const std::string bytes = slurp(path("NAME.S03"));
  ASSERT_EQ(bytes.size(), 432u);
  EXPECT_EQ(bytes.substr(144, 144), bytes.substr(0, 144));
  EXPECT_EQ(realWord(bytes, 36, 3, 1), 4.0f);
  EXPECT_EQ(realWord(bytes, 36, 3, 21), 50.0f);
  EXPECT_EQ(intWord(bytes, 36, 3, 5), 11211);
}

// Records written out of order land at their numbers; switching histograms closes the old file.
TEST_F(ReflFile, RecordNumbersAndHistogramSwitch) {
  PUTREF(iexp_, 1200002, kAll, reflection(1, 1, 1, 1), 1);
  flushReflections();
  EXPECT_EQ(slurp(path("NAME.S12")).size(), 288u);
  EXPECT_EQ(realWord(slurp(path("NAME.S12")), 36, 2, 1), 1.0f);
  const int unit12 = REFCOM.unit;
  PUTREF(iexp_, 500001, kAll, reflection(2, 2, 2, 2), 1);
  EXPECT_FALSE(unitOpen(unit12) && unitName(unit12) == path("NAME.S12"));
  EXPECT_EQ(REFCOM.hist, 5);
  flushReflections();
  EXPECT_EQ(slurp(path("NAME.S05")).size(), 144u);
}

// A histogram with " NREFM" has an M file of 22 words and no REFLEN record is written.
TEST_F(ReflFile, MultipleScatteringFileOfTwentyTwoWords) {
  WRITEXP(iexp_, "HST  4 NREFM", "    0");
  RefFields f = reflection(1, 2, 3, 7);
  f.g25 = {RefWord(5.0f), RefWord(6.0f), RefWord(7.0f)};
  f.g34 = {RefWord(8.0f), RefWord(9.0f), RefWord(1.0f)};
  PUTREF(iexp_, 400001, kAll, f, 1);
  flushReflections();
  const std::string bytes = slurp(path("NAME.M04"));
  ASSERT_EQ(bytes.size(), 88u);
  EXPECT_EQ(realWord(bytes, 22, 1, 21), 7.0f);
  EXPECT_EQ(text("HST  4REFLEN"), "<missing>");
  EXPECT_EQ(REFCOM.buffer[24].bits, RefWord(5.0f).bits);  // filled but not written
  EXPECT_EQ(REFCOM.buffer[33].bits, 0u);                  // ignored
}

TEST_F(ReflFile, ReferencesOutsideTheirRangesStop) {
  for (int iref : {300000, 0, -300001, 10000001}) {
    SCOPED_TRACE(iref);
    EXPECT_EXIT(PUTREF(iexp_, iref, kAll, reflection(1, 1, 1, 1), 1), ::testing::ExitedWithCode(1),
                "STOP Halt in PUTREF statement executed");
  }
  EXPECT_FALSE(std::filesystem::exists(path("NAME.S03")));
}

#ifndef _WIN32  // a file size limit (setrlimit) is POSIX's
TEST_F(ReflFile, FailedWriteStopsWithInputOutputError) {
  // Files may not grow beyond 2000 bytes: record 100 lies beyond.
  auto run = [this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2000, 2000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    PUTREF(iexp_, 300001, kAll, reflection(1, 1, 1, 1), 1);
    PUTREF(iexp_, 300100, kAll, reflection(1, 1, 1, 1), 1);
    flushReflections();
    std::exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
}
#endif

// Records are gathered into large writes: across several blocks, a record that does not follow the
// one before, and the records still gathered when the run stops all land at their numbers.
TEST_F(ReflFile, GatheredRecordsReachTheFile) {
  constexpr int n = 5000;  // more than two blocks
  for (int r = 1; r <= n; ++r) PUTREF(iexp_, 300000 + r, kAll, reflection(float(r), 0, 0, 1), 1);
  PUTREF(iexp_, 300000 + n + 2, kAll, reflection(-1, 0, 0, 1), 1);  // record n+1 left a gap
  flushReflections();
  std::string bytes = slurp(path("NAME.S03"));
  ASSERT_EQ(bytes.size(), (n + 2) * 144u);
  for (int r : {1, 1820, 1821, 1822, 3641, n}) EXPECT_EQ(realWord(bytes, 36, r, 1), float(r)) << r;
  EXPECT_EQ(intWord(bytes, 36, n + 1, 1), 0);
  EXPECT_EQ(realWord(bytes, 36, n + 2, 1), -1.0f);

#ifndef _WIN32  // a death test run again from the test's start in a Windows child: native only
  // A stop writes what is gathered.
  auto run = [this] {
    for (int r = 1; r <= 3; ++r) PUTREF(iexp_, 600000 + r, kAll, reflection(float(r), 0, 0, 1), 1);
    stop(StopKind::Normal, "done");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "STOP done statement executed");
  bytes = slurp(path("NAME.S06"));
  ASSERT_EQ(bytes.size(), 432u);
  EXPECT_EQ(realWord(bytes, 36, 3, 1), 3.0f);
#endif
}

TEST(ReflHelpers, UnpackedIndices) {
  struct Case {
    int packed;
    std::array<int, 3> hkl;
  };
  const Case cases[] = {
      {-507, {0, -1, 5}},
      {-259581, {-1, 5, 3}},
      {392703, {1, 255, -1}},
      {0, {0, 0, 0}},
      {255, {0, 0, 255}},
      {-255, {0, 0, -255}},
      {8191 * 262144 + 255 * 512 + 255, {8191, 255, 255}},
      {-(8191 * 262144 + 255 * 512 + 255), {-8191, -255, -255}},
      {8191 * 262144 - 255 * 512 - 255, {8191, -255, -255}},
      {-8191 * 262144 + 255 * 512 + 255, {-8191, 255, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hkl[0] * 262144 + c.hkl[1] * 512 + c.hkl[2], c.packed);
    std::array<int, 3> hkl{};
    UNPHKL(c.packed, hkl);
    EXPECT_EQ(hkl, c.hkl) << c.packed;
  }
}

TEST(ReflHelpers, PackedIndicesOutOfRangeStop) {
  std::array<int, 3> hkl{};
  for (int packed : {2147483647, -2147483647 - 1, 8191 * 262144 + 256 * 512}) {
    SCOPED_TRACE(packed);
    EXPECT_EXIT(UNPHKL(packed, hkl), ::testing::ExitedWithCode(1),
                "STOP Halt in UNPHKL statement executed");
  }
}

TEST(ReflHelpers, HexadecimalMasksAndWords) {
  EXPECT_EQ(HEXINT(" 3FFFFFF"), 67108863);
  EXPECT_EQ(HEXINT("00000001"), 1);
  EXPECT_EQ(HEXINT("      1f"), 31);
  EXPECT_EQ(HEXINT("FFFFFFFF"), -1);
  EXPECT_EQ(HEXINT("        "), 0);
  EXPECT_EXIT(HEXINT(" 3FFFFFG"), ::testing::ExitedWithCode(1), "Halt in HEXINT");
  EXPECT_EQ(NWDBYT(36), 144);
  EXPECT_EQ(NWDBYT(22), 88);
}
