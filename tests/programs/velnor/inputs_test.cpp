// Files that are not what they claim and a listing that cannot be written: the real velnor,
// checked on its message, its exit status and every file of the directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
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
  // velnor on the experiment exp with the answers, where the mode of the file readOnly of the
  // directory is what refuses a write: every other file is writable, and velnor runs as an
  // ordinary user when the tests run as root (velnorAsOrdinaryUser).
  Outcome runWithReadOnlyFile(const std::string& readOnly, const std::string& exp,
                              const std::string& answers) {
    for (const std::string& name : files())
      EXPECT_EQ(::chmod((dir_ / name).c_str(), name == readOnly ? 0444 : 0666), 0);
    fs::path copy;
    const std::string program = velnorAsOrdinaryUser(dir_, copy);
    std::ofstream(io_ / "answers", std::ios::binary) << answers;
    const std::string cmd = "cd " + quote(dir_.string()) + " && " + program + " " + exp + " < " +
                            quote((io_ / "answers").string()) + " > " +
                            quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string());
    const int raw = std::system(cmd.c_str());
    if (!copy.empty()) fs::remove_all(copy);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io_ / "out"), slurp(io_ / "err")};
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

TEST_F(Inputs, AttenuatorCoefficientsThatOverflowAreAskedForAgain) {
  // 1e38 makes every intensity infinite and is refused; 1e39 is no 32-bit real at all; 1e20 keeps
  // the intensities finite, but not the sums of their squares. The second coefficient is refused
  // while typed ahead behind the first, whose value stands.
  const std::string reader = "1e38\n1e39\n1e20\n2 1e38\n/\n";
  std::string rest = kRest;
  rest.replace(rest.find("X\n/\n") + 2, 2, reader);
  const Outcome r = run(kCreate + kInstrument + kData + rest, {"huge"}, "timeout -s KILL 60 ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, kSuccess);
  for (const char* refused : {
           " ERROR - ATNCOF(1) = 1.000E+38 makes the intensities too large - try again\n",
           " ERROR - ATNCOF(1) = 1.000E+20 makes the intensities too large - try again\n",
           " ERROR - ATNCOF(2) = 1.000E+38 makes the intensities too large - try again\n",
       })
    EXPECT_EQ(count(r.out, refused), 1) << refused << r.out;
  EXPECT_EQ(count(r.out, " Error in the string: \a\n 1e39 "), 1) << r.out;
  EXPECT_EQ(count(r.out, "Enter ATNCOF(1) >"), 4);
  EXPECT_EQ(count(r.out, "Enter ATNCOF(2) >"), 1);  // read from the line, then asked again
  EXPECT_EQ(count(r.out, "Enter ATNCOF(3) >"), 0);  // kept behind the "/"

  // No value that is not a finite number in any file: the reflection file's reals, and the texts
  // of the others.
  const std::string refl = slurp(dir_ / "HUGE.S01");
  ASSERT_EQ(refl.size(), 400u * 144u);
  for (std::size_t at = 0; at < refl.size(); at += 4) {
    float v = 0;
    std::memcpy(&v, refl.data() + at, 4);
    ASSERT_TRUE(std::isfinite(v)) << "byte " << at;
  }
  for (const std::string& name : files()) {
    if (name == "HUGE.S01") continue;
    const std::string text = slurp(dir_ / name);
    EXPECT_EQ(text.find("NaN"), std::string::npos) << name;
    EXPECT_EQ(text.find("Infinity"), std::string::npos) << name;
  }
}

// A psi value too large for a 32-bit real is not a finite number: the run stops before the
// reflection file is written.
TEST_F(Inputs, PsiValueThatIsNotFiniteStopsTheRun) {
  std::string data = slurp(dir_ / "EXAMPLE.CAD");
  const std::string line = " 1     4    0    0  -11  *        0.0";
  const std::size_t at = data.find(line);
  ASSERT_NE(at, std::string::npos);
  data.replace(at + line.size() - 7, 7, "1.0E+99");
  write("EXAMPLE.CAD", data);
  const Outcome r = run(kCreate + kInstrument + kData + kRest, {"psi"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "STOP VELNOR terminated statement executed\n");
  EXPECT_NE(r.out.find(" *** Reflection   0   0 -11 has a value that is not a finite number\n"
                       " *** Nothing is written to PSI.S01\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "PSI.S01"));
  EXPECT_EQ(liveRecords(slurp(dir_ / "PSI.EXP")).count("HST  1 NREF "), 0u);
}

TEST_F(Inputs, DataAndInstrumentFilesThatAreNoFilesAreAskedForAgain) {
  // A pipe that no one writes to and a device that never ends a line: each is refused at its
  // prompt, and the run goes on with the file given next. A time limit turns a hang into a
  // failure.
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.PRM").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.CAD").c_str(), 0600), 0);
  const Outcome r =
      run(kCreate + "PIPE.PRM\n/dev/zero\n" + kInstrument + "PIPE.CAD\n/dev/zero\n" + kData + kRest,
          {"pipes"}, "timeout -s KILL 60 ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, kSuccess);
  for (const char* refused :
       {" ERROR - PIPE.PRM is not a file - try again\n",
        " ERROR - /dev/zero is not a file - try again\n", " ***** PIPE.CAD is not a file *****\n",
        " ***** /dev/zero is not a file *****\n"})
    EXPECT_EQ(count(r.out, refused), 1) << refused << r.out;
  EXPECT_EQ(slurp(dir_ / "PIPES.S01").size(), 400u * 144u);
}

TEST_F(Inputs, TerminalWithoutLineEndsStopsTheRun) {
  // Answers from a device that never ends a line: the line bound stops each read, the second
  // failed read stops the run, and nothing is created.
  const std::string cmd = "cd " + quote(dir_.string()) + " && timeout -s KILL 60 " +
                          quote(TARQ_VELNOR) + " zero < /dev/zero > " +
                          quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string());
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string out = slurp(io_ / "out");
  EXPECT_EQ(count(out,
                  " *** A line of the terminal input is longer than 16777216 characters - "
                  "reading stops\n"),
            2)
      << out;
  EXPECT_NE(out.find(" *** Input/output error"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "ZERO.EXP"));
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
    const std::string answers = kCreate + kInstrument + kData + kRest;
    Outcome r;
    if (exp == "FULL") {
      fs::create_symlink("/dev/full", dir_ / (exp + ".LST"));
      r = run(answers, {c.name});
    } else {
      write(exp + ".LST", "an older listing\n");
      r = runWithReadOnlyFile(exp + ".LST", c.name, answers);
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(count(r.out, " *** The listing " + exp + ".LST cannot be written (" + c.reason +
                               ") - the run goes on without it\n"),
              1)
        << r.out;
    // The run went on: the import is complete, but the run does not say it ended successfully;
    // its last line says why it did not.
    EXPECT_EQ(r.err,
              " *** VELNOR ended with errors: the listing " + exp + ".LST was not written\n");
    EXPECT_EQ(slurp(dir_ / (exp + ".S01")).size(), 400u * 144u);
    if (exp == "READONLY") {
      EXPECT_EQ(slurp(dir_ / "READONLY.LST"), "an older listing\n");
    }
  }
}

// A listing that is no file on a disk (a link to the null device, a pipe that another program
// reads) has nothing to push to the disk there: the run ends successfully.
TEST_F(Inputs, ListingOnADeviceOrAPipeEndsSuccessfully) {
  for (const std::string exp : {"DEVICE", "PIPE"}) {
    SCOPED_TRACE(exp);
    const fs::path listing = dir_ / (exp + ".LST");
    std::string reader;
    if (exp == "DEVICE") {
      fs::create_symlink("/dev/null", listing);
    } else {
      ASSERT_EQ(::mkfifo(listing.c_str(), 0600), 0);
      reader =
          "{ cat " + quote(listing.string()) + " > " + quote((io_ / "piped").string()) + " & } && ";
    }
    std::ofstream(io_ / "answers", std::ios::binary) << kCreate + kInstrument + kData + kRest;
    const std::string cmd = "cd " + quote(dir_.string()) + " && " + reader + quote(TARQ_VELNOR) +
                            " " + exp + " < " + quote((io_ / "answers").string()) + " > " +
                            quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string()) +
                            "; status=$?; wait; exit $status";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << slurp(io_ / "out");
    EXPECT_EQ(slurp(io_ / "err"), kSuccess);
    EXPECT_EQ(slurp(dir_ / (exp + ".S01")).size(), 400u * 144u);
    if (exp == "PIPE") {
      EXPECT_NE(slurp(io_ / "piped").find(" CAD4 file = EXAMPLE.CAD"), std::string::npos);
    }
  }
}

