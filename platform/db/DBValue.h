// The value of one column of one record as the in-memory record cache keeps
// it. The field's data type says how to read it: integers (including
// auto-increment and large integers) as Int64, floats, dates and times as
// double, BCD/currency as Int64 scaled by 10000, flags as bool, text, memo
// and binary data as String (raw bytes for binary data).
#pragma once
#include <cstdint>
#include <memory>
#include <variant>
#include "System.h"

using TDBValue = std::variant<std::monostate, Int64, double, bool, String>;

inline bool DBValueIsNull(const TDBValue& v) { return v.index() == 0; }

// Whether a value holds memory of its own, which dropping it must free: a
// text too long to be kept inside the string object itself.
inline bool DBValueHoldsMemory(const TDBValue& v) {
  const String* s = std::get_if<4>(&v);
  if (!s) return false;
  auto text = reinterpret_cast<std::uintptr_t>(s->data());
  auto self = reinterpret_cast<std::uintptr_t>(s);
  return text < self || text >= self + sizeof(String);
}

// Moves a value into raw memory, by kind: only text holds memory to take
// over (cheaper than the variant's general dispatch, on every edit).
inline void MoveDBValueTo(TDBValue* at, TDBValue&& v) {
  switch (v.index()) {
    case 0: std::construct_at(at); return;
    case 1: std::construct_at(at, std::in_place_index<1>, *std::get_if<1>(&v)); return;
    case 2: std::construct_at(at, std::in_place_index<2>, *std::get_if<2>(&v)); return;
    case 3: std::construct_at(at, std::in_place_index<3>, *std::get_if<3>(&v)); return;
    case 4: std::construct_at(at, std::in_place_index<4>, std::move(*std::get_if<4>(&v))); return;
    default: std::construct_at(at, std::move(v)); return;
  }
}

// Moves a value over another: one that is no text holds nothing to free
// and is built over in its place.
inline void MoveDBValue(TDBValue& to, TDBValue&& v) {
  if (to.index() == 4 || to.valueless_by_exception()) to = std::move(v);
  else MoveDBValueTo(&to, std::move(v));
}
