// The simulated machine's one case table: how Windows upper-cases a UTF-16
// unit where it compares names without regard to case (window classes and
// titles, registry key and value names, file names).  Unicode's simple
// upper-case mapping for the Basic Multilingual Plane, where it goes both
// ways: a small letter whose capital's own small letter is another
// character (the micro sign, dotless i, long s, final sigma, the title-case
// digraphs) keeps its case, and so does every character without a capital
// (sharp s) and every capital (the Kelvin and Angstrom signs among them).
// scripts/make_case_table.py makes the table from Unicode's data at build
// time.
#pragma once

#include <string>

namespace sim {

char16_t CapitalOf(char16_t c);
std::u16string Capitals(std::u16string text);
// Equal once both are upper-cased: the comparison of names that ignores case.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace sim