// A folder or a file that the user may not write, where the PostScript hardcopy goes: the run
// stops at the hardcopy's open with the reason it cannot be written, and leaves what is there.
TEST_F(Inputs, HardcopyFileThatCannotBeWrittenGivesItsReason) {
  const std::string plotted =
      "I\nOrthorhombic\nP 21 21 21\n5.4 7.2 "
      "9.8\nX\n/\nN\nN\n2\n0.01\nN\nY\nZ\nB\nY\nY\nY\n/\nY\nY\nY\n";
  struct Case {
    const char* name;
    bool folder;  // a folder in the file's place; else a read-only file
    const char* reason;
  };
  for (const Case& c :
       {Case{"FOLDER", true, "Is a directory"}, Case{"READONLY", false, "Permission denied"}}) {
    SCOPED_TRACE(c.name);
    const std::string ps = std::string(c.name) + ".PS";
    const std::string answers = kCreate + kInstrument + kData + plotted;
    Outcome r;
    if (c.folder) {
      fs::create_directory(dir_ / ps);
      write(ps + "/kept", "a file in the folder\n");
      r = run(answers, {c.name});
    } else {
      write(ps, "an older hardcopy\n");
      r = runWithReadOnlyFile(ps, c.name, answers);
    }
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(r.out.ends_with(", file " + ps + " (" + c.reason + ")\n")) << r.out;
    EXPECT_EQ(r.err, "");
    if (c.folder)
      EXPECT_EQ(slurp(dir_ / ps / "kept"), "a file in the folder\n");
    else
      EXPECT_EQ(slurp(dir_ / ps), "an older hardcopy\n");
  }
}

