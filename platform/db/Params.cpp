// Query parameters and the ":name" markers of SQL texts.
#include <cctype>
#include "DB.h"
#include "DBUtil.h"
#include "SysUtils.h"
#include "TypInfo.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TParam, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TParams, TCollection)
TOVANI_IMPLEMENT_ENUM_INFO(TParamType, "ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult")

TOVANI_IMPLEMENT_ENUM_INFO(TParameterAttribute, "paSigned", "paNullable", "paLong")
TOVANI_IMPLEMENT_ENUM_INFO(TParameterDirection, "pdUnknown", "pdInput", "pdOutput", "pdInputOutput", "pdReturnValue")

TOVANI_PUBLISHED(TParam) {
  Property("Name", &TParam::Name, &TParam::SetName);
  Property("Attributes", &TParam::Attributes, &TParam::SetAttributes).Default(TParameterAttributes());
  Property("DataType", &TParam::DataType, &TParam::SetDataType).Default(ftUnknown);
  Property("ParamType", &TParam::ParamType, &TParam::SetParamType).Default(ptInput);
  Property("Direction", &TParam::Direction, &TParam::SetDirection).Default(pdInput);
  Property("NumericScale", &TParam::NumericScale, &TParam::SetNumericScale).Default(0);
  Property("Precision", &TParam::Precision, &TParam::SetPrecision).Default(0);
  Property("Size", &TParam::Size, &TParam::SetSize).Default(0);
  Property("Value", &TParam::Value, &TParam::SetValue);
}

TParam::TParam(TCollection* owner) : TCollectionItem(owner) {}

// Another TParam is copied field by field, name included; a source of any other class is left to
// the base class.
void TParam::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TParam*>(source)) {
    FName = p->FName;
    FDataType = p->FDataType;
    FParamType = p->FParamType;
    FSize = p->FSize;
    FPrecision = p->FPrecision;
    FNumericScale = p->FNumericScale;
    FAttributes = p->FAttributes;
    FDirection = p->FDirection;
    FValue = p->FValue;
    return;
  }
  TCollectionItem::Assign(source);
}

TParams::TParams(TPersistent* owner) : TCollection(TParam::StaticClass()), FOwner(owner) {}

void TParam::SetValue(const Variant& v) { FValue = v; }
// A variant can be without a value in two ways, Null and Empty; both count as null here, and the
// numeric, date and boolean getters then return 0 or false.
bool TParam::IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
String TParam::AsString() const { return VarToStr(FValue); }
// The setter fills in the type only while it is unknown and does not convert the value: a
// parameter declared ftInteger and given "12" here stays ftInteger but holds text. The other typed
// setters follow the same rule.
void TParam::SetAsString(const String& v) {
  if (FDataType == ftUnknown) FDataType = ftString;
  SetValue(Variant(v));
}
Integer TParam::AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
void TParam::SetAsInteger(Integer v) {
  if (FDataType == ftUnknown) FDataType = ftInteger;
  SetValue(Variant(v));
}
double TParam::AsFloat() const { return IsNull() ? 0 : FValue.AsDouble(); }
void TParam::SetAsFloat(double v) {
  if (FDataType == ftUnknown) FDataType = ftFloat;
  SetValue(Variant(v));
}
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : FValue.AsDateTime(); }
void TParam::SetAsDateTime(TDateTime v) {
  if (FDataType == ftUnknown) FDataType = ftDateTime;
  SetValue(Variant::FromDate(v));
}
bool TParam::AsBoolean() const { return !IsNull() && FValue.AsBoolean(); }
void TParam::SetAsBoolean(bool v) {
  if (FDataType == ftUnknown) FDataType = ftBoolean;
  SetValue(Variant(v));
}
// Unlike the typed setters this replaces a type already set. The name and size stay as they were,
// and a null field changes nothing.
void TParam::AssignField(const TField* f) {
  if (!f) return;
  FDataType = f->DataType();
  SetValue(f->AsVariant());
}

// Searches in list order without regard to case, so the first of several equal names wins. Returns
// null when there is none; ParamByName raises an error instead.
TParam* TParams::FindParam(const String& name) const {
  for (Integer i = 0; i < Count(); ++i) {
    TParam* p = Items(i);
    if (SameText(p->Name(), name) || AnsiSameText(p->Name(), name)) return p;
  }
  return nullptr;
}

TParam* TParams::ParamByName(const String& name) const {
  TParam* p = FindParam(name);
  if (!p) DatabaseError(Format("Parameter '%s' not found", {name}));
  return p;
}

// Does not look for an existing parameter of that name, so a second call with the same name adds a
// duplicate that FindParam will not reach.
TParam* TParams::CreateParam(TFieldType type, const String& name, TParamType pt) {
  TParam* p = AddParameter();
  p->SetName(name);
  p->SetDataType(type);
  p->SetParamType(pt);
  return p;
}

