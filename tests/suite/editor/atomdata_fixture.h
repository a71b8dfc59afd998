// Test fixture for the atom-type, composition and form-factor dialogues: an editing session whose
// TARQ directory holds a small atom-data file of known values.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_session.h"
#include "suite/runtime/text.h"
#include "tests/suite/runtime/test_platform.h"

namespace tarq::test {

// One 80-column atom-data line: a 12-character key and its value.
inline std::string atmLine(const std::string& key, const std::string& value = "") {
  return tarq::pad(tarq::pad(key, 12) + value, 80);
}

// Groups H (H_, H_2, H_3), O, SI (SIV), FE (FE+3 with magnetic lines, FE_56, anomalous dispersion,
// absorption and size), GD (a resonance neutron line) and the closing "99".
inline std::vector<std::string> miniAtomData() {
  return {
      atmLine(" 0 test atom data"),
      atmLine(" 1 hydrogen"),
      atmLine(" 1  H       ", " 0.4899 20.659 0.2620 7.7404 0.1968 49.552 0.0499 2.2016 0.0013"),
      atmLine(" 1  H_      ", " 1.0079-3.739   0.0 0.185"),
      atmLine(" 1  H_2     ", " 2.0141 6.671   0.0 0.003"),
      atmLine(" 1  H_3     ", " 3.0160 4.792   0.0   0.0"),
      atmLine(" 8 oxygen"),
      atmLine(" 8  O       ", " 3.0485 13.277 2.2868 5.7011 1.5463 0.3239  0.867 32.909 0.2508"),
      atmLine(" 8  O_      ", " 15.999 5.803   0.0 0.001"),
      atmLine(" 8  O_XAB   ", "   11.6   2.6   3.6   4.5   5.5"),
      atmLine("14 silicon"),
      atmLine("14 SI       ", " 6.2915 2.4386 3.0353 32.334 1.9891 0.6785  1.541 81.694 1.1407"),
      atmLine("14 SIV      ", " 5.6627 2.6652 3.0716 38.663 2.6245 0.9169 1.3932 93.546 1.2471"),
      atmLine("14 SI_      ", " 28.086 4.149   0.0 0.095"),
      atmLine("26 iron"),
      atmLine("26 FE       ", "11.7695 4.7611 7.3573 0.3072 3.522215.3535 2.304576.8805 1.0369"),
      atmLine("26 FE+3     ", "11.1764 4.6147 7.3863 0.3005 3.394811.6729 0.072438.5566 0.9707"),
      atmLine("26 FE+3 M   ", " 0.397213.2442 0.6295 4.9034-0.0314 0.3496    0.0    0.0 0.0044"),
      atmLine("26 FE+3 N   ",
              " 1.360211.9976 1.5188 5.0025 0.4705 1.9914    0.0    0.0 0.0038  2.0"),
      atmLine("26 FE_      ", " 55.847  9.45   0.0 1.424"),
      atmLine("26 FE_56    ", " 55.935  10.1   0.0 1.441"),
      atmLine("26 FE_XAN   ", " -1.28 0.790 -2.09 0.586 -1.11  3.19  0.35  0.85  0.29  0.55"),
      atmLine("26 FE_XAB   ", " 1042.0 657.5 304.0  37.6  19.8"),
      atmLine("26 FE_SIZ   ", "   1.26   1.17 iron size data"),
      atmLine("64 gadolinium"),
      atmLine("64 GD       ",
              "25.0709 2.2534 19.0798 0.1820 13.8518 12.9331 3.5454 101.398 2.4195"),
      // AW, b0, R1, R2 (7 columns), R3..R8, then the resonance mark in columns 65-66.
      atmLine("64 GD_      ", " 157.25   6.5   1.5  120.5  31.4 0.108  0.33  95.0  0.41  62.2  RR"),
      atmLine("99 end"),
  };
}

class AtomDataSession : public EditorSession {
 protected:
  void SetUp() override {
    EditorSession::SetUp();
    tarq_ = dir_ / "tarq";
    std::filesystem::create_directories(tarq_ / "data");
    writeAtomData(miniAtomData());
    tarq::test::setEnv("TARQ", (tarq_.string() + " ignored after a blank").c_str());
  }
  void TearDown() override {
    tarq::test::unsetEnv("TARQ");
    EditorSession::TearDown();
  }
  void writeAtomData(const std::vector<std::string>& lines) {
    std::ofstream f(tarq_ / "data" / "atmdata.dat", std::ios::binary);
    for (const std::string& l : lines) f << l << "\r\n";
  }
  std::filesystem::path tarq_;
};

}  // namespace tarq::test
