// The two error stops every layer above the run-time shares: a missing or damaged keyed record
// (KEYERR) and an input/output error on a channel (IOERR). Both write one message on the terminal
// and end the run with status 1.
#pragma once
#include <string_view>

namespace tarq {

// A missing or unreadable required record: message naming the key, then the run stops (status 1).
[[noreturn]] void KEYERR(std::string_view key);

// An input/output error: message with the error number, the channel, the file open on it and the
// system's reason (ioErrorText), then the run stops. The second form names a file no longer open.
[[noreturn]] void IOERR(int status, int unit);
[[noreturn]] void IOERR(int status, int unit, std::string_view file);

}  // namespace tarq
