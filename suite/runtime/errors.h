// The two error stops every layer above the run-time shares: a missing or damaged keyed record
// (KEYERR) and an input/output error on a channel (IOERR). Both write one message on the terminal
// and end the run with status 1.
#pragma once
#include <string_view>

namespace tarq {

// A missing or unreadable required record: message naming the key, then the run stops (status 1).
[[noreturn]] void KEYERR(std::string_view key);

// An input/output error: message with the error number and the channel, then the run stops.
[[noreturn]] void IOERR(int status, int unit);

}  // namespace tarq
