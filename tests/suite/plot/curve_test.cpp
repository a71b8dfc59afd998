// The curve plot and its dialogue.
#include "suite/plot/curve.h"

#include "plot_fixture.h"

using namespace tarq;
using namespace tarq::test;
