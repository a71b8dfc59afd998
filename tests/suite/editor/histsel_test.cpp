// Histogram selection and status: stepping over unused histograms, asking for a number, summaries.
#include "suite/editor/histsel.h"

#include <gtest/gtest.h>

#include "editor_session.h"

using namespace tarq;

namespace {

// Answers are queued with feed(), a routine is called directly, and the exact screen text is
// compared through shown(). Each shown() returns just the text written since the previous one, so
// the loops below can check case after case within one session. The stepping and selecting
// routines also hand the histogram number back through an in/out argument, which is checked beside
// the text.
class HistogramSelection : public tarq::test::EditorSession {};

// Fills the slots from index 0 and leaves the rest as HistTypes constructs them. The length of the
// list is not kept, so a caller has to pass the matching count to the routine itself.
HistTypes typesOf(std::initializer_list<const char*> types) {
  HistTypes htyp;
  std::size_t i = 0;
  for (const char* t : types) htyp[i++] = t;
  return htyp;
}

// Tells that the search ran past the last histogram, not that it failed: stepping on from 3 prints
// it and still lands on 1.
const std::string kNoMore = " **** No more histograms available ****\n";

}  // namespace

TEST_F(HistogramSelection, NextHistogramSkipsUnusedOnesAndWraps) {
  struct Case {
    HistTypes htyp;
    int nhst;
    bool powder;
    // The number before the call and the one expected after it. Starting from 0 means that no
    // histogram is current, so reaching 1 from there is not a wrap and prints nothing.
    int from, to;
    std::string said;
  } cases[] = {
      {typesOf({"PXC ", "PXC*", "PXC "}), 3, false, 1, 3, ""},
      {typesOf({"PXC ", "PXC*", "PXC "}), 3, false, 3, 1, kNoMore},
      {typesOf({"PXC ", "PXC*", "PXC "}), 3, false, 0, 1, ""},
      {typesOf({"PXC*", "PXC*"}), 2, false, 0, 2, ""},  // none qualifies: the last reached
      {typesOf({"PXC*", "PXC*"}), 2, false, 2, 2, kNoMore},
      {typesOf({"PXC ", "SXCI", "PXC*"}), 3, true, 1, 1, kNoMore},  // no other powder histogram
      {typesOf({"SXCI", "PNT ", "PXC "}), 3, true, 2, 3, ""},
      {typesOf({"SXCI", "SXCI"}), 2, true, 1, 1, kNoMore},  // no powder at all
      {typesOf({}), 0, false, 0, 0, ""},
      {typesOf({}), 0, true, 0, 0, ""},
      {typesOf({"PXC ", "PXC "}), 2, false, 7, 1, kNoMore},  // a stale number beyond the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.powder ? " powder" : " any"));
    // The routines overwrite this argument, so each case steps a copy. With "PXC ", "PXC*", "PXC "
    // a start at 1 passes over the starred 2 and ends at 3.
    int ihst = c.from;
    if (c.powder)
      NXTPWD(c.nhst, c.htyp, ihst);
    else
      NXTHST(c.nhst, c.htyp, ihst);
    EXPECT_EQ(ihst, c.to);
    EXPECT_EQ(shown(), c.said);
  }
}

TEST_F(HistogramSelection, AskedNumberMustBeAHistogram) {
  const HistTypes htyp = typesOf({"PXC ", "SXCI"});
  // 3 lies above the count of 2 and 0 below the first histogram, so both are refused. 2 is
  // accepted although its type is not a powder one.
  feed("3 2\n0\n2\n");
  // Starts outside the valid range, so a final 2 must come from the accepted answer.
  int ihst = 9;
  SELHST(2, htyp, ihst);
  EXPECT_EQ(ihst, 2);
  // The typed-ahead 2 behind the refused 3 is not used: the question is asked on a new line.
  EXPECT_EQ(shown(),
            "  Enter histogram number > Histogram number out of range\n"
            "  Enter histogram number > Histogram number out of range\n"
            "  Enter histogram number > New histogram selected\n");
}

TEST_F(HistogramSelection, NoHistogramsToSelectFrom) {
  // An answer is waiting, yet no prompt is expected: a count of 0 ends the call before any
  // question and sets ihst to 0.
  feed("1\n");
  int ihst = 4;
  SELHST(0, typesOf({}), ihst);
  EXPECT_EQ(ihst, 0);
  EXPECT_EQ(shown(), " No histograms present\n");
}

