// The run-time layer's run state, and its reset.
//
// What it holds for a run:
//  - the channel table: every file channel open, with its file and buffers (runtime.cpp);
//  - whether a guarded file (the listing) lost output in this run (outputLost), the first file lost
//    (for the last line of a failed end) and the first failed write of the terminal's output;
//  - the routines registered with beforeStop to run at the stop;
//  - the run's lock on its experiment file (lockRun);
//  - LSTCOM (listing.h): the listing's title, program, platform text, page length, page and line
//    counts per channel.
//
// resetRuntimeState() brings these back to their start-of-run values: every file channel closed
// (KEEP; scratch files disappear), no output lost and no terminal failure, no routine waiting for
// the stop, the lock released, LSTCOM fresh.
//
// What stays, since it belongs to the process rather than to a run: the command line given by main
// (setArguments), the terminal's binding (bindTerminal), the standard output's buffer
// (bufferTerminal), the stop hook (setStopHook), the standard descriptors opened on the null device
// at start (openClosedStandardStreams) and the formatted I/O's store of parsed formats (a cache: it
// changes no result).
#pragma once

namespace tarq {

void resetRuntimeState();

}  // namespace tarq
