// Helpers shared by the data-access sources: conversion between stored
// values and Variants, value comparison for searching, filtering and
// sorting, and the ";"-separated name lists of the dataset interfaces.
#pragma once
#include <vector>
#include "DB.h"

// Stored value -> Variant of the class library's type for the field type.
// A date column's value that is no date gives the invalid date, an amount
// column's value that is no amount the invalid amount (below).
Variant DBValueToVariant(const TDBValue& v, TFieldType type);

// The invalid date. A date column of a file can hold what is no date in the
// calendar (a number of days past 9999-12-31, a text that is no date,
// binary data; see TDateTimeField::StoredInvalidDate). Such a value is a
// value of its own: as a Variant it is the text "(无效日期)", which is
// also how it shows, and it orders after every date (Null before the
// dates); all of them are one value. Sorting, grouping, filtering and
// totals in the datasets, the data controllers and the reports follow
// this, and so never try to turn the text into a date. Totals that add
// (sum, average) pass it over: it has no number.
extern const char* const SInvalidDateText;
Variant InvalidDateVariant();
bool VarIsInvalidDate(const Variant& v);
// When one of a and b is the invalid date or the invalid amount (below)
// and the other neither text nor Null/Unassigned (a date, a number), sets
// `order` (negative, 0, positive: the invalid value last) and returns true;
// false otherwise, where the two compare as they always do.
bool OrderInvalidValue(const Variant& a, const Variant& b, int& order);
// The invalid amount: an amount column's value that is no amount (a text
// a database tool wrote there, binary data, a number beyond the range of
// money; see TBCDField). As a Variant it is the text "(无效金额)", also how
// it shows; sorted, it comes after every amount. Computing with it through
// the field is an error that names the record and the stored value
// (TBCDField::AsCurrency); a total over it (a footer, a report's SUM) is
// the invalid amount: it is not known.
extern const char* const SInvalidAmountText;
Variant InvalidAmountVariant();
bool VarIsInvalidAmount(const Variant& v);
// Variant -> stored value of a storage kind (Null/Unassigned -> null).
// Raises the conversion error of the Variant when the value does not fit.
TDBValue VariantToDBValue(const Variant& v, TStorageKind kind);

// A number compared with the values of an integer or currency (BCD) field,
// in that field's storage kind but at its own value. Those fields hold whole
// numbers and four-decimal amounts; a number between two of their values
// (2.5 beside an integer field, 1.23456 beside an amount) equals neither and
// orders between them. `value` gets a value of the field next to the number
// and `side` where the number lies: 0 on it, 1 above it, -1 below it (short
// of the neighbouring value either way). The float kind (floats, dates)
// takes the number as it is. False when the number is beyond the kind's
// range or is no number, and for the other kinds.
bool NumberToFieldValue(double x, TStorageKind kind, TDBValue& value, int& side);
// The same for a number written as decimal digits ("2.5", "-1E3",
// "9007199254740992.5", "922337203685477.5807"), read exactly rather than
// through a double: `value` gets the field value at or just below the
// number and `side` is 1 when the number lies above it (it has more
// decimals than the field holds), else 0. Answers 0 when the text is no
// plain decimal number (it is left to the other conversions), 1 when done,
// 2 when the number lies beyond the kind's range (`side` then -1 below it
// or 1 above it). Only for the integer and currency kinds.
int DecimalTextToFieldValue(const String& text, TStorageKind kind, TDBValue& value, int& side);
// A search value (Locate, Lookup) in the storage kind of the field it is
// compared with, without changing its value: false when it is no value of
// that field (2.5 for an integer field, 1.23456 for an amount, a number
// beyond the field's range), which then matches no record. Raises the
// Variant's conversion error for a value that is no number at all.
bool VariantToFieldValue(const Variant& v, TStorageKind kind, TDBValue& value);

// Variant helpers used across the sources.
bool VarIsNullOrEmpty(const Variant& v);
Integer VarElementCount(const Variant& v);          // 1 for a non-array
Variant VarElement(const Variant& v, Integer i);    // element i of an array, or v itself
Variant VarArrayFromList(const std::vector<Variant>& items);

// The raw value (scaled by 10000) of the Currency a double converts to, as
// Currency(double) gives it (the shortest decimal form of the double rounded
// to four decimals, ties to even), without its cost for the common values.
// False when the value is not finite or out of the Currency range.
// (Inline: every currency value of every record read comes through here.)
bool CurrencyRawFromDoubleSlow(double v, Int64& raw);
inline bool CurrencyRawFromDouble(double v, Int64& raw) {
  // v * 10000 differs from the decimal form times 10000 by about one unit
  // in its last place: only a product that close to a half can round
  // differently, and those take the exact conversion. Below 1e14 the
  // product's whole part fits an Int64 exactly, so it is rounded by its
  // fraction without a call into the maths library; away from a half that
  // is what rounding to nearest gives.
  double x = v * 10000.0;
  double ax = x < 0 ? -x : x;
  if (ax < 1e14) {
    Int64 whole = Int64(ax);
    double frac = ax - double(whole);
    double off = frac - 0.5;
    if ((off < 0 ? -off : off) > 1e-9 + ax * 1e-15) {
      Int64 r = whole + (off > 0 ? 1 : 0);
      raw = x < 0 ? -r : r;
      return true;
    }
  }
  return CurrencyRawFromDoubleSlow(v, raw);
}

// Splits "A;B; C" into trimmed names (empty entries dropped).
std::vector<String> SplitFieldNames(const String& names);

// Comparison of two stored values of the same storage kind: negative, 0 or
// positive; null sorts first. Text uses the collation (case-insensitive when
// asked).
int CompareDBValues(const TDBValue& a, const TDBValue& b, TStorageKind kind, bool ignoreCase);

// Text of a stored value for searching (no display formats).
String DBValueToText(const TDBValue& v, TFieldType type);

// SQL LIKE-style match: '*' or '%' any run, '?' or '_' one character; whole
// UTF-8 characters. Case-insensitive when asked.
bool LikeMatch(const String& text, const String& pattern, bool ignoreCase);

// Upper case of a text for case-insensitive comparisons (whole UTF-8).
String FoldCase(const String& s);

// The text between "#" of a Jet date literal: year first ("2024-01-05",
// "2024/1/5") or month first ("01/05/2024", "1-5-24"), optionally followed
// by a time ("13:45", "13:45:10", with AM/PM), or a time alone.
bool ParseJetDateLiteral(const String& text, TDateTime& value);