// Input files on a read-only mount (a CD, a share mounted read-only): the instrument file, the
// data file and a replayed macro are only read, so they are imported. The mount is made in a
// private mount namespace, as root.
TEST_F(Inputs, InputFilesOnAReadOnlyMountAreImported) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only folder needs root";
  const fs::path ro = dir_ / "ro";
  fs::create_directory(ro);
  for (const char* name : {"EXAMPLE.CAD", "CAD4MO.PRM"}) fs::rename(dir_ / name, ro / name);
  std::ofstream(ro / "ANSWERS.MAC") << "ro/CAD4MO.PRM\nro/EXAMPLE.CAD\nY\n";
  std::ofstream(io_ / "answers", std::ios::binary) << kCreate + "@R\nro/ANSWERS.MAC\n" + kRest;
  // 77: no read-only mount could be made here.
  const std::string script =
      "mount --bind ro ro && mount -o remount,bind,ro ro || exit 77; touch ro/probe 2> /dev/null "
      "&& exit 78; exec " +
      quote(TARQ_VELNOR) + " readonly < " + quote((io_ / "answers").string()) + " > " +
      quote((io_ / "out").string()) + " 2> " + quote((io_ / "err").string());
  const int raw = std::system(
      ("cd " + quote(dir_.string()) + " && unshare -m sh -c " + quote(script) + " 2> /dev/null")
          .c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (status == 77) GTEST_SKIP() << "no read-only mount can be made here";
  ASSERT_NE(status, 78) << "the mount is not read-only";
  const std::string out = slurp(io_ / "out");
  EXPECT_EQ(status, 0) << out << slurp(io_ / "err");
  EXPECT_EQ(slurp(io_ / "err"), kSuccess);
  EXPECT_NE(out.find(" The commands will be read from ro/ANSWERS.MAC"), std::string::npos) << out;
  EXPECT_EQ(slurp(dir_ / "READONLY.S01").size(), 400u * 144u);
  EXPECT_NE(slurp(dir_ / "READONLY.EXP").find("ro/EXAMPLE.CAD"), std::string::npos);
}

}  // namespace
