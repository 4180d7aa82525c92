// Jet's reading of numbers in texts and Jet's Format function, as the Jet
// functions registered on each connection (JetSQL.h) use them. Both follow
// the program's format profile (FormatSettings.h), never the machine's.
#pragma once
#include "System.h"

// Reads a text as Jet reads a number in it (CDbl('1,234.5'), '5' + 1):
// blanks around it, a sign, digits with the profile's thousands separator
// after any of them, the decimal separator, an exponent (1E+20). False for
// any other text (Jet's "type mismatch"); a number too large for a double
// raises EConvertError ("溢出").
bool JetReadNumber(const String& text, double& value);
// The same number read from the text's own digits, times 10^scale and
// rounded to a whole number half to even (scale 4: an amount of money in
// ten-thousandths; 0: CInt's and CLng's whole number), never through a
// double: '922337203685477.5807' is Currency's largest amount, and
// '2147483647.4999999' a Long.
enum class TJetRead { Read, NoNumber, Overflow };
TJetRead JetReadScaled(const String& text, int scale, Int64& value);

// How Jet writes a number as text (CStr): up to 15 digits, an exponent with
// its sign and at least two digits (1E+20, 1E-07). (In JetSQL.cpp.)
String JetNumberText(double v);

// A value as Format sees it. A date is a date-time (days since 1899-12-30);
// an amount of money (Money) is written with all its digits, I holding it
// in ten-thousandths.
struct TJetFormatValue {
  enum Kind { Null, Whole, Real, Text, Date, Money } K = Null;
  Int64 I = 0;
  double D = 0;
  String S;
};

// Jet's Format(value, format), the Format function of Jet's expressions:
//   - named formats (the case of the name is free): General Number,
//     Currency, Fixed, Standard, Percent, Scientific, Yes/No, True/False,
//     On/Off, General Date, Long Date, Medium Date, Short Date, Long Time,
//     Medium Time, Short Time;
//   - number pictures of up to four sections (positive;negative;zero;Null):
//     0 and # digits, "." the decimal point (shown where the picture has
//     it), "," thousands between digits and a division by 1000 for each
//     one after the last digit of the whole part, % a percentage, E+ E- e+
//     e- an exponent; a negative value in the first section gets a "-"
//     before it (also where it rounds to zero: "-0.00"), the second brings
//     its own signs;
//   - date pictures: c, d to dddddd, w, ww, m to mmmm (minutes right after
//     an hour), q, y, yy, yyyy, h, hh, n, nn, s, ss, ttttt, AM/PM, am/pm,
//     A/P, a/p, AMPM (12-hour clock), "/" and ":" the profile's separators;
//   - text pictures of up to two sections (text;Null or empty): @ a
//     character or a space, & a character or nothing, filled from the right
//     unless ! fills them from the left, < lower case, > upper case;
//   - "\x" and "..." literal text in every picture; any other character
//     stands as it is.
// The first character of the picture that means something in one of these
// kinds decides the kind; the value is taken as that kind: a number as a
// date (its days) or a date as a number, a text that reads as a number
// (JetReadNumber) or as a date's storage form as either. A text that is
// neither stays as it is. Null gives Null (false) unless the picture has a
// section for Null. Errors raise EConvertError: a date out of 0001-01-01 to
// 9999-12-31, or a number too large to write ("溢出").
bool JetFormat(const TJetFormatValue& value, const String& format, String& out);
