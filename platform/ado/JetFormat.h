// Jet's reading of numbers in texts and Jet's Format function, as the Jet
// functions registered on each connection (JetSQL.h) use them. Both follow
// the program's format profile (FormatSettings.h), never the machine's.
#pragma once
#include "System.h"

class Variant;

// Reads a text as Jet reads a number in it (CDbl('1,234.5'), '5' + 1):
// blanks around it, a sign, digits with the profile's thousands separator
// after any of them, the decimal separator, an exponent (1E+20). False for
// any other text (Jet's "type mismatch"); a number too large for a double
// raises EConvertError ("溢出").
bool JetReadNumber(const String& text, double& value);
