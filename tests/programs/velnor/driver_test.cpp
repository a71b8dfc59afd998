// The import driver: its outermost guard against an exception that escapes the program body, and
// its check of the values before the reflection file is written.
#include "programs/velnor/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "programs/velnor/cadcom.h"
#include "programs/velnor/state.h"
#include "tests/suite/editor/editor_session.h"

namespace {

[[noreturn]] void throwingBody() { throw std::runtime_error("table index out of range"); }
[[noreturn]] void throwingAnything() { throw 42; }

TEST(Driver, EscapedExceptionIsAnInternalError) {
  EXPECT_EXIT(tarq::runCatching(throwingBody), ::testing::ExitedWithCode(1),
              "STOP VELNOR terminated by an internal error statement executed");
  EXPECT_EXIT(tarq::runCatching(throwingAnything), ::testing::ExitedWithCode(1), "internal error");
}

// A value that is not a finite number in one place of the output.
struct NotFinite {
  const char* what;
  float intensity, sigma, time, wave;
  int h;  // the reflection named: the wavelength belongs to every one, the first is named
};

// One case a test: on Windows a death test's child runs its test from the start, so a case must
// not follow another one's experiment, which the child would still hold open.
class DriverOutput : public tarq::test::EditorSession,
                     public ::testing::WithParamInterface<NotFinite> {};

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Values, DriverOutput,
                         ::testing::Values(NotFinite{"intensity", kInf, 1.0f, 10.0f, 0.71f, 2},
                                           NotFinite{"sigma", 100.0f, NAN, 10.0f, 0.71f, 2},
                                           NotFinite{"time", 100.0f, 1.0f, -kInf, 0.71f, 2},
                                           NotFinite{"wavelength", 100.0f, 1.0f, 10.0f, kInf, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

// A value that is not a finite number stops the run before the reflection file is touched: the
// replaced histogram's count and file stay as they were.
TEST_P(DriverOutput, ValueThatIsNotFiniteStopsBeforeTheReflectionFile) {
  using namespace tarq;
  const NotFinite& c = GetParam();
  resetVelnorState();
  ImportRun run;
  run.iexp = experiment({{"HST  1 NREF ", "    1"}});
  const std::string refl = (dir_ / "TEST.S01").string();
  std::ofstream(refl, std::ios::binary) << std::string(144, 'r');
  run.ihst = 1;
  run.wave = c.wave;
  CadCom& t = CADCOM;
  t.NREF = run.nref = 2;
  t.REFHKL[0] = 1 * 262144;
  t.REFHKL[1] = 2 * 262144;
  t.REFI[0] = 50.0f;
  t.REFI[1] = c.intensity;
  t.REFS[0] = 1.0f;
  t.REFS[1] = c.sigma;
  t.REFT[0] = 5.0f;
  t.REFT[1] = c.time;
  EXPECT_EXIT(correctAndWrite(run), ::testing::ExitedWithCode(1),
              "STOP VELNOR terminated statement executed");
  EXPECT_NE(shown().find(" *** Reflection   " + std::to_string(c.h) +
                         "   0   0 has a value that is not a finite number\n"
                         " *** Nothing is written to " +
                         refl + "\n"),
            std::string::npos);
  EXPECT_EQ(records("HST  1 NREF ").at("HST  1 NREF "), "    1");
  EXPECT_EQ(tarq::test::slurp(refl), std::string(144, 'r'));
}

}  // namespace
