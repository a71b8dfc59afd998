// Least-squares polynomial in reduced exposure time for one standard reflection (POLFIT) and its
// evaluation (POLVAL).
#pragma once
#include <array>
#include <span>

namespace tarq {

inline constexpr int kMaxTerms = 20;

// Coefficients of a polynomial in x = t/TS: [0..M-1] the coefficients of x^0..x^(M-1), zero
// beyond M; [20] the fitted intensity at t = 0 before normalisation.
using PolyCoef = std::array<double, 21>;

// The fit's settings for the run: the convergence criterion (0 until first used) and the answer
// to the search question ('N' after every fit, so only the first fit of a run searches).
struct PolfitSettings {
  float c = 0.0f;
  char search = 'Y';
};
PolfitSettings& polfitSettings();

// How a fit ended when it could not give a fitted polynomial (the constant curve 1 is returned).
enum class PolfitOutcome {
  Fitted,         // a fitted polynomial
  NoData,         // no measurements
  ZeroTimeScale,  // TS is 0, negative or not finite
  FirstRejected,  // the first trial had a non-positive variance (or a singular matrix)
  ZeroConstant,   // the fitted constant term is 0 (or not finite): nothing to normalise by
};

// Fits the n measurements (t, y) with a polynomial in t/ts and returns it normalised to 1 at
// t = 0 in coef (coef[20] the constant term before normalisation). With first != 0 the dialogue
// asks the starting number of terms, the convergence criterion and whether to search. m goes in
// as the number of terms to start with (clamped to 1..min(n/2, 20) on every call; 0 or less
// starts at 2) and comes out as the number of terms of the result. Trials go to ilist, the
// result to iterm. When no fitted polynomial can be given, coef is the constant curve 1 with
// the mean intensity as constant term, m is 1, a message says why and the outcome tells it.
PolfitOutcome POLFIT(int ilist, int iterm, int n, std::span<const float> t,
                     std::span<const float> y, PolyCoef& coef, int& m, float ts, int first);

// coef[0] + sum over i = 1..m-1 of coef[i] * (t/ts)^i; coef[0] when m <= 1 or ts is 0.
double POLVAL(std::span<const double> coef, double t, int m, double ts);

}  // namespace tarq
