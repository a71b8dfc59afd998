// Paged listings: banner box (PRGHDR), page headers (NEWPAG), line counting (LINCNT), and the date,
// environment and platform helpers that listings, VERSION and history records use.
//
// Call LINCNT(unit, n, flag) before writing n lines on a listing channel (6 = terminal); it writes
// a page header first when the lines would overflow the page. Set LSTCOM().title before the first
// page header.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "suite/runtime/platform.h"

namespace tarq {

// The platform text written into page headers and history records.
inline constexpr std::string_view PLATFORM_TEXT = platform::kPlatformText;

// The listing state of the run.
struct ListingState {
  std::string title = std::string(66, ' ');    // shown in every page header
  std::string program = std::string(8, ' ');   // set by PRGHDR
  std::string platform = std::string(6, ' ');  // set by PRGHDR
  int pageLength = 60;
  std::map<int, int> page;   // per channel, from 0
  std::map<int, int> lines;  // per channel, from 0
};
ListingState& LSTCOM();

// Before n lines on a channel: a new page when they would overflow it (flag 1, else 0); then the
// channel's line count grows by n.
void LINCNT(int unit, int n, int& flag);
// LINCNT for a caller that has no use for the flag.
void LINCNT(int unit, int n);

// Writes the page header: "1", title, program, "Version ", platform, date, "Page" + I4; then an
// empty line. The page number grows by 1; the line count becomes 2.
void NEWPAG(int unit);

// Sets the page length (LENPAGE), program name and platform text, and writes the banner box for
// the program and a description whose segments are separated by "|".
void PRGHDR(int unit, std::string_view program, std::string_view description);

// The page length that LENPAGE gives: its first two characters as an integer, 60 when unset, blank
// or not a positive number.
int pageLengthFromEnv();

// Current date and time, 20 characters: "Mon dd hh:mm:ss yyyy".
std::string DATTIM();

// Modification date of the running program file, 24 characters ("Www Mon dd hh:mm:ss yyyy"),
// 24 blanks when it cannot be read.
std::string PRGDAT();

// The environment variable (name blank-padded) in value, blank-padded or cut to value.size() (all
// of it when value is empty). Result: the length of value when the value is not blank, else 0.
int ENVVAL(std::string_view name, std::string& value);

// The platform text, blank-padded or cut to text.size().
void OSNAME(std::string& text);

}  // namespace tarq
