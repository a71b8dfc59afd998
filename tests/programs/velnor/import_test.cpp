// Whole imports: the real velnor on the example CAD4 files with scripted answers, checked on the
// reflection file's words, the experiment records, the terminal, the stop text and the exit status.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "velnor_session.h"

namespace {

using namespace tarq::test;

const std::string kSuccess = "STOP VELNOR run ended successfully statement executed\n";

// The answers of one run, part by part in the order velnor asks.
struct Script {
  std::string create = "y\nImport test\n";
  std::string instrument = "CAD4MO.PRM\n";
  std::string data = "EXAMPLE.CAD\nY\n";
  std::string phases = "I\nOrthorhombic\nP 21 21 21\n5.4 7.2 9.8\nX\n";
  std::string reader = "/\nN\n";  // attenuator coefficients kept, second orientation not saved
  // No listing; polynomials of 2 terms, no search; no plot; all standards; polynomial correction.
  std::string standards = "N\n2\n0.01\nN\nN\nY\nY\n";
  std::string psi = "N\n/\nY\nY\nY\n";  // no plot; the last scan copied whole
  std::string text() const {
    return create + instrument + data + phases + reader + standards + psi;
  }
};

// What velnor should write for one ordinary reflection of a data file.
struct Reflection {
  int h, k, l;
  float i, sigma, psi, time;
};

int field(const std::string& line, int from, int to) {
  return std::stoi(line.substr(from - 1, to - from + 1));
}

// The ordinary reflections of a CAD4 file in file order with their exposure times (run offsets
// included), psi-scan runs (more than 10 consecutive measurements of one hkl) left out.
std::vector<Reflection> expectedReflections(const fs::path& file) {
  std::istringstream in(slurp(file));
  std::vector<Reflection> all;
  std::vector<std::array<int, 3>> hkl;
  std::string line;
  int lastSeq = 0, seqOfLast = -1;
  float offset = 0, tlast = 0;
  bool lastOrdinary = false;
  while (std::getline(in, line)) {
    line.resize(66, ' ');
    const std::string type = line.substr(0, 2);
    if (type == " 1") {
      lastSeq = field(line, 3, 8);
      lastOrdinary = line[24] != 'I' && (line[25] == '*' || line[25] == 'D') && line[27] != 'T';
      if (!lastOrdinary) continue;
      const int s = field(line, 38, 41), b = field(line, 42, 47) + field(line, 55, 60),
                p = field(line, 48, 54);
      all.push_back({field(line, 9, 13), field(line, 14, 18), field(line, 19, 23),
                     static_cast<float>(p - 2 * b) / static_cast<float>(s),
                     std::sqrt(static_cast<float>(p + 4 * b)) / static_cast<float>(s),
                     std::stof(line.substr(30, 7)), 0});
      seqOfLast = lastSeq;
    } else if (type == " 2") {
      tlast = std::stof(line.substr(50, 7));
      if (lastOrdinary && field(line, 3, 8) == seqOfLast) all.back().time = tlast + offset;
    } else if (type == "21") {
      if (field(line, 3, 8) < lastSeq) offset += tlast;
    }
  }
  std::vector<Reflection> kept;
  for (std::size_t n = 0; n < all.size();) {
    std::size_t end = n + 1;
    while (end < all.size() && all[end].h == all[n].h && all[end].k == all[n].k &&
           all[end].l == all[n].l)
      ++end;
    const std::size_t run = end - n;
    if (!(run > 10 || (run >= 10 && end == all.size())))
      kept.insert(kept.end(), all.begin() + static_cast<long>(n),
                  all.begin() + static_cast<long>(end));
    n = end;
  }
  return kept;
}

// The words of a reflection file, 36 to a record.
std::vector<std::array<std::uint32_t, 36>> reflectionRecords(const fs::path& file) {
  const std::string bytes = slurp(file);
  EXPECT_EQ(bytes.size() % 144, 0u);
  std::vector<std::array<std::uint32_t, 36>> out(bytes.size() / 144);
  for (std::size_t r = 0; r < out.size(); ++r)
    for (int w = 0; w < 36; ++w) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + r * 144 + 4 * w);
      out[r][w] = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
  return out;
}