TEST_F(HistogramSelection, StatusSummaries) {
  // The stored text starts with two blanks that are not part of the title. Skipping them and
  // keeping 60 characters makes the shown title end in "AB".
  const std::string title = "  Quartz at 295K: a title of 66 characters, cut at its 60th ABCDEF";
  const int u = experiment({
      {"HST  1  HNAM", title},
      {"HST  1 BANK ", "    1"},
      {"HST  1 ICONS", "   1.54050   1.54430"},
      {"HST  2  HNAM", "  TOF bank"},
      {"HST  2 BANK ", "    3"},
      {"HST  2BNKPAR", "   1500.00   150.000"},
      {"HST  3 ICONS", "   1.90000"},
      {"HST  4  HNAM", "  CAD4 import"},
      {"HST  6 ICONS", "   12.5000"},
  });
  const std::string cut = title.substr(2, 60);
  struct Case {
    int ihst;
    // The fourth letter picks the closing lines. The unlisted letter Q still gives "not ready" for
    // a powder type, but no closing line for a single-crystal one.
    const char* type;
    std::string said;
  } cases[] = {
      {1, "PXCR",
       " Histogram no.   1 Bank no.  1 Lambda1,lambda2 =  1.54050 1.54430\n Title: " + cut +
           "\n"
           " Histogram is not ready to be used in least-squares\n"
           " Histogram needs to be processed by MERIDOX\n"},
      {2, "PNT ",
       " Histogram no.   2 Bank no.  3 Two-theta =   150.00\n Title: " + tarq::pad("TOF bank", 60) +
           "\n **** Histogram will be used in least-squares\n"},
      {3, "PNC*",
       " Histogram no.   3 Bank no.  0 Lambda =  1.90000\n Title: " + std::string(60, ' ') +
           "\n"
           " **** Histogram will not be used in least-squares\n"},
      {4, "SXCI",
       " Histogram no.   4\n Title: " + tarq::pad("CAD4 import", 60) +
           "\n"
           " Histogram intensity data has been generated with QUILTRAVE\n"},
      {5, "PXCE",
       " Histogram no.   5 Bank no.  0 Lambda1,lambda2 =  0.00000 0.00000\n Title: " +
           std::string(60, ' ') +
           "\n"
           " Histogram is not ready to be used in least-squares\n"
           " Minimum d-spacing must be set before processing by MERIDOX\n"},
      {6, "PXEX",
       " Histogram no.   6 Bank no.  0 Two-theta =    12.50\n Title: " + std::string(60, ' ') +
           "\n"
           " Histogram is not ready to be used in least-squares\n"
           " Histogram is the VICTIM of an aborted MERIDOX run\n"},
      {7, "PNCQ",
       " Histogram no.   7 Bank no.  0 Lambda =  0.00000\n Title: " + std::string(60, ' ') +
           "\n Histogram is not ready to be used in least-squares\n"},
      {8, "SNCR",
       " Histogram no.   8\n Title: " + std::string(60, ' ') +
           "\n Histogram needs to be processed by RUNDO\n"},
      {8, "SNCF",
       " Histogram no.   8\n Title: " + std::string(60, ' ') +
           "\n Histogram peak positions have been determined by KESTIV\n"},
      {8, "SNCG",
       " Histogram no.   8\n Title: " + std::string(60, ' ') +
           "\n Histogram peak positions determined by KESTIV, but will NOT be used\n"},
      {8, "SNCN",
       " Histogram no.   8\n Title: " + std::string(60, ' ') +
           "\n New SCD histogram which has not been processed with either KESTIV or QUILTRAVE\n"},
      {8, "SNCX",
       " Histogram no.   8\n Title: " + std::string(60, ' ') +
           "\n Histogram is the VICTIM of an aborted RUNDO run\n"},
      {8, "SNCQ", " Histogram no.   8\n Title: " + std::string(60, ' ') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The type is an argument, which lets histogram 8 be summarised under several types without
    // changing a record.
    HSTSTA(u, c.ihst, c.type);
    EXPECT_EQ(shown(), c.said);
  }
}
