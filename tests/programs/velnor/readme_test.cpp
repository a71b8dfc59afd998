// The README's commands for importing the bundled example, run exactly as written: taken from
// README.md between its example markers, in a home folder of their own that holds a copy of the
// repository's layout (its tests and data folders and the built program where the README says).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "velnor_session.h"

namespace {

using namespace tarq::test;

// The lines between the markers, without the four blanks of a Markdown code block.
std::string readmeCommands() {
  std::istringstream in(slurp(fs::path(TARQ_SOURCE_DIR) / "README.md"));
  std::string line, commands;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line == "<!-- readme-example-end -->") return commands;
    if (inside) {
      EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
      commands += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    }
    if (line == "<!-- readme-example-begin -->") inside = true;
  }
  ADD_FAILURE() << "README.md has no complete example block";
  return {};
}

TEST(Readme, ExampleImportRunsAsWritten) {
  const std::string commands = readmeCommands();
  ASSERT_NE(commands.find("velnor example"), std::string::npos) << commands;

  char scratch[] = "/tmp/tarq-readme-XXXXXX";
  ASSERT_NE(::mkdtemp(scratch), nullptr);
  const fs::path home = fs::path(scratch) / "home";
  const fs::path tarq = home / "tarq";
  fs::create_directories(tarq / "build/velnor/programs/velnor");
  fs::create_directory_symlink(fs::path(TARQ_SOURCE_DIR) / "tests", tarq / "tests");
  fs::create_directory_symlink(fs::path(TARQ_SOURCE_DIR) / "data", tarq / "data");
  fs::create_symlink(TARQ_VELNOR, tarq / "build/velnor/programs/velnor/velnor");
  std::ofstream(fs::path(scratch) / "commands.sh") << commands;

  const std::string cmd = "cd " + quote(scratch) + " && env -u TARQ HOME=" + quote(home.string()) +
                          " bash -e commands.sh > out 2> err";
  const int raw = std::system(cmd.c_str());
  const std::string out = slurp(fs::path(scratch) / "out"), err = slurp(fs::path(scratch) / "err");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out << err;
  EXPECT_EQ(err, "STOP VELNOR run ended successfully statement executed\n");

  const fs::path folder = home / "cad4-example";
  EXPECT_NE(slurp(folder / "EXAMPLE.EXP").find("HST  1 NREF   400"), std::string::npos);
  EXPECT_EQ(fs::file_size(folder / "EXAMPLE.S01"), 400u * 36u * 4u);
  EXPECT_NE(slurp(folder / "EXAMPLE.LST").find(" CAD4 file = EXAMPLE.CAD"), std::string::npos);
  EXPECT_EQ(slurp(folder / "EXAMPLE.PS").rfind("%!PS", 0), 0u);
  EXPECT_EQ(slurp(folder / "EXAMPLE.pdf").rfind("%PDF", 0), 0u);
  fs::remove_all(scratch);
}

}  // namespace