void TParams::ParseSQL(const String& sql, bool keepValues) {
  TParsedSQL parsed = ParseSQLParams(sql);
  // The parameters of the new text in order of first appearance; those of
  // the old list with the same names keep their settings and values.
  std::vector<TParam*> old;
  // Detaching an item changes the list, so the pointers are gathered before the loop that detaches
  // them.
  for (Integer i = 0; i < Count(); ++i) old.push_back(Items(i));
  BeginUpdate();
  // With the list empty, FindParam below sees only parameters already placed for the new text.
  // From here on the detached items belong to this method.
  for (TParam* p : old) p->SetCollection(nullptr);
  std::vector<String> seen;
  for (const String& n : parsed.Names) {
    // A name used twice gets one parameter. With old parameters a, b and a text using :b, :c, :b,
    // the list becomes b (kept), c (new), and a is deleted.
    if (FindParam(n)) continue;
    TParam* p = nullptr;
    if (keepValues) {
      // Clearing the entry marks the parameter as reused, so the final loop does not delete it.
      for (auto& o : old)
        if (o && (SameText(o->Name(), n) || AnsiSameText(o->Name(), n))) { p = o; o = nullptr; break; }
    }
    if (p) {
      p->SetCollection(this);
    } else {
      p = AddParameter();
      p->SetName(n);
    }
  }
  // What is left had no match, or keepValues was false; reused entries are null, which delete
  // ignores.
  for (TParam* o : old) delete o;
  EndUpdate();
}

// Finds ":name" markers outside quoted text, [names], #date# literals and
// /* remarks */. Jet has no "--" remark: in n--:a the marker follows two
// minus signs. A name is letters, digits, "_" and any non-ASCII character
// (Chinese names); "::" is a literal colon; a colon followed by a quote takes
// a quoted name.
TParsedSQL ParseSQLParams(const String& sql) {
  TParsedSQL out;
  // The result is never longer than the source, since a marker of two or more characters becomes
  // one "?". Names gets an entry for each "?", repeats included: "a = :x OR b = :x" gives two
  // entries x.
  out.Text.reserve(sql.size());
  size_t i = 0, n = sql.size();
  // The cast matters: isalnum is undefined for negative char values, which bytes from 0x80 up may
  // be.
  auto isNameChar = [](char c) { return (unsigned char)c >= 0x80 || std::isalnum((unsigned char)c) || c == '_'; };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      size_t e = i + 1;
      while (e < n) {
        if (sql[e] == close) {
          // A doubled quote stays inside the text, so 'it''s :x' is one literal without a marker.
          // Brackets have no such doubling and end at the first "]".
          if (close != ']' && e + 1 < n && sql[e + 1] == close) { e += 2; continue; }
          break;
        }
        ++e;
      }
      // Text that is never closed runs to the end, and no marker is sought in it.
      size_t end = e < n ? e + 1 : n;
      out.Text.append(sql, i, end - i);
      i = end;
      continue;
    }
    if (c == '#') {
      // A Jet date literal (#2024-02-29 13:00:00#): the colons of its time
      // are no parameter markers.
      size_t e = sql.find('#', i + 1);
      // The closing "#" must come before the next line break; with no break left, find gives npos,
      // which is greater than any position. Otherwise the "#" is copied as a plain character.
      if (e != String::npos && sql.find('\n', i + 1) > e) {
        out.Text.append(sql, i, e + 1 - i);
        i = e + 1;
        continue;
      }
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t e = sql.find("*/", i + 2);
      e = e == String::npos ? n : e + 2;
      out.Text.append(sql, i, e - i);
      i = e;
      continue;
    }
    if (c == ':') {
      if (i + 1 < n && sql[i + 1] == ':') {
        out.Text += ':';
        i += 2;
        continue;
      }
      size_t s = i + 1;
      if (s < n && (sql[s] == '"' || sql[s] == '\'')) {
        char q = sql[s];
        // A quoted name may hold spaces, as in :"Order No", and ends at the next quote of its
        // kind. With no closing quote the colon is copied as text and the quote opens a literal on
        // the next turn.
        size_t e = sql.find(q, s + 1);
        if (e != String::npos) {
          out.Names.push_back(sql.substr(s + 1, e - s - 1));
          out.Text += '?';
          i = e + 1;
          continue;
        }
      }
      size_t e = s;
      while (e < n && isNameChar(sql[e])) ++e;
      // A colon with no name after it, as in "a : b", falls through and stays in the text.
      if (e > s) {
        out.Names.push_back(sql.substr(s, e - s));
        out.Text += '?';
        i = e;
        continue;
      }
    }
    out.Text += c;
    ++i;
  }
  return out;
}