std::string upcase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

float real(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The live records of an experiment file, trailing blanks removed.
std::map<std::string, std::string> experiment(const fs::path& file) {
  return liveRecords(slurp(file));
}

class Import : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    copyExample({"EXAMPLE.CAD", "NOSTD.CAD", "ALLPSI.CAD", "CAD4MO.PRM"});
  }
  // The experiment GONE with histogram 1 imported from EXAMPLE.CAD; the answers of a run that
  // replaces it by a data file whose every reflection lies in a psi scan (its data file name is
  // taken again without a question).
  std::string psiOnlyReplacement() {
    EXPECT_EQ(run(Script{}.text(), {"gone"}).status, 0);
    EXPECT_EQ(slurp(dir_ / "GONE.S01").size(), 400u * 144u);
    fs::copy_file(dir_ / "ALLPSI.CAD", dir_ / "EXAMPLE.CAD", fs::copy_options::overwrite_existing);
    Script s;
    s.create = "";
    s.instrument = "Y\nY\n";
    s.data = "";
    s.phases = "X\n";
    s.reader = "/\nN\n";
    s.standards = "";
    return s.text();
  }
  // Checks every record of the reflection file against the data file: h, k, l, the record kind,
  // psi, wavelength, time and the intensity and sigma scaled by one factor per record, which is
  // given back (1 when the data are not corrected).
  std::vector<float> checkReflections(const std::string& data, const std::string& refl) {
    const std::vector<Reflection> want = expectedReflections(dir_ / data);
    const auto got = reflectionRecords(dir_ / refl);
    std::vector<float> factors;
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < std::min(got.size(), want.size()); ++n) {
      const auto& w = got[n];
      const Reflection& e = want[n];
      SCOPED_TRACE("record " + std::to_string(n + 1));
      EXPECT_EQ(real(w[0]), static_cast<float>(e.h));
      EXPECT_EQ(real(w[1]), static_cast<float>(e.k));
      EXPECT_EQ(real(w[2]), static_cast<float>(e.l));
      EXPECT_EQ(w[3], 0u);
      EXPECT_EQ(w[4], 11211u);
      EXPECT_EQ(real(w[5]), e.psi);
      EXPECT_EQ(w[6], 0u);
      EXPECT_FLOAT_EQ(real(w[7]), 0.71073f);
      EXPECT_FLOAT_EQ(real(w[22]), e.time);
      for (int z : {8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21,
                    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35})
        EXPECT_EQ(w[z], 0u) << "word " << z + 1;
      const float f = real(w[23]) / e.sigma;
      EXPECT_NEAR(real(w[20]), f * e.i, 1e-5f * std::fabs(f * e.i) + 1e-4f);
      factors.push_back(f);
    }
    return factors;
  }
};

