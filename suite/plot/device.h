// Plot devices, windows and hardcopy files: the screen and hardcopy options of the run, the life
// of each plot, and the HP-GL, PostScript and EPS hardcopy files.
#pragma once
#include <string_view>

namespace tarq {

// Asks the screen and hardcopy options; only its first call in a run does anything. name is
// the base name of the run's hardcopy file (<name>.HGL or <name>.PS): every caller gives the
// stored experiment name, since the first call of the run names the file for all of its plots.
void PLTDEV(std::string_view name);
// Begins a plot: screen window and page, the drawing file (a scratch file of this run alone, in
// the temporary folder), reset drawing attributes.
void PLTBEG();
// Ends a plot: hardcopy question, the hardcopy page, the drawing file deleted.
void PLTHCP();
// Ends all plotting at the end of the run: screen windows closed, PostScript trailer.
void PLCLOS();
// Resume and pause the recording into the drawing file (when a hardcopy option is set).
void HCRSUM();
void HCPAUS();

}  // namespace tarq
