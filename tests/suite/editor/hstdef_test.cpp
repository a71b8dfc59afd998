// Default histogram records: what is created, what is kept byte for byte, what is refreshed.
#include "suite/editor/hstdef.h"

#include <gtest/gtest.h>

#include "editor_session.h"
#include "suite/store/expfile.h"

using namespace tarq;
using tarq::test::Records;

namespace {

// Each test builds a small experiment, runs HSTDEF on it and compares the records, or the raw
// bytes of the file, with a snapshot taken before the call. Comparing whole maps catches a record
// too many as well as one missing or altered.
class HistogramDefaults : public tarq::test::EditorSession {
 protected:
  // An experiment with the phase table and histogram types given and the records given.
  int setUpExperiment(const std::string& phases, std::initializer_list<const char*> types,
                      const Records& more) {
    // The phase table goes in first, then the records of the test. The histogram types are added
    // last, through PUTHTP, because they need the open unit.
    Records recs = {{" EXPR NPHAS ", phases}};
    recs.insert(recs.end(), more.begin(), more.end());
    const int unit = experiment(recs);
    HistTypes htyp;
    int n = 0;
    for (const char* t : types) htyp[static_cast<std::size_t>(n++)] = t;
    PUTHTP(unit, n, htyp);
    return unit;
  }
  std::map<std::string, std::string> before_;
};

// Nine slots of five columns, one for each possible phase. A 0 marks a free slot, so this table
// has phase 1 alone.
const std::string kOnePhase = "    1    0    0    0    0    0    0    0    0";
// A coefficient record holds up to four values. The six announced by the header "    2    6"
// therefore need this record and kLine2, while the three of the TOF header fit in kTofLine.
const std::string kLine1 = "   0.100000E+01   0.200000E+01   0.300000E+01   0.400000E+01";
const std::string kLine2 = "   0.500000E+01   0.600000E+01";
const std::string kTofLine = "   0.700000E+01   0.800000E+01   0.900000E+01";

// A CW X-ray histogram with the new profile records, a TOF neutron one with the old ones, and a
// single-crystal neutron histogram.
const Records kProfiles = {
    {"HST  1PRCF1 ", "    2    6   0.01000  rest of the header"},
    {"HST  1PRCF11", kLine1},
    {"HST  1PRCF12", kLine2},
    {"HST  1 ICONS", "   1.54050   1.54430"},
    {"HST  2PRCF  ", "    1    3   0.00100"},
    {"HST  2PRCF 1", kTofLine},
};

}  // namespace

