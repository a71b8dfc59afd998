// Instrument parameter files: choosing, adding or replacing an instrument of the experiment and
// copying its file's records into the experiment (INSTSEL), and asking for the file (OPNINST).
//
// Experiment records kept here:
//   "INST  NINSTS"  (I5) number of instruments copied into the experiment, 1 to 9
//   "INST"+I2+"  IFIL"  two blanks and the name of the file copied as that instrument (66
//   characters) "INST"+I2+cols 7-12 of a key of the instrument file: that record's text
// The listing and the copy use the same key builder, so at most 9 instruments fit the one-digit
// listing keys; a tenth is refused.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

inline constexpr int MAXINST = 9;
inline constexpr std::size_t INST_NAME_LENGTH = 66;

// "INST" + n right-aligned in two columns.
std::string INSTKEY(int n);

// Lets the user keep the last instrument (mode "LOCATE  "), pick or add one, or replace one
// (mode "REPLACE "); a new or replaced instrument's file is asked for and copied. inst receives
// the instrument number. The copied file stays open and registered for the rest of the run.
// INSTSEL is selectInstrument followed by copyInstrument.
void INSTSEL(int iexp, int nhist, std::string_view mode, int& inst);

// INSTSEL's choice before anything is written to the experiment.
struct InstrumentChoice {
  int inst = 1;               // the instrument number
  int count = 0;              // instruments in the experiment ("INST  NINSTS")
  bool countMissing = false;  // "INST  NINSTS" is missing: count was found from the histograms
  int unit = 0;               // the instrument file to copy, open and checked; 0: nothing to copy
  std::string name;           // its name (66 characters)
};

// INSTSEL's dialogue: the choice, and the file of a new or replaced instrument asked for and
// opened. Nothing is written to the experiment, so a run that stops later leaves it unchanged.
InstrumentChoice selectInstrument(int iexp, int nhist, std::string_view mode);

// INSTSEL's writes: the missing count, then the chosen file's name and records, then the new count.
void copyInstrument(int iexp, const InstrumentChoice& choice);

// Asks for an instrument parameter file (proposing name when it is not blank) and opens it on a
// free channel from unit. newf != 0 creates a missing file. File names are opened as typed;
// "QUIT" ends the run, names with ".EXP" and names longer than 66 characters are refused, and so
// is an existing file that holds bytes that are not text or no record at all (the question comes
// again). name receives the accepted name, which becomes the default of the next call. A failed
// open stops the run through IOERR.
void OPNINST(int& unit, int newf, std::string& name, std::string_view kind);

// Forgets the default file name. Part of resetStoreState (state.h), which is what callers use.
void resetInstrumentDefault();

}  // namespace tarq