TEST_F(Import, NewExperimentWithStandardsAndAPsiScan) {
  Script s;
  s.standards = "N\n2\n0.01\nN\nY\nZ\nB\nY\nY\n";  // plotted without a screen, PostScript hardcopy
  s.psi = "Y\n/\nY\nY\nY\n";
  const Outcome r = run(s.text(), {"imp"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, kSuccess);
  EXPECT_NE(
      r.out.find(
          " There were   436 reflections read\n There were     3 standard reflections used\n"),
      std::string::npos);
  const std::vector<float> f = checkReflections("EXAMPLE.CAD", "IMP.S01");
  ASSERT_EQ(f.size(), 400u);  // 436 read, the 36 of the psi scan left out
  // The decay correction grows with exposure time and stays near 1.
  EXPECT_NEAR(f.front(), 1.0f, 0.03f);
  EXPECT_GT(f.back(), f.front() + 0.05f);
  EXPECT_LT(f.back(), 1.2f);

  const auto e = experiment(dir_ / "IMP.EXP");
  const std::string history = e.at("    HSTRY  1");
  EXPECT_EQ(slurp(dir_ / "IMP.EXP").find("    HSTRY  1" + history + std::string(68 - 36, ' ')) % 82,
            0u);
  EXPECT_EQ(history.size(), 36u);
  EXPECT_EQ(history.substr(0, 16), " VELNOR  Linux  ");
  const std::map<std::string, std::string> want = {
      {" EXPR  NHST ", "    1"},
      {" EXPR  HTYP1", "  SXCI"},
      {" EXPR NMXTLS", "    1    0    0    0    0    0    0    0    0"},
      {"HAP1 1XTLELM", "   1 0 0 0 0 0 0 0 0"},
      {"HAP1 1ELMFR1", "        1.00000    N    0"},
      {"HST  1HSCALE", "        1.00000    Y    0"},
      {"HST  1  INST", "    1"},
      {"HST  1 NREF ", "  400"},
      {"HST  1REFLEN", "   36"},
      {"HST  1  HFIL", "  EXAMPLE.CAD"},
      {"HST  1  HNAM", "  SYNTHETIC ORTHORHOMBIC CRYSTAL, RUN A"},
      {"HST  1LAMBDA", "  0.710730  0.000000  0.000000"},
      {"HST  1 NPSIS", "    1"},
      {"HST  1 NPSI1", "   36    1    1    1"},
      {"CRS1  ANGLES", "  90.00000  90.00000  90.00000"},
      {"INST 1  IFIL", "  CAD4MO.PRM"},
  };
  for (const auto& [k, t] : want) EXPECT_EQ(e.contains(k) ? e.at(k) : "<missing>", t) << k;
  for (const char* k :
       {"CRS1  ABC   ", "HST  1O-PHI ", "HST  1O-CHI ", "HST  1O-OMG ", "CRS1  CELVOL"})
    EXPECT_EQ(e.count(k), 1u) << k;
  EXPECT_EQ(e.at("CRS1  ABC   ").substr(0, 10), "   5.40000");
  EXPECT_NE(slurp(dir_ / "IMP.LST").find(" CAD4 file = EXAMPLE.CAD"), std::string::npos);
  EXPECT_NE(r.out.find(" <sigma(I)>/<I> = "), std::string::npos);
  const std::string ps = slurp(dir_ / "IMP.PS");  // the standards' two plots and the psi scan's
  EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
  EXPECT_EQ(count(ps, "showpage"), 3);
}

TEST_F(Import, WithoutStandardsEveryFactorIsOne) {
  Script s;
  s.data = "NOSTD.CAD\nY\n";
  s.standards = "";
  const Outcome r = run("nostd\n" + s.text(), {});  // name typed: the listing goes to the terminal
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "NOSTD.LST"));
  EXPECT_NE(r.out.find(" CAD4 file = NOSTD.CAD"), std::string::npos);
  EXPECT_NE(r.out.find(" There were     0 standard reflections used\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Plot the standards?"), std::string::npos);
  const std::vector<float> f = checkReflections("NOSTD.CAD", "NOSTD.S01");
  ASSERT_EQ(f.size(), 400u);
  for (const float v : f) ASSERT_EQ(v, 1.0f);
}