TEST_F(HistogramDefaults, CreatesEveryMissingRecordOfThePowderHistograms) {
  const int u = setUpExperiment(kOnePhase, {"PXC ", "PNT ", "SNCI"}, kProfiles);
  // Taken before the call so that the expected map can be built as old records plus created ones.
  // A record that HSTDEF changed or dropped would then show up as a difference.
  const auto before = records();
  HSTDEF(u);
  auto expected = before;
  // The profile records come from the HST ones, with the header cut after its third field and both
  // key styles ending up under the same HAP keys. Histogram 3, a single-crystal one, gets just
  // MNREF. Histogram 2 has no " ICONS", so its " ICONR" is created empty.
  const std::map<std::string, std::string> created = {
      {"HAP1 1PRCF  ", "    2    6   0.01000"},
      {"HAP1 1PRCF 1", kLine1},
      {"HAP1 1PRCF 2", kLine2},
      {"HAP1 1PHSFR ", "     1.0000        N    0"},
      {"HAP1 1EXTPOW", "    0.00000E+00    N    0"},
      {"HAP1 1RADDAM", "    0.00000E+00    N    0      0.00"},
      {"HAP1 1NAXIS ", "    1"},
      {"HAP1 1PREFO1", "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    0"},
      {"HAP1 1 ZONE ", "    0    0    0    0"},
      {"HAP1 2PRCF  ", "    1    3   0.00100"},
      {"HAP1 2PRCF 1", kTofLine},
      {"HAP1 2PHSFR ", "     1.0000        N    0"},
      {"HAP1 2EXTPOW", "    0.00000E+00    N    0"},
      {"HAP1 2RADDAM", "    0.00000E+00    N    0      0.00"},
      {"HAP1 2NAXIS ", "    1"},
      {"HAP1 2PREFO1", "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    0"},
      {"HAP1 2 ZONE ", "    0    0    0    0"},
      {"HST  1BAKGD ", "    2    3    Y    0    Y"},
      {"HST  1BAKGD1", "   0.100000E+01"},
      {"HST  1ABSCOR", "   0.000000E+00   0.000000E+00    N    0"},
      {"HST  1HSCALE", "   1.000000E+00    Y    0"},
      {"HST  1 NPHAS", kOnePhase},
      {"HST  1 EPHAS", "    0    0    0    0    0    0    0    0    0    Y"},
      {"HST  1CHI   ", "   90.0000"},
      {"HST  1PHI   ", "    0.0000"},
      {"HST  1OMEGA ", "    0.0000    Y"},
      {"HST  1 ICONR", "   1.54050   1.54430"},
      {"HST  2BAKGD ", "    4    4    Y    0    Y"},
      {"HST  2BAKGD1", "   0.100000E+01"},
      {"HST  2ABSCOR", "   0.000000E+00   0.000000E+00    N    0"},
      {"HST  2HSCALE", "   1.000000E+00    Y    0"},
      {"HST  2 NPHAS", kOnePhase},
      {"HST  2 EPHAS", "    0    0    0    0    0    0    0    0    0    Y"},
      {"HST  2CHI   ", "   90.0000"},
      {"HST  2PHI   ", "    0.0000"},
      {"HST  2OMEGA ", "    0.0000"},
      {"HST  2 ICONR", ""},
      {"HST  2MNREF ", "    0   1.00000"},
      {"HST  3MNREF ", "    0   1.00000"},
  };
  // insert() does not replace an entry that is already there, so a key listed by mistake as
  // created would keep its old text in the expected map.
  expected.insert(created.begin(), created.end());
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(shown(), "");  // asks nothing and prints nothing

  // A second call changes nothing, not a byte; a changed " ICONS" reaches " ICONR" alone.
  const std::string bytesBefore = bytes();
  HSTDEF(u);
  EXPECT_EQ(bytes(), bytesBefore);
  WRITEXP(u, "HST  2 ICONS", "   0.00000   150.000");
  // Read after the new " ICONS" is written, so that record is already part of the expectation and
  // " ICONR" is the one entry left to adjust.
  auto changed = records();
  HSTDEF(u);
  changed["HST  2 ICONR"] = "   0.00000   150.000";
  EXPECT_EQ(records(), changed);
}

