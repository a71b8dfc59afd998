// velnor's entry: hands the command line to the run-time layer and runs the import driver.
#include "programs/velnor/driver.h"
#include "suite/editor/atomtypes.h"
#include "suite/runtime/runtime.h"
#include "suite/store/upgrade.h"

namespace {

// An upgraded file's atom types get their scattering data from the atom-data file.
void writeAtomType(int unit, std::string_view name) {
  int ierr = 0;
  std::string size;
  tarq::ADDATY(unit, name, ierr, size);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard descriptor would otherwise be taken by the experiment file.
  tarq::openClosedStandardStreams();
  // A console takes the run's text in few writes: it goes out before each answer is read.
  tarq::bufferTerminal();
  tarq::setArguments(argc, argv);
  tarq::setAtomTypeWriter(writeAtomType);
  tarq::runCatching(tarq::VELNOR);
}
