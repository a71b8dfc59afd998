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

class DriverOutput : public tarq::test::EditorSession {};

// A value that is not a finite number stops the run before the reflection file is touched: the
// replaced histogram's count and file stay as they were.
TEST_F(DriverOutput, ValueThatIsNotFiniteStopsBeforeTheReflectionFile) {
  using namespace tarq;
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float intensity, sigma, time, wave;
    int h;  // the reflection named: the wavelength belongs to every one, the first is named
  };
  for (const Case& c : {Case{"intensity", inf, 1.0f, 10.0f, 0.71f, 2},
                        Case{"sigma", 100.0f, std::nanf(""), 10.0f, 0.71f, 2},
                        Case{"time", 100.0f, 1.0f, -inf, 0.71f, 2},
                        Case{"wavelength", 100.0f, 1.0f, 10.0f, inf, 1}}) {
    SCOPED_TRACE(c.what);
    resetSuiteState();
    resetVelnorState();
    std::filesystem::remove(dir_ / "TEST.EXP");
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
}

}  // namespace