TEST_F(HistogramDefaults, KeepsExistingRecordsAndCarriesTheDampingToNewPairs) {
  // Phase 1 set up for histograms 1 and 2 (dampings 4 and 7), phase 2 new.
  Records recs = kProfiles;
  // The profile cutoff stored for phase 1 is 0.05000 and the histogram's own is 0.01000, so the
  // result tells from which of the two a new pair is filled.
  recs.insert(recs.end(),
              {
                  {"HAP1 1PRCF  ", "    2    6   0.05000"},
                  {"HAP1 1PREFO1", "   1.20000   1.00000   0.00000   0.00000   1.00000   YN    4"},
                  {"HAP1 2PRCF  ", "    1    3   0.00100"},
                  {"HAP1 2PREFO1", "   0.90000   1.00000   0.00000   0.00000   1.00000   NN    7"},
                  {"HST  1BAKGD ", "    1    6    N    0    N"},
                  {"HST  2MNREF ", "    3   2.50000"},
              });
  const int u =
      setUpExperiment("    1    2    0    0    0    0    0    0    0", {"PXC ", "PNT "}, recs);
  const std::string old = bytes();
  HSTDEF(u);
  const std::string now = bytes();
  // Every record that existed is still there, byte for byte, except the refreshed " ICONR".
  ASSERT_GT(now.size(), old.size());
  // New records land behind the old bytes, so the old file must be an exact prefix of the new one.
  // None of the given records is an " ICONR", so this comparison needs no exception for the
  // refresh.
  EXPECT_EQ(now.substr(0, old.size()), old);

  const auto hap = records("HAP");
  // The new pair on histogram 1 gets damping 7, the value of phase 1 on histogram 2, and not the 4
  // that phase 1 has on histogram 1 itself.
  EXPECT_EQ(hap.at("HAP2 1PREFO1"), "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    7");
  EXPECT_EQ(hap.at("HAP2 2PREFO1"), "   1.00000   1.00000   0.00000   0.00000   1.00000   NN    7");
  // 0.01000 shows that the profile is taken from the HST records, not copied from the edited pair
  // of phase 1.
  EXPECT_EQ(hap.at("HAP2 1PRCF  "), "    2    6   0.01000");
  EXPECT_EQ(hap.count("HAP1 1PHSFR "), 0u);  // the existing pair gets nothing
  const auto hst = records("HST");
  EXPECT_EQ(hst.at("HST  1BAKGD "), "    1    6    N    0    N");
  // The background record decides: histogram 1 already has one and is given no angle records,
  // while histogram 2 has none and gets them.
  EXPECT_EQ(hst.count("HST  1OMEGA "), 0u);
  EXPECT_EQ(hst.at("HST  2OMEGA "), "    0.0000");
  EXPECT_EQ(hst.at("HST  2 NPHAS"), "    1    2    0    0    0    0    0    0    0");
  EXPECT_EQ(hst.at("HST  2MNREF "), "    3   2.50000");  // read and written back
}

TEST_F(HistogramDefaults, MinimumReflectionsOnlyWhileSomePhaseSlotIsFreeOrNuclear) {
  struct Case {
    std::string phases;
    bool written;
  } cases[] = {
      {"    2    3    4    2    2    2    2    2    2", false},
      {"    2    3    4    2    2    2    2    2    1", true},
      {"    2    0    0    0    0    0    0    0    0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phases);
    // Each case needs a fresh experiment, or the MNREF written by one case would still be there
    // for the next. The pair leaves the fixture set up, as the framework's own closing TearDown
    // expects.
    TearDown();
    SetUp();
    // Both histograms are single-crystal ones, so no powder defaults blur the result. The neutron
    // one can get MNREF; the X-ray one gets nothing in any case.
    const int u = setUpExperiment(c.phases, {"SNCI", "SXCI"}, {});
    HSTDEF(u);
    std::map<std::string, std::string> expected;
    if (c.written) expected["HST  1MNREF "] = "    0   1.00000";
    EXPECT_EQ(records("HST"), expected);
  }
}

TEST_F(HistogramDefaults, MissingProfileRecordStopsNamingTheOldKey) {
  struct Case {
    Records recs;
    // In the second case the first coefficient record is found under its new key and the missing
    // second one is reported as "PRCF 2". In the last case no coefficient record exists either,
    // yet the header is named, so the count of 37 is turned down before a line is looked for.
    std::string message;
  } cases[] = {
      {{}, " ISAM record with KEY = \"HST  1PRCF\" has problems.\n"},
      {{{"HST  1PRCF1 ", "    2    6"}, {"HST  1PRCF11", kLine1}},
       " ISAM record with KEY = \"HST  1PRCF 2\" has problems.\n"},
      {{{"HST  1PRCF1 ", "    2   37"}}, " ISAM record with KEY = \"HST  1PRCF1\" has problems.\n"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const int u = setUpExperiment(kOnePhase, {"PXC "}, c.recs);
    // HSTDEF exits in a child process, whose memory is lost to the test. Sending the terminal to a
    // named file lets the parent read the message afterwards.
    const std::string term = (dir_ / "term.txt").string();
    EXPECT_EXIT(
        {
          bindTerminal(nullptr, std::fopen(term.c_str(), "wb"));
          HSTDEF(u);
        },
        testing::ExitedWithCode(1), "");
    // Read after the child has ended, when its normal exit has flushed the stream.
    EXPECT_EQ(slurp(term), c.message);
  }
}
