// Blank-padded fixed-length texts: the suite's text fields as std::string with helpers.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

// s cut or blank-padded to exactly n characters.
std::string pad(std::string_view s, std::size_t n);

// s without trailing blanks.
std::string_view rtrim(std::string_view s);

// Compares two texts byte by byte, the shorter one padded with blanks ("NEW" == "NEW   ").
bool eqPadded(std::string_view a, std::string_view b);

// Upper-cases ASCII letters.
std::string upcase(std::string_view s);

}  // namespace tarq
