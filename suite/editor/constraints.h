// Constraints of one kind of refinable coefficient across histograms: loading, listing,
// insertion, deletion and storing of the set, with the menu that edits it.
//
// Records of kind cccc (key "LEQV " + cccc, then 3 characters):
//   "   "          (10I5) NCON, then the line counts of constraints 1..min(NCON, 9)
//   "  " + I1 m    (10I5) line counts of constraints 10m..min(10m + 9, NCON), only when NCON > 9
//   I2 i + I1 L    (1X,3(A,1X,F8.4)) terms 3L-2..3L of constraint i: 12-character designation,
//                  blank, coefficient (fewer decimals when four do not fit)
// A constraint of t terms has (t - 1) / 3 + 1 lines, so one without terms has one blank line.
// No record of the kind exists when there are no constraints.
//
// The set is edited in memory and stored only when the user leaves the menu with X: a run that
// ends inside the menu leaves the stored constraints as they were.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "suite/store/expfile.h"

namespace tarq {

inline constexpr int MAXCON = 99;  // constraints of one kind
inline constexpr int MAXTRM = 27;  // terms of one constraint

struct ConstraintSet {
  int NCON = 0;
  // Designations (12 characters, blank = no term; a constraint's terms are its leading
  // non-blank ones) and coefficients.
  std::array<std::array<std::string, MAXTRM>, MAXCON> TERMS;
  std::array<std::array<float, MAXTRM>, MAXCON> COEF{};
  std::vector<std::string> stored;  // keys of the records the set was loaded from
  ConstraintSet();
};

// Edits the constraints of kind (4 characters) until X, then stores them. name names the
// coefficient in prompts ("Asolv").
void EDTCON(int iexp, int nhst, const HistTypes& htyp, std::string_view kind,
            std::string_view name);

// Loads the set stored under key ("LEQV " + kind); an unreadable header, continuation or line
// record stops the run through KEYERR.
void RDCON(int iexp, std::string_view key, ConstraintSet& set);

// Stores the set under key and deletes the records it was loaded from that are no longer used.
void WRTCON(int iexp, std::string_view key, ConstraintSet& set);

void LSTCON(std::string_view key, const ConstraintSet& set);  // lists the set
void ADDCON(ConstraintSet& set);                              // appends one constraint
void DELCON(ConstraintSet& set);                              // deletes a range of constraints
void HLPCON();                                                // examples of constraints

// "n", "n:m" or "ALL" at the start of str as the range n1..n2 within 1..maxn: 0, or 1 when the
// field is empty, begins with a blank or gives no such range.
int RNGPRS(std::string_view str, int maxn, int& n1, int& n2);

}  // namespace tarq
