// Files that are not what they claim and a listing that cannot be written: the real velnor,
// checked on its message, its exit status and every file of the directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>

#include "velnor_session.h"

namespace {

using namespace tarq::test;

const std::string kSuccess = "STOP VELNOR run ended successfully statement executed\n";

// Answers of a whole import of EXAMPLE.CAD into a new experiment: phase 1, the reader's questions,
// the standards (polynomial correction) and the psi scan.
const std::string kCreate = "y\nInputs test\n";
const std::string kInstrument = "CAD4MO.PRM\n";
const std::string kData = "EXAMPLE.CAD\nY\n";
const std::string kRest =
    "I\nOrthorhombic\nP 21 21 21\n5.4 7.2 9.8\nX\n/\nN\nN\n2\n0.01\nN\nN\nY\nY\nN\n/\nY\nY\nY\n";

class Inputs : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    copyExample({"EXAMPLE.CAD", "CAD4MO.PRM"});
  }
  // Every file of the directory but the listings, with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> all;
    for (const std::string& name : files())
      if (fs::path(name).extension() != ".LST") all[name] = slurp(dir_ / name);
    return all;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
};

std::string garbage(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

TEST_F(Inputs, DataFileWithoutReflectionsImportsNothing) {
  ASSERT_EQ(run(kCreate + kInstrument + kData + kRest, {"keep"}).status, 0);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Text whose lines the reader takes but that holds no measurement: orientation lines would be
  // stored if the file were read.
  const std::string noMeasurement =
      "21     1 NO MEASUREMENTS\n"
      "31    0.1851852 0.0000000 0.0000000  0.0000000 0.1388889 0.0000000\n"
      "32    0.0000000 0.0000000 0.1020408  0.7107300 0.0000000 0.0000000\n"
      " 1    12    1    2    3 I          0.0   2    10    100    10\n";  // a standard only
  const Case cases[] = {
      {"binary", garbage(5000)},
      {"no measurement", noMeasurement},
      {"one line of 3 MB", std::string(3 << 20, '1')},
      {"empty lines", std::string(100, '\n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As a new histogram's data file, and as the file of the replaced histogram 1.
    for (const bool replace : {false, true}) {
      write(replace ? "EXAMPLE.CAD" : "BAD.CAD", c.bytes);
      const auto before = snapshot();
      const std::string answers = replace ? "Y\nY\n" : "Y\nN\nBAD.CAD\nY\n";
      const Outcome r = run(answers, {"keep"});
      const std::string name = replace ? "EXAMPLE.CAD" : "BAD.CAD";
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(
          count(r.out, " No reflections were read from " + name + " - nothing was imported\n"), 1)
          << r.out;
      EXPECT_EQ(r.err, "STOP VELNOR terminated statement executed\n");
      EXPECT_EQ(snapshot(), before) << replace;
    }
    fs::copy_file(fs::path(TARQ_TEST_DATA) / "velnor" / "example" / "EXAMPLE.CAD",
                  dir_ / "EXAMPLE.CAD", fs::copy_options::overwrite_existing);
  }
}

TEST_F(Inputs, InstrumentFileWithoutRecordsIsAskedForAgain) {
  write("EMPTY.PRM", "");
  write("BINARY.PRM", "INST  ATTN1   0.71073  1.00000" + std::string(1, '\0') + garbage(300));
  write("BLANK.PRM", std::string(82, ' ') + "\n\n   \r\n");
  const Outcome quit = run(kCreate + "EMPTY.PRM\nBINARY.PRM\nBLANK.PRM\nQUIT\n", {"inst"});
  EXPECT_EQ(quit.status, 0);
  EXPECT_EQ(quit.err, "STOP Program stopped in OPNINST statement executed\n");
  for (const char* line :
       {" ERROR - The file EMPTY.PRM holds no instrument parameter record - try again\n",
        " ERROR - The file BINARY.PRM is not a text file - try again\n",
        " ERROR - The file BLANK.PRM holds no instrument parameter record - try again\n"})
    EXPECT_EQ(count(quit.out, line), 1) << line << quit.out;
  EXPECT_EQ(slurp(dir_ / "INST.EXP").size(), 3u * 82u);  // as created: nothing copied
  EXPECT_EQ(slurp(dir_ / "EMPTY.PRM"), "");

  // A file whose records hold a key twice is damaged: the run stops naming it (not the converted
  // copy it is read through), and nothing was written.
  write("DUP.PRM", "INST  1CHIR        -1.0\nINST  1CHIR         1.0\n");
  const Outcome dup = run("DUP.PRM\n", {"inst"});
  EXPECT_EQ(dup.status, 1);
  EXPECT_NE(
      dup.out.find(
          " *** ERROR *** The file DUP.PRM is damaged: the key \"INST  1CHIR \" occurs twice\n"),
      std::string::npos)
      << dup.out;
  EXPECT_EQ(slurp(dir_ / "INST.EXP").size(), 3u * 82u);

  // After the refusals a good file is taken, and only its records are copied.
  fs::remove(dir_ / "INST.EXP");
  const Outcome r =
      run(kCreate + "EMPTY.PRM\nBINARY.PRM\n" + kInstrument + kData + kRest, {"inst"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string exp = slurp(dir_ / "INST.EXP");
  EXPECT_NE(exp.find("INST 1  IFIL  CAD4MO.PRM "), std::string::npos);
  EXPECT_EQ(exp.find("EMPTY.PRM"), std::string::npos);
  EXPECT_EQ(exp.find("BINARY.PRM"), std::string::npos);
}

TEST_F(Inputs, ListingThatCannotBeWrittenEndsWithStatusOne) {
  struct Case {
    const char* name;
    const char* reason;
  };
  for (const Case& c :
       {Case{"full", "No space left on device"}, Case{"readonly", "Permission denied"}}) {
    SCOPED_TRACE(c.name);
    const std::string exp = std::string(c.name) == "full" ? "FULL" : "READONLY";
    std::string program = quote(TARQ_VELNOR);
    fs::path copy;
    if (exp == "FULL") {
      fs::create_symlink("/dev/full", dir_ / (exp + ".LST"));
    } else {
      write(exp + ".LST", "an older listing\n");
      ASSERT_EQ(::chmod((dir_ / (exp + ".LST")).c_str(), 0444), 0);
      // The file's mode must be what refuses the write (see velnorAsOrdinaryUser).
      if (::geteuid() == 0) {
        for (const std::string& name : files())
          ASSERT_EQ(::chmod((dir_ / name).c_str(), name == exp + ".LST" ? 0444 : 0666), 0);
      }
      program = velnorAsOrdinaryUser(dir_, copy);
    }
    std::ofstream(io_ / "answers", std::ios::binary) << kCreate + kInstrument + kData + kRest;
    const std::string cmd = "cd " + quote(dir_.string()) + " && " + program + " " + c.name + " < " +
                            quote((io_ / "answers").string()) + " > " +
                            quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string());
    const int raw = std::system(cmd.c_str());
    if (!copy.empty()) fs::remove_all(copy);
    const Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io_ / "out"), slurp(io_ / "err")};
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(count(r.out, " *** The listing " + exp + ".LST cannot be written (" + c.reason +
                               ") - the run goes on without it\n"),
              1)
        << r.out;
    // The run went on: the import is complete.
    EXPECT_EQ(r.err, kSuccess);
    EXPECT_EQ(slurp(dir_ / (exp + ".S01")).size(), 400u * 144u);
    if (exp == "READONLY") {
      EXPECT_EQ(slurp(dir_ / "READONLY.LST"), "an older listing\n");
    }
  }
}

}  // namespace