TEST_F(Import, EveryReflectionInAPsiScanWritesNoFile) {
  Script s;
  s.data = "ALLPSI.CAD\nY\n";
  s.reader = "/\n";
  s.standards = "";
  const Outcome r = run(s.text(), {"allpsi"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" There were    36 reflections read\n"), std::string::npos);
  EXPECT_NE(r.out.find(" <sigma(I)>/<I> =  0.000\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "ALLPSI.S01"));
  EXPECT_EQ(experiment(dir_ / "ALLPSI.EXP").at("HST  1 NREF "), "    0");
}

TEST_F(Import, HistogramReplacedByPsiScansOnlyLosesItsReflectionFile) {
  const Outcome r = run(psiOnlyReplacement(), {"gone"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "GONE.S01"));
  const auto e = experiment(dir_ / "GONE.EXP");
  EXPECT_EQ(e.at("HST  1 NREF "), "    0");
  EXPECT_EQ(e.count("HST  1REFLEN"), 0u);
}

// The removal of the replaced histogram's reflection file is put on the disk (its folder is
// flushed) before the run ends successfully: a power cut never brings the old file back beside a
// count of 0.
TEST_F(Import, ARemovedReflectionFileIsOnTheDiskBeforeTheRunEnds) {
  const std::string answers = psiOnlyReplacement();
  const fs::path trace = io_ / "trace";
  const Outcome r =
      run(answers, {"gone"},
          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f "
          "-qq -y -o " +
              quote(trace.string()) + " -e trace=unlink,unlinkat,fsync,fdatasync,exit_group ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string folder = "<" + fs::canonical(dir_).string() + ">";
  int removed = -1, flushed = -1, n = 0;
  std::istringstream in(slurp(trace));
  for (std::string line; std::getline(in, line); ++n) {
    if (line.find("unlink") != std::string::npos && line.find("GONE.S01\"") != std::string::npos &&
        line.ends_with("= 0"))
      removed = n;
    else if (removed >= 0 && flushed < 0 && line.find("sync(") != std::string::npos &&
             line.find(folder + ")") != std::string::npos && line.ends_with("= 0"))
      flushed = n;
  }
  ASSERT_GE(removed, 0) << slurp(trace);
  EXPECT_GT(flushed, removed) << "the folder not flushed after the removal:\n" << slurp(trace);
}

// A reflection file that cannot be removed (a folder that is not empty stands in its place) stops
// the replacement with a message naming it and status 1.
TEST_F(Import, AReflectionFileThatCannotBeRemovedStopsTheReplacement) {
  const std::string answers = psiOnlyReplacement();
  fs::remove(dir_ / "GONE.S01");
  fs::create_directory(dir_ / "GONE.S01");
  std::ofstream(dir_ / "GONE.S01" / "inside") << "x\n";
  const Outcome r = run(answers, {"gone"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(" *** The reflection file GONE.S01 cannot be deleted ("), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("ended successfully"), std::string::npos) << r.err;
}

TEST_F(Import, PlotsWithoutAScreenNeverLoadThePlotLibrary) {
  // Screen option Z with PostScript hardcopies: the dynamic loader's own report of the libraries it
  // loads names the C library and not giza's.
  Script s;
  s.standards = "N\n2\n0.01\nN\nY\nZ\nB\nY\nY\n";
  const Outcome r = run(s.text(), {"noscr"}, "LD_DEBUG=files ");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("libc.so"), std::string::npos);
  EXPECT_EQ(r.err.find("cpgplot"), std::string::npos);
  EXPECT_EQ(r.err.find("giza"), std::string::npos);
  EXPECT_EQ(count(slurp(dir_ / "NOSCR.PS"), "showpage"), 2);
}

TEST_F(Import, ScanCopiedWithDIsAlsoInTheReflectionFile) {
  // "D" keeps the 36 members of the psi scan in the reflection file, in data file order after the
  // 200 ordinary reflections of run A; the set is saved as with "Y".
  Script s;
  s.psi = "N\n/\nY\nD\nY\n";
  const Outcome r = run(s.text(), {"debug"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto e = experiment(dir_ / "DEBUG.EXP");
  EXPECT_EQ(e.at("HST  1 NREF "), "  436");
  EXPECT_EQ(e.at("HST  1 NPSI1"), "   36    1    1    1");
  const auto got = reflectionRecords(dir_ / "DEBUG.S01");
  ASSERT_EQ(got.size(), 436u);
  for (std::size_t n = 200; n < 236; ++n) {
    EXPECT_EQ(real(got[n][0]) * 100 + real(got[n][1]) * 10 + real(got[n][2]), 111.0f) << n;
    EXPECT_EQ(real(got[n][5]), 10.0f * static_cast<float>(n - 200)) << n;  // psi
  }
}

// A data file with one standard that falls steeply in its last measurement, and four reflections
// (one with a negative net intensity, two measured after the last standard).
class SteepDecay : public VelnorSession {
 protected:
  void SetUp() override {
    VelnorSession::SetUp();
    copyExample({"CAD4MO.PRM"});
    fs::copy_file(fs::path(TARQ_TEST_DATA) / "velnor" / "steep_decay.cad", dir_ / "STEEP.CAD");
  }
  Outcome import(const std::string& standards) {
    return run("y\nSteep decay\nCAD4MO.PRM\nSTEEP.CAD\nY\nI\nOrtho\nP 21 21 21\n10 8 12.5\nX\n/\n" +
                   standards,
               {"steep"});
  }
};

TEST_F(SteepDecay, ListingSaysWhichCorrectionWasApplied) {
  // The standard's normalised values are 7/3, 7/3 and 7/15 at t = 10, 100 and 200 (weighted mean
  // 3000/7). Extrapolated to t = 300 and 400 the interpolation is negative: those two reflections
  // get the factor of the last slot, 15/7.
  struct Case {
    const char* name;
    std::string answers;  // no data listing, no plot, the standards used, the mode
    const char* line;
    int substitutes;
    std::vector<float> factors;
  };
  const std::vector<Case> cases = {
      {"interpolation",
       "N\nN\nY\nN\n",
       " Data will be corrected by linear interpolation between standards",
       2,
       {3.0f / 7, 5.0f / 7, 15.0f / 7, 15.0f / 7}},
      // Three measurements are too few for a fit: the averaged polynomial is the constant 1.
      {"polynomial",
       "N\nN\nY\nY\n",
       " Data will be corrected with the polynomial fit",
       0,
       {1, 1, 1, 1}},
      {"none",
       "N\nN\nN\n0\n",
       " Data will not be corrected: no standards are used",
       0,
       {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "STEEP.EXP");
    fs::remove(dir_ / "STEEP.LST");
    fs::remove(dir_ / "STEEP.S01");
    const Outcome r = import(c.answers);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string lst = slurp(dir_ / "STEEP.LST");
    const std::string substituted =
        " The correction curve was not positive for     2 reflections:\n"
        " they were corrected with the nearest measured average of the standards\n";
    for (const std::string& text : {r.out, lst}) {
      EXPECT_EQ(count(text, std::string(c.line) + "\n"), 1) << text;
      EXPECT_EQ(count(text, " Data will"), 1) << text;
      EXPECT_EQ(count(text, substituted), c.substitutes > 0 ? 1 : 0) << text;
      EXPECT_EQ(count(text, "not positive"), c.substitutes > 0 ? 1 : 0) << text;
    }
    const auto got = reflectionRecords(dir_ / "STEEP.S01");
    ASSERT_EQ(got.size(), 4u);
    const float intensity[] = {60, -140, 420, 260};
    for (std::size_t n = 0; n < 4; ++n)
      EXPECT_NEAR(real(got[n][20]), c.factors[n] * intensity[n], 2e-3) << n;
  }
}

TEST_F(SteepDecay, SigmaRatioCountsNegativeIntensitiesByTheirSize) {
  // Uncorrected: sigmas sqrt(180), sqrt(460), sqrt(660), sqrt(380) over |60| + |-140| + |420| +
  // |260| = 880 give 0.0910 (the signed sum 600 would give 0.133).
  const Outcome r = import("N\nN\nN\n0\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" <sigma(I)>/<I> =  0.091\n"), std::string::npos) << r.out;
  EXPECT_NE(slurp(dir_ / "STEEP.LST").find(" <sigma(I)>/<I> =  0.091\n"), std::string::npos);
}

TEST_F(Import, FailedReflectionWriteStopsBeforeTheCount) {
  // Files may not grow beyond 40,960 bytes: the experiment and the listing fit, the 57,600 bytes
  // of reflections do not.
  Script s;
  s.standards = "N\n2\n0.01\nN\nN\nY\nY\n";
  const Outcome r = run(s.text(), {"full"}, "trap '' XFSZ; ulimit -f 80; ");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(" *** Input/output error"), std::string::npos) << r.out;
  const auto e = experiment(dir_ / "FULL.EXP");
  EXPECT_EQ(e.count("HST  1 NREF "), 0u);
  EXPECT_EQ(e.count("HST  1REFLEN"), 1u);
}

TEST_F(Import, ReusedHistogramIsRewritten) {
  ASSERT_EQ(run(Script{}.text(), {"reuse"}).status, 0);
  // Records of an older reflection file layout, and its M file, which the replacement removes.
  {
    std::string bytes = slurp(dir_ / "REUSE.EXP");
    const std::size_t at = bytes.find(rec("HST  1REFLEN", "   36"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 82, rec("HST  1REFLEN", "   22"));
    std::ofstream(dir_ / "REUSE.EXP", std::ios::binary)
        << bytes << rec("HST  1 NREFM", "  120") << rec("HST  1 NREFS", "  400");
  }
  std::ofstream(dir_ / "REUSE.M01") << "old";
  const auto before = experiment(dir_ / "REUSE.EXP");
  Script s;
  s.create = "";
  s.instrument = "Y\nY\n";  // the last instrument; replace histogram 1
  s.data = "";              // its data file is opened again without a question
  s.phases = "X\n";
  const Outcome r = run(s.text(), {"reuse"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" Histogram   1 is single crystal constant wave length\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Is this the correct file"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "REUSE.M01"));
  checkReflections("EXAMPLE.CAD", "REUSE.S01");
  const auto e = experiment(dir_ / "REUSE.EXP");
  EXPECT_EQ(e.count("HST  1 NREFM") + e.count("HST  1 NREFS"), 0u);
  EXPECT_EQ(e.at("HST  1REFLEN"), "   36");
  EXPECT_EQ(e.at("HST  1 NREF "), "  400");
  EXPECT_EQ(e.at(" EXPR  NHST "), "    1");
  EXPECT_EQ(e.count("    HSTRY  2"), 1u);
  for (const char* k : {"HST  1HSCALE", "HAP1 1XTLELM", "HAP1 1ELMFR1", " EXPR NMXTLS"})
    EXPECT_EQ(e.at(k), before.at(k)) << k;
}

TEST_F(Import, DeclinedHistogramsGiveANewOne) {
  std::ofstream(dir_ / "THREE.EXP", std::ios::binary)
      << rec("     VERSION", "    6") << rec("      DESCR ", "  Two histograms declined")
      << rec(" EXPR  NHST ", "    2") << rec(" EXPR  HTYP1", "  SXCI SXCI")
      << rec(" EXPR NMXTLS", "    1    1    0    0    0    0    0    0    0")
      << rec("ZZZZZZZZZZZZ", "  Last record in the file");
  Script s;
  s.create = "";
  s.instrument = "CAD4MO.PRM\nN\nN\n";
  s.data = "NOSTD.CAD\nY\n";
  s.standards = "";
  const Outcome r = run(s.text(), {"three"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto e = experiment(dir_ / "THREE.EXP");
  EXPECT_EQ(e.at(" EXPR  NHST "), "    3");
  EXPECT_EQ(e.at(" EXPR  HTYP1"), "  SXCI SXCI SXCI");
  EXPECT_EQ(e.at(" EXPR NMXTLS"), "    1    1    1    0    0    0    0    0    0");
  EXPECT_EQ(e.at("HST  3 NREF "), "  400");
  EXPECT_EQ(e.count("HAP1 3XTLELM"), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "THREE.S01"));
  checkReflections("NOSTD.CAD", "THREE.S03");
}

// The ninth histogram takes the last slot of the flags.
TEST_F(Import, NinthHistogramGetsItsFlag) {
  std::ofstream(dir_ / "NINE.EXP", std::ios::binary)
      << rec("     VERSION", "    6") << rec("      DESCR ", "  Eight histograms declined")
      << rec(" EXPR  NHST ", "    8")
      << rec(" EXPR  HTYP1", "  SXCI SXCI SXCI SXCI SXCI SXCI SXCI SXCI")
      << rec(" EXPR NMXTLS", "    1    1    1    1    1    1    1    1    0")
      << rec("ZZZZZZZZZZZZ", "  Last record in the file");
  Script s;
  s.create = "";
  s.instrument = "CAD4MO.PRM\n";
  for (int h = 1; h <= 8; ++h) s.instrument += "N\n";
  s.data = "NOSTD.CAD\nY\n";
  s.standards = "";
  const Outcome r = run(s.text(), {"nine"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto e = experiment(dir_ / "NINE.EXP");
  EXPECT_EQ(e.at(" EXPR  NHST "), "    9");
  EXPECT_EQ(e.at(" EXPR NMXTLS"), "    1    1    1    1    1    1    1    1    1");
  EXPECT_EQ(e.at("HST  9 NREF "), "  400");
  checkReflections("NOSTD.CAD", "NINE.S09");
}

TEST_F(Import, NoHundredthHistogram) {
  std::string bytes =
      rec("     VERSION", "    6") + rec("      DESCR ", "  Full") + rec(" EXPR  NHST ", "   99");
  for (int r = 1; r <= 9; ++r) {
    std::string types;
    for (int t = 0; t < 12; ++t) types += " PXCI";
    bytes += rec(" EXPR  HTYP" + std::to_string(r), " " + types);
  }
  std::ofstream(dir_ / "FULL.EXP", std::ios::binary)
      << bytes << rec("ZZZZZZZZZZZZ", "  Last record in the file");
  Script s;
  const Outcome r = run(s.instrument, {"full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(
                " *** The experiment holds 99 histograms: no further histogram can be added ***\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "STOP VELNOR terminated statement executed\n");
  EXPECT_EQ(experiment(dir_ / "FULL.EXP").at(" EXPR  NHST "), "   99");
}

TEST_F(Import, Version5ExperimentIsUpgradedOnTheWay) {
  const std::string v5 = rec("     VERSION", "    5") + rec("      DESCR ", "  An old experiment") +
                         rec("ZZZZZZZZZZZZ", "  Last record in the file");
  std::ofstream(dir_ / "OLD.EXP", std::ios::binary) << v5;
  Script s;
  s.create = "";
  s.data = "NOSTD.CAD\nY\n";
  s.standards = "";
  const Outcome r = run(s.text(), {"old"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The EXP file was converted to version 6\n"), std::string::npos);
  EXPECT_EQ(slurp(dir_ / "OLD.O01"), v5);
  EXPECT_EQ(experiment(dir_ / "OLD.EXP").at("     VERSION"), "    6");
  checkReflections("NOSTD.CAD", "OLD.S01");
}

TEST_F(Import, PhaseOneKeepsItsOwnLatticeWhenAnotherPhaseWasEditedLast) {
  Script s;
  // Phase 2 hexagonal, edited last, so that its group is the one the phase menu leaves loaded.
  s.phases = "I\nOrtho\nP 21 21 21\n5.4 7.2 9.8\nI\nHexa\nP 63/m m c\n6.3 4.1\nE 2\n/\n/\n/\nX\n";
  const Outcome r = run(s.text(), {"two"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The example's matrix gives the orthorhombic cell itself: nothing is forced.
  EXPECT_EQ(r.out.find("*** WARNING ***"), std::string::npos) << r.out;
  const auto e = experiment(dir_ / "TWO.EXP");
  const std::string abc = e.at("CRS1  ABC   ");
  ASSERT_EQ(abc.size(), 40u) << abc;
  const std::array<double, 3> want = {5.4, 7.2, 9.8};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(abc.substr(10 * i, 10)), want[i], 2e-4) << abc;
  EXPECT_EQ(abc.substr(30), "    N    0");
  EXPECT_EQ(e.at("CRS1  ANGLES"), "  90.00000  90.00000  90.00000");
  EXPECT_NEAR(std::stod(e.at("CRS1  CELVOL")), 5.4 * 7.2 * 9.8, 0.05);
  EXPECT_EQ(e.at("CRS1  SG SYM"), "  P 21 21 21");
  // Phase 2 keeps what its editor stored.
  EXPECT_EQ(e.at("CRS2  SG SYM"), "  P 63/m m c");
  EXPECT_EQ(e.at("CRS2  ABC   "), "  6.300000  6.300000  4.100000    N    0");
  EXPECT_EQ(e.at("CRS2  ANGLES"), "   90.0000   90.0000  120.0000");
  checkReflections("EXAMPLE.CAD", "TWO.S01");
}

TEST_F(Import, PhaseOneDeletedStopsBeforeTheDataAreStored) {
  Script s;
  s.phases = "I\nOrtho\nP 21 21 21\n5.4 7.2 9.8\nI\nHexa\nP 63/m m c\n6.3 4.1\nD 1\nX\n";
  const Outcome r = run(s.text(), {"gone"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" *** The data are imported into phase 1, which has no space group ***\n"
                       " ISAM record with KEY = \"CRS1  SG SYM\" has problems.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Attenuator coefs."), std::string::npos);
  const auto e = experiment(dir_ / "GONE.EXP");
  for (const auto& [key, text] : e) EXPECT_NE(key.substr(0, 4), "CRS1") << key;
  for (const char* k : {"HST  1LAMBDA", "HST  1O-PHI ", "HST  1  HFIL", "HST  1 NREF "})
    EXPECT_EQ(e.count(k), 0u) << k;
  EXPECT_EQ(e.at("CRS2  SG SYM"), "  P 63/m m c");
  EXPECT_FALSE(fs::exists(dir_ / "GONE.S01"));
}

// A stored symbol that names no group (files written before such symbols were refused hold them)
// is no group for phase 1: the import says so and stops, as without a symbol.
TEST_F(Import, PhaseOneWhoseSymbolNamesNoGroupStopsBeforeTheDataAreStored) {
  std::ofstream(dir_ / "FIVE.EXP", std::ios::binary)
      << rec("     VERSION", "    6") << rec("      DESCR ", "  A five-fold axis")
      << rec(" EXPR NPHAS ", "    1    0    0    0    0    0    0    0    0")
      << rec("CRS1    PNAM", "  Old phase") << rec("CRS1  SG SYM", "  P 5")
      << rec("CRS1  ABC   ", "  5.400000  5.400000  9.800000    N    0")
      << rec("CRS1  ANGLES", "   90.0000   90.0000   90.0000")
      << rec("ZZZZZZZZZZZZ", "  Last record in the file");
  Script s;
  s.create = "";
  s.phases = "X\n";
  const Outcome r = run(s.text(), {"five"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" ****** Error processing symbol P 5                 \n"
                       " Illegal character in the space group symbol     \n"
                       " *** The data are imported into phase 1, whose space group symbol names no "
                       "group ***\n"
                       " ISAM record with KEY = \"CRS1  SG SYM\" has problems.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Attenuator coefs."), std::string::npos);
  const auto e = experiment(dir_ / "FIVE.EXP");
  EXPECT_EQ(e.at("CRS1  SG SYM"), "  P 5");
  EXPECT_EQ(e.at("CRS1  ABC   "), "  5.400000  5.400000  9.800000    N    0");
  for (const char* k : {"HST  1LAMBDA", "HST  1O-PHI ", "HST  1  HFIL", "HST  1 NREF "})
    EXPECT_EQ(e.count(k), 0u) << k;
  EXPECT_FALSE(fs::exists(dir_ / "FIVE.S01"));
}

TEST_F(Import, DataFileNamesLongerThanTheFieldAreRefused) {
  const Script s;
  const std::string name66(66, 'a'), name67(67, 'a');
  const Outcome r = run(s.create + s.instrument + name67 + "\n" + name66 + "\nQUIT\n", {"long"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "STOP Program stopped in OPNCAD4 statement executed\n");
  const std::string prompt = " Enter single crystal data file name (<?>,$,QUIT)\n   >";
  EXPECT_NE(
      r.out.find(prompt + " ERROR - The file name is longer than 66 characters - try again\n" +
                 prompt + " ***** File " + name66 + " does not exist *****\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "does not exist"), 1);
}

TEST_F(Import, StopAnswers) {
  struct Case {
    const char* name;
    std::string answers;
    const char* stopText;
  };
  const Script s;
  for (const Case& c :
       {Case{"quit", s.create + s.instrument + "QUIT\n", "Program stopped in OPNCAD4"},
        Case{"abort", s.create + s.instrument + "EXAMPLE.CAD\nQ\n", "VELNOR aborted"},
        Case{"exit", s.create + s.instrument + s.data + s.phases + s.reader + "N\n2\n0.01\nN\nX\n",
             "VELNOR terminated"}}) {
    const Outcome r = run(c.answers, {c.name});
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    EXPECT_EQ(r.err, std::string("STOP ") + c.stopText + " statement executed\n") << c.name;
    // Nothing is written before the data file is accepted; what was written before a later stop
    // stays: the history and the histogram set-up.
    const auto e = experiment(dir_ / (upcase(c.name) + ".EXP"));
    const std::size_t written = std::string(c.name) == "exit" ? 1u : 0u;
    EXPECT_EQ(e.count("    HSTRY  1"), written) << c.name;
    EXPECT_EQ(e.count("HST  1HSCALE"), written) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / (upcase(c.name) + ".S01"))) << c.name;
  }
}

}  // namespace
