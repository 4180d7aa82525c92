// One character in upper or lower case by Unicode's one-for-one (simple)
// mapping: a character whose full mapping is longer keeps a one-character
// one where Unicode gives it (ᾀ -> ᾈ, İ -> i) and stays itself otherwise
// (ß). (In SysUtils_icu.cpp.)
#pragma once

char32_t UpperCaseChar(char32_t c);
char32_t LowerCaseChar(char32_t c);
