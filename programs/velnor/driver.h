// The import driver: VELNOR runs one import from the start of the run to its end, step by step.
#pragma once
#include <string>

#include "suite/runtime/runtime.h"
#include "suite/store/expfile.h"
#include "suite/store/instfile.h"

namespace tarq {

// Run state held by the driver for the whole run.
struct ImportRun {
  int iexp = 11;        // experiment channel
  int ilist = 12;       // listing channel; equals iterm when the listing goes to the terminal
  int iterm = TERMOUT;  // terminal channel
  std::string base;     // experiment name: names the reflection and hardcopy files
  int nhst = 0;         // histograms of the experiment and their types
  HistTypes htyp;
  int history = 1;              // number of this run's history record
  InstrumentChoice instrument;  // the instrument chosen, copied once the data file is known
  int inst = 0;                 // instrument number and its key prefix ("INST 1")
  std::string instPrefix;
  int ihst = 0;            // the imported histogram
  bool replacing = false;  // ihst is an existing histogram that the import replaces
  int idat = 20;           // data file channel and name (66 characters)
  std::string dataName = std::string(66, ' ');
  int nref = 0;  // reflections read, wavelength, total exposure time
  float wave = 0.0f;
  float ttot = 0.0f;
  int written = 0;    // reflections written to the reflection file
  double sums = 0.0;  // sum of corrected sigmas and of absolute corrected intensities
  double sumi = 0.0;
};

// The steps of the run, in order. Up to the data file's check nothing is written to the
// experiment: a data file without a reflection leaves the experiment as it was.
void startRun(ImportRun& run);          // run start: experiment and listing channels, base name
void writeHeaders(ImportRun& run);      // listing title and program banners
void writeHistory(ImportRun& run);      // last history record listed, this run's number found
void chooseInstrument(ImportRun& run);  // the instrument chosen (a new one's file opened)
void chooseHistogram(ImportRun& run);   // a single-crystal histogram to replace, or a new one
void openDataFile(ImportRun& run);     // the data file opened and checked; then the history record,
                                       // the instrument, the histogram set-up, type and instrument
void readDataFile(ImportRun& run);     // phases, the data file read, counts shown
void correctAndWrite(ImportRun& run);  // standards, psi scans, the reflection file and its count
[[noreturn]] void finishRun(ImportRun& run);

// The program: runs the steps and ends the run.
[[noreturn]] void VELNOR();

// Runs the program body; an exception that escapes it is a fault of the program: it is reported
// on the terminal as an internal error and the run ends through the stop with status 1.
[[noreturn]] void runCatching(void (*body)());

}  // namespace tarq
