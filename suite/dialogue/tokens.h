// Answer items and free-format numbers: the tokeniser, case conversion and the number parsers.
#pragma once
#include <string>
#include <string_view>

namespace tarq {

// Fixed-length output texts (TOKEN, STR, LINE of the dialogue routines) are std::string whose
// size() is the field length: the routines fill them cut or blank-padded to that size and
// never change it. Columns and positions are 1-based, as the routines' users count them.

// Next answer item of line from column ipos. Blanks and tabs before the item are passed over;
// the item ends at a blank, tab or comma, and the last column of line always ends the scan
// without being counted. token receives the item with the separator that ended it, ltok the
// item's length (0 for an empty item: token then holds a lone comma between two commas),
// ipos the column after the separator. A start beyond the line gives an empty item.
void NXTTOK(std::string_view line, int& ipos, std::string& token, int& ltok);

// Letters a to z become A to Z; nothing else changes.
void UPCASE(std::string& str);

// Each letter of str whose other-case twin occurs in set becomes that twin
// ("abcdmnR" turns a, b, c, d, m, n to lower case and R to upper case).
void CASEMT(std::string& str, std::string_view set);

// The free-format number in the next n characters of str from column ipos: digits with an
// optional sign and point, an exponent written with E or with a sign behind the digits
// ("1.5-3"), a fraction "3/4", S, C or T as first or second character for the sine, cosine or
// tangent in degrees (the sign is applied after the function). A blank behind the digits or a
// comma ends the number. No digits at all gives deflt. Without a point, exponent or fraction
// the value has idec implied decimals. ipos advances past every character read.
// On an error (also an exponent beyond range or a result that is not finite) the result is 0
// with ierr = 1, ipos standing past the offending character; else ierr = 0.
float TXTREL(std::string_view str, int& ipos, int n, int idec, float deflt, int& ierr);

// TXTREL on columns 1 to n of str with the default 0.
float RDCNUM(std::string_view str, int n, int& ierr);

}  // namespace tarq
