// The import driver's outermost guard: an exception that escapes the program body.
#include "programs/velnor/driver.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

[[noreturn]] void throwingBody() { throw std::runtime_error("table index out of range"); }
[[noreturn]] void throwingAnything() { throw 42; }

TEST(Driver, EscapedExceptionIsAnInternalError) {
  EXPECT_EXIT(tarq::runCatching(throwingBody), ::testing::ExitedWithCode(1),
              "STOP VELNOR terminated by an internal error statement executed");
  EXPECT_EXIT(tarq::runCatching(throwingAnything), ::testing::ExitedWithCode(1), "internal error");
}

}  // namespace
