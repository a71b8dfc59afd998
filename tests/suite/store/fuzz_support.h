// Support for the libFuzzer targets that drive whole routines: a stop that unwinds instead of
// ending the process, an endless scripted terminal, a scratch directory and a fresh run state.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/state.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/state.h"
#include "suite/store/isam.h"
#include "suite/store/state.h"

namespace tarq::fuzz {

// Thrown by stop while a target runs: the routine under test ended the run.
struct Stopped {
  StopKind kind;
};

[[noreturn]] inline void throwStop(StopKind kind, std::string_view) { throw Stopped{kind}; }

// Terminal input: the script's text, then its last line again and again, so that no dialogue
// runs out of answers and none waits.
struct Script {
  std::string text;
  std::string again;
  std::size_t pos = 0;
};

inline ssize_t readScript(void* cookie, char* buf, std::size_t size) {
  auto* s = static_cast<Script*>(cookie);
  for (std::size_t n = 0; n < size; ++n, ++s->pos)
    buf[n] = s->pos < s->text.size() ? s->text[s->pos]
                                     : s->again[(s->pos - s->text.size()) % s->again.size()];
  return static_cast<ssize_t>(size);
}

// A run of routines under a stop that unwinds, with the terminal scripted and its output dropped;
// the run state of the store and the rooms below it is fresh at the start and reset at the end
// (every channel and keyed-file place freed).
class Run {
 public:
  Run(std::string answers, std::string again) : script_{std::move(answers), std::move(again)} {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    resetStoreState();
    resetDialogueState();
    resetRuntimeState();
    in_ = fopencookie(&script_, "r", {readScript, nullptr, nullptr, nullptr});
    bindTerminal(in_, sink);
    setStopHook(throwStop);
  }
  ~Run() {
    resetStoreState();
    resetDialogueState();
    resetRuntimeState();
    setStopHook(nullptr);
    bindTerminal(nullptr, nullptr);
    std::fclose(in_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

 private:
  Script script_;
  std::FILE* in_;
};

// A scratch directory for the process, removed at exit. The current directory stays as it is:
// libFuzzer reads its corpus by the paths it was given.
inline const std::string& scratchDirectory() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarq-fuzz-XXXXXX";
    if (::mkdtemp(d.data()) == nullptr) std::abort();
    return d;
  }();
  static const bool removed = std::atexit([] {
                                std::error_code ec;
                                std::filesystem::remove_all(dir, ec);
                              }) == 0;
  (void)removed;
  return dir;
}

// The path of a file in the scratch directory.
inline std::string scratch(const std::string& name) { return scratchDirectory() + "/" + name; }

// Removes every file of the scratch directory: each input starts from the same state.
inline void clearScratch() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(scratchDirectory(), ec))
    std::filesystem::remove_all(e.path(), ec);
}

inline void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace tarq::fuzz
