// velnor's entry: hands the command line to the run-time layer and runs the import driver.
#include "programs/velnor/driver.h"
#include "suite/store/runtime.h"

int main(int argc, char** argv) {
  tarq::setArguments(argc, argv);
  tarq::VELNOR();
}
