// The run-time layer's stop, as the plot window tests need it until the suite's run-time layer
// builds for Windows: the terminal flushed, the text on the error stream, the process ended.
#include <cstdio>
#include <cstdlib>

#include "suite/store/runtime.h"

namespace tarq {

void flushAll() { std::fflush(stdout); }

int exitStatus(StopKind kind) { return kind == StopKind::Failure ? 1 : 0; }

void stop(StopKind kind, std::string_view text) {
  flushAll();
  if (!text.empty()) std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::exit(exitStatus(kind));
}

}  // namespace tarq
