#include "frxXMLSerializer.h"

#include <windows.h>
#undef GetProp
#undef SetProp

#include <cmath>

#include "CodePage.h"
#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "Variant.h"
#include "frxClass.h"
#include "frxRes.h"
#include "frxUnicodeUtils.h"
#include "frxUtils.h"
#include "frxXML.h"

TOVANI_IMPLEMENT_CLASS(TfrxFixupItem, TObject)
TOVANI_IMPLEMENT_CLASS(TfrxXMLSerializer, TObject)

namespace {

// Memo views keep their text in the wide-string list "Memo"; the serializer
// stores it as the UTF-8 attribute "Text".
TfrxWideStrings* MemoLines(TPersistent* Obj) {
  if (!frxIsKindOf(Obj, "TfrxCustomMemoView")) return nullptr;
  const TPropInfo* p = GetPropInfo(Obj, "Memo");
  if (!p || p->Kind() != tkClass || !p->GetObj) return nullptr;
  TObject* v = p->GetObj(Obj);
  return v && v->Is<TfrxWideStrings>() ? static_cast<TfrxWideStrings*>(v) : nullptr;
}

// The text of a list as it is stored: without the line break that ends its
// last line, so that it reads back as the same lines. A last line that is
// empty keeps it: without it the line would be lost.
String StoredListText(String s) {
  const bool lastLineEmpty = s == "\r\n" || (s.size() >= 4 && s.compare(s.size() - 4, 4, "\r\n\r\n") == 0);
  if (!lastLineEmpty && s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
  return s;
}

// An attribute value: a "&quot;" in it is kept as those six characters, so
// that every value reads back as it was.
String EscapeValue(const String& Bytes) { return frxEscapeXMLText(Bytes, true); }

bool IsAscii(const String& S) {
  for (unsigned char c : S)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// Documents written before hold "?" where a character reference is written
// now, and read as they did.
String frxStringToXMLValue(const String& S) {
  if (IsAscii(S)) return EscapeValue(S);
  const std::string bytes = Utf8ToGbk(S);
  if (GbkToUtf8(bytes) == S) return EscapeValue(bytes);
  String out, run;
  size_t i = 0;
  while (i < S.size()) {
    const size_t start = i;
    const char32_t cp = Utf8Decode(S, i);
    const String ch = S.substr(start, i - start);
    if (cp < 0x80 || (cp != 0xFFFD && GbkToUtf8(Utf8ToGbk(ch)) == ch)) {
      run += ch;
      continue;
    }
    out += EscapeValue(Utf8ToGbk(run));
    run.clear();
    // A byte that is no UTF-8 is written as what reading it gives.
    out += "&#" + std::to_string(uint32_t(cp)) + ";";
  }
  return out + EscapeValue(Utf8ToGbk(run));
}

namespace {

bool IsStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString || k == tkUString; }

// Marks a report object as being written for the lifetime of the guard.
class TWritingGuard {
 public:
  explicit TWritingGuard(TPersistent* Obj) {
    if (Obj && Obj->Is<TfrxComponent>()) {
      FComp = static_cast<TfrxComponent*>(Obj);
      FWas = FComp->BeingWritten();
      FComp->SetBeingWritten(true);
    }
  }
  ~TWritingGuard() {
    if (FComp) FComp->SetBeingWritten(FWas);
  }
  TWritingGuard(const TWritingGuard&) = delete;
  TWritingGuard& operator=(const TWritingGuard&) = delete;

 private:
  TfrxComponent* FComp = nullptr;
  bool FWas = false;
};

bool SameVariant(const Variant& a, const Variant& b) {
  bool aNone = a.IsEmpty() || a.IsNull(), bNone = b.IsEmpty() || b.IsNull();
  if (aNone || bNone) return a.IsNull() == b.IsNull() && a.IsEmpty() == b.IsEmpty();
  return VarSameValue(a, b);
}

}  // namespace

TfrxXMLSerializer::TfrxXMLSerializer(TStream* AStream)
    : FStream(AStream), FErrors(std::make_unique<TStringList>()) {
  FErrors->SetSorted(true);
  FErrors->SetDuplicates(dupIgnore);
}

TfrxXMLSerializer::~TfrxXMLSerializer() = default;

TReader* TfrxXMLSerializer::Reader() {
  if (!FReader) {
    FReaderStream = std::make_unique<TMemoryStream>();
    FReader = std::make_unique<TReader>(FReaderStream.get());
  }
  return FReader.get();
}

TfrxComponent* TfrxXMLSerializer::RootFrx() const {
  return FRoot && FRoot->Is<TfrxComponent>() ? static_cast<TfrxComponent*>(FRoot) : nullptr;
}

String TfrxXMLSerializer::StringToXML(const String& S) const { return frxStringToXMLValue(S); }

// Character references name Unicode characters: a text in code page 936 is
// converted before its references are replaced.
String TfrxXMLSerializer::StringFromXML(const String& S) const {
  return frxUnescapeXMLText(LegacyStrings ? GbkToUtf8(S) : S);
}

// ---------------------------------------------------------------------------
// Writing attributes

String TfrxXMLSerializer::PropertyText(TPersistent* Obj, const TPropInfo* Prop, const String& Prefix,
                                       TPersistent* Ancestor) {
  // The ancestor is compared only where it has the property.
  TPersistent* anc = Ancestor && Prop->Owner && Ancestor->InheritsFrom(Prop->Owner) ? Ancestor : nullptr;
  auto attr = [&](const String& value) {
    return value.empty() ? String() : " " + Prefix + Prop->Name + "=\"" + value + "\"";
  };
  switch (Prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkSet:
    case tkEnumeration: {
      Int64 v = Prop->GetOrd(Obj);
      bool skip = anc ? v == Prop->GetOrd(anc) : (Prop->Default != NoDefault && v == Prop->Default);
      if (skip && !WriteDefaults) return String();
      if (Prop->Kind() == tkEnumeration) return attr(GetEnumName(Prop->PropType, Integer(v)));
      return attr(IntToStr(v));
    }
    case tkFloat: {
      double v = Prop->GetFloat(Obj);
      if (anc && std::fabs(v - Prop->GetFloat(anc)) < 1e-6 && !WriteDefaults) return String();
      return attr(frxFloatToXMLText(v));
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      String v = Prop->GetStr(Obj);
      if (anc && v == Prop->GetStr(anc) && !WriteDefaults) return String();
      return attr(StringToXML(v));
    }
    case tkVariant: {
      Variant v = Prop->GetVar(Obj);
      if (anc && SameVariant(v, Prop->GetVar(anc)) && !WriteDefaults) return String();
      return attr(StringToXML(VarToStr(v)));
    }
    case tkClass:
      break;
    default:
      return String();   // methods, 64-bit integers and the rest are not stored
  }

  TClass declared = GetObjectPropClass(Prop);
  if (!declared) return String();
  TObject* value = Prop->GetObj(Obj);
  TObject* ancValue = anc ? Prop->GetObj(anc) : nullptr;
  if (declared->InheritsFrom(TComponent::StaticClass())) {
    auto* ref = static_cast<TComponent*>(value);
    auto* ancRef = static_cast<TComponent*>(ancValue);
    if (anc) {
      if (!ref && !ancRef) return String();
      if (ref && ancRef && SameText(ref->Name(), ancRef->Name())) return String();
      if (!ref) return attr("nil");
    }
    if (!ref) return String();
    return attr(frxComponentReferenceText(FRoot, ref));
  }
  if (!declared->InheritsFrom(TPersistent::StaticClass()) || !value) return String();
  if (value->Is<TStrings>()) {
    String text = static_cast<TStrings*>(value)->Text();
    if (ancValue && ancValue->Is<TStrings>() && static_cast<TStrings*>(ancValue)->Text() == text) return String();
    String v = StringToXML(StoredListText(text));
    return v.empty() ? String() : " " + Prefix + Prop->Name + ".Text=\"" + v + "\"";
  }
  if (value->Is<TfrxWideStrings>()) return String();
  TPersistent* nestedAnc = ancValue && ancValue->Is<TPersistent>() ? static_cast<TPersistent*>(ancValue) : nullptr;
  return ObjectToAttributes(static_cast<TPersistent*>(value), Prefix + Prop->Name + ".", nestedAnc);
}

String TfrxXMLSerializer::DefinedPropertiesHex(TPersistent* Obj, Cardinal* Checksum) {
  TMemoryStream mem;
  TWriter writer(&mem);
  writer.SetRoot(FRoot);
  writer.WriteDefinedProperties(Obj);
  if (mem.Size() == 0) return String();
  if (Checksum) *Checksum = frxStreamChecksum32(&mem);
  return frxStreamToHex(&mem);
}

String TfrxXMLSerializer::ObjectToAttributes(TPersistent* Obj, const String& Prefix, TPersistent* Ancestor) {
  if (!Obj) return String();
  if (!FRoot && Obj->Is<TComponent>()) FRoot = static_cast<TComponent*>(Obj);
  if (!Ancestor && AncestorLookup && Obj->Is<TComponent>())
    Ancestor = AncestorLookup(static_cast<TComponent*>(Obj)->Name());
  TWritingGuard objGuard(Obj);
  TWritingGuard ancGuard(Ancestor);

  String result;
  for (const TPropInfo* p : GetPropList(Obj, tkProperties)) {
    if (!p->HasGetter() || !p->IsStored(Obj)) continue;
    result += PropertyText(Obj, p, Prefix, Ancestor);
  }

  if (TfrxWideStrings* memo = MemoLines(Obj)) {
    TfrxWideStrings* ancMemo = Ancestor ? MemoLines(Ancestor) : nullptr;
    if (!ancMemo || ancMemo->Text() != memo->Text())
      result += " Text=\"" + EscapeValue(StoredListText(Utf16ToUtf8(memo->Text()))) + "\"";
  }

  Cardinal crc = 0;
  String data = DefinedPropertiesHex(Obj, &crc);
  if (!data.empty()) {
    Cardinal ancCrc = 0;
    if (!Ancestor || DefinedPropertiesHex(Ancestor, &ancCrc).empty() || ancCrc != crc)
      result += " " + Prefix + "PropData=\"" + data + "\"";
  }
  return result;
}

// ---------------------------------------------------------------------------
// Reading attributes

namespace {

// Each attribute of an attribute text, in order: Each(name, value) with the
// value as written. Malformed text raises when it is met.
template <class F>
void ForEachAttribute(const String& Text, F&& Each) {
  size_t i = 0;
  const size_t n = Text.size();
  // An attribute written without its value would be read as no attribute,
  // or would swallow the name of the next one: the object would be built
  // with less than the text says, and lose what it shows when its prepared
  // pages are saved and read back. Such text is malformed.
  // A name in a message is cut short: a damaged or hostile file may hold
  // one of megabytes, which no message box shows.
  auto shown = [](const String& Name) {
    return Utf8Escaped(Utf8Length(Name) > 40 ? Utf8Left(Name, 40) + "..." : Name);
  };
  auto valueless = [&](const String& Name) {
    throw TfrxInvalidXMLException("报表文件格式错误: 属性 " + shown(Name) + " 没有值");
  };
  // Attributes are parted by blanks, or line breaks in a tag written over
  // several lines.
  static const char kBlanks[] = " \t\r\n";
  while (i < n) {
    i = Text.find_first_not_of(kBlanks, i);
    if (i == String::npos) break;
    size_t eq = Text.find('=', i);
    if (eq == String::npos) valueless(Trim(Text.substr(i)));
    String name = Text.substr(i, eq - i);
    name.erase(name.find_last_not_of(kBlanks) + 1);
    if (name.empty()) throw TfrxInvalidXMLException("报表文件格式错误: 属性没有名字");
    if (size_t blank = name.find_first_of(kBlanks); blank != String::npos) valueless(name.substr(0, blank));
    // Values stand in double quotes, as the program writes them. One in
    // single quotes (a template written by hand) is refused in words: read
    // as no value it would leave the object with less than its text says,
    // and the search for attributes by name knows double quotes only.
    const size_t open = Text.find_first_not_of(kBlanks, eq + 1);
    if (open != String::npos && Text[open] == '\'')
      throw TfrxInvalidXMLException("报表文件格式错误: 属性 " + shown(name) + " 的值写在单引号中, 属性的值要写在双引号中");
    if (open == String::npos || Text[open] != '"') valueless(name);
    // A value without its closing quote would take the rest of the tag.
    // (A tag ends at its first ">": one written inside a value by hand
    // cuts the value there.)
    const size_t close = Text.find('"', open + 1);
    if (close == String::npos)
      throw TfrxInvalidXMLException("报表文件格式错误: 属性 " + shown(name) +
                                    " 的值没有结尾的双引号, 值中的 > 要写成 &gt;");
    String value = Text.substr(open + 1, close - open - 1);
    i = close + 1;
    Each(name, value);
  }
}

}  // namespace

void TfrxXMLSerializer::AttributesToObject(const String& Text, TPersistent* Obj) {
  ForEachAttribute(Text, [&](const String& Name, const String& Value) { ReadAttribute(Obj, Name, Value); });
}

void TfrxXMLSerializer::CheckAttributes(const String& Text) {
  ForEachAttribute(Text, [](const String&, const String&) {});
}

void TfrxXMLSerializer::ReadAttribute(TPersistent* Obj, const String& Name, const String& Value) {
  // "Font.Name": walk the sub-objects; an unknown segment leaves a name
  // that matches nothing.
  TPersistent* target = Obj;
  size_t start = 0;
  for (;;) {
    size_t dot = Name.find('.', start);
    if (dot == String::npos) break;
    const TPropInfo* p = GetPropInfo(target, Name.substr(start, dot - start));
    TObject* sub = (p && p->Kind() == tkClass && p->GetObj) ? p->GetObj(target) : nullptr;
    if (!sub || !sub->Is<TPersistent>()) break;
    target = static_cast<TPersistent*>(sub);
    start = dot + 1;
  }
  try {
    DispatchAttribute(target, Name.substr(start), Value);
  } catch (const Exception& e) {
    FErrors->Add(e.Message());
  }
}

// ---------------------------------------------------------------------------
// Prepared attribute texts

struct TfrxPreparedAttributes {
  enum TKind { akText, akLeft, akTop, akWidth, akHeight, akOrd, akFloat, akString, akVariant, akMemoText };
  struct TStep {
    TKind Kind = akText;
    String Name, Raw;                     // as written (akText reads them as text)
    String Value;                         // a string value converted
    std::u16string Lines;                 // a memo's text converted
    std::vector<const TPropInfo*> Path;   // the sub-objects walked to the property
    std::vector<TClass> PathClasses;      // and their classes, checked when read
    const TPropInfo* Prop = nullptr;
    Int64 Ord = 0;
    double Float = 0;
  };
  TClass Class = nullptr;
  String Text;
  std::vector<TStep> Steps;
};

std::shared_ptr<const TfrxPreparedAttributes> TfrxXMLSerializer::PrepareAttributes(TClass Class, const String& Attrs) {
  auto prepared = std::make_shared<TfrxPreparedAttributes>();
  prepared->Class = Class;
  prepared->Text = Attrs;
  if (!Class || !Class->Factory || !Class->InheritsFrom(TfrxComponent::StaticClass())) return prepared;
  // An object of the class shows the sub-objects the names walk through.
  std::unique_ptr<TfrxComponent> sample(static_cast<TfrxComponent*>(Class->Factory()));
  sample->AfterConstruction();
  using TStep = TfrxPreparedAttributes::TStep;
  std::vector<std::pair<String, String>> attributes;
  try {
    ForEachAttribute(Attrs, [&](const String& Name, const String& Value) { attributes.emplace_back(Name, Value); });
  } catch (const Exception&) {
    return prepared;   // malformed: read as text, which raises again
  }
  for (auto& [name, raw] : attributes) {
    TStep step;
    step.Name = name;
    step.Raw = raw;
    TPersistent* target = sample.get();
    size_t start = 0;
    bool walked = true;
    for (;;) {
      size_t dot = name.find('.', start);
      if (dot == String::npos) break;
      const TPropInfo* p = GetPropInfo(target, name.substr(start, dot - start));
      TObject* sub = (p && p->Kind() == tkClass && p->GetObj) ? p->GetObj(target) : nullptr;
      if (!sub || !sub->Is<TPersistent>()) {
        walked = false;
        break;
      }
      step.Path.push_back(p);
      step.PathClasses.push_back(sub->ClassType());
      target = static_cast<TPersistent*>(sub);
      start = dot + 1;
    }
    const String last = name.substr(start);
    // Names DispatchAttribute treats by themselves (geometry aside), and
    // values that do not convert, are read as text, as before.
    const bool special = last == "Text" || last == "PropData" || last == "Name" ||
                         (last.size() == 1 && (last[0] == 'x' || last[0] == 'u'));
    // A memo's lines, as DispatchAttribute reads "Text" into a memo view.
    if (walked && last == "Text" && !target->Is<TStrings>() && !target->Is<TfrxWideStrings>() && MemoLines(target)) {
      step.Lines = Utf8ToUtf16(frxUnescapeXMLText(step.Raw));
      step.Kind = TfrxPreparedAttributes::akMemoText;
    }
    if (walked && !special) {
      try {
        if (last.size() == 1 && target->Is<TfrxComponent>() &&
            (last[0] == 'l' || last[0] == 't' || last[0] == 'w' || last[0] == 'h')) {
          step.Float = frxParseFloat(step.Raw);
          step.Kind = last[0] == 'l'   ? TfrxPreparedAttributes::akLeft
                      : last[0] == 't' ? TfrxPreparedAttributes::akTop
                      : last[0] == 'w' ? TfrxPreparedAttributes::akWidth
                                       : TfrxPreparedAttributes::akHeight;
        } else if (last.size() > 1 || !target->Is<TfrxComponent>()) {
          const TPropInfo* p = GetPropInfo(target, last);
          if (p && p->HasSetter()) {
            step.Prop = p;
            switch (p->Kind()) {
              case tkInteger:
              case tkChar:
              case tkWChar:
              case tkSet:
                step.Ord = StrToInt64(step.Raw);
                step.Kind = TfrxPreparedAttributes::akOrd;
                break;
              case tkEnumeration: {
                Integer v;
                if (!TryStrToInt(step.Raw, v)) v = GetEnumValue(p->PropType, step.Raw);
                if (v >= p->PropType->MinValue && v <= p->PropType->MaxValue) {
                  step.Ord = v;
                  step.Kind = TfrxPreparedAttributes::akOrd;
                }
                break;
              }
              case tkFloat:
                step.Float = frxParseFloat(step.Raw);
                step.Kind = TfrxPreparedAttributes::akFloat;
                break;
              case tkString:
              case tkLString:
              case tkWString:
              case tkUString:
                step.Value = StringFromXML(step.Raw);
                step.Kind = TfrxPreparedAttributes::akString;
                break;
              case tkVariant:
                step.Value = StringFromXML(step.Raw);
                step.Kind = TfrxPreparedAttributes::akVariant;
                break;
              default:
                break;
            }
          }
        }
      } catch (const Exception&) {
        step.Kind = TfrxPreparedAttributes::akText;   // its error is met when it is read
        step.Prop = nullptr;
      }
    }
    if (step.Kind == TfrxPreparedAttributes::akText) {
      step.Path.clear();
      step.PathClasses.clear();
    }
    prepared->Steps.push_back(std::move(step));
  }
  return prepared;
}

void TfrxXMLSerializer::ReadPreparedAttributes(const TfrxPreparedAttributes& Attrs, TPersistent* Obj) {
  if (Obj->ClassType() != Attrs.Class || (Attrs.Steps.empty() && !Attrs.Text.empty()))
    return AttributesToObject(Attrs.Text, Obj);
  using A = TfrxPreparedAttributes;
  for (const A::TStep& step : Attrs.Steps) {
    if (step.Kind == A::akText) {
      ReadAttribute(Obj, step.Name, step.Raw);
      continue;
    }
    TPersistent* target = Obj;
    bool same = true;
    for (size_t k = 0; k < step.Path.size() && same; ++k) {
      TObject* sub = step.Path[k]->GetObj(target);
      same = sub && sub->ClassType() == step.PathClasses[k];
      if (same) target = static_cast<TPersistent*>(sub);
    }
    if (!same) {   // a sub-object this object made otherwise: read as text
      ReadAttribute(Obj, step.Name, step.Raw);
      continue;
    }
    try {
      switch (step.Kind) {
        case A::akLeft: static_cast<TfrxComponent*>(target)->SetLeft(step.Float); break;
        case A::akTop: static_cast<TfrxComponent*>(target)->SetTop(step.Float); break;
        case A::akWidth: static_cast<TfrxComponent*>(target)->SetWidth(step.Float); break;
        case A::akHeight: static_cast<TfrxComponent*>(target)->SetHeight(step.Float); break;
        case A::akOrd: SetOrdProp(target, step.Prop, step.Ord); break;
        case A::akFloat: SetFloatProp(target, step.Prop, step.Float); break;
        case A::akString: SetStrProp(target, step.Prop, step.Value); break;
        case A::akVariant: SetVariantProp(target, step.Prop, Variant(step.Value)); break;
        case A::akMemoText:
          if (TfrxWideStrings* memo = MemoLines(target)) memo->SetText(step.Lines);
          else ReadAttribute(Obj, step.Name, step.Raw);
          break;
        default: break;
      }
    } catch (const Exception& e) {
      FErrors->Add(e.Message());
    }
  }
}

void TfrxXMLSerializer::DispatchAttribute(TPersistent* Obj, const String& Name, const String& Value) {
  auto* comp = Obj->Is<TfrxComponent>() ? static_cast<TfrxComponent*>(Obj) : nullptr;
  // A memo's lines, looked up only for the attributes that may write them.
  TfrxWideStrings* memo = nullptr;
  if ((Name.size() == 1 && (Name[0] == 'x' || Name[0] == 'u')) || Name == "Text") memo = MemoLines(Obj);
  if (Name.size() == 1) {
    char c = Name[0];
    if (comp && (c == 'l' || c == 't' || c == 'w' || c == 'h')) {
      Extended v = frxParseFloat(Value);
      if (c == 'l') comp->SetLeft(v);
      else if (c == 't') comp->SetTop(v);
      else if (c == 'w') comp->SetWidth(v);
      else comp->SetHeight(v);
      return;
    }
    if (memo && c == 'x') return memo->SetText(Utf8ToUtf16(frxUnescapeXMLText(GbkToUtf8(Value))));
    if (memo && c == 'u') return memo->SetText(Utf8ToUtf16(frxUnescapeXMLText(Value)));
  }
  if (Name == "Text") {
    if (Obj->Is<TStrings>()) return static_cast<TStrings*>(Obj)->SetText(StringFromXML(Value));
    if (Obj->Is<TfrxWideStrings>())
      return static_cast<TfrxWideStrings*>(Obj)->SetText(Utf8ToUtf16(frxUnescapeXMLText(GbkToUtf8(Value))));
    if (memo) return memo->SetText(Utf8ToUtf16(frxUnescapeXMLText(Value)));
  }
  if (Name == "PropData") return ReadPropData(Obj, Value);
  if (Name == "Name" && Obj->Is<TfrxReport>()) return;

  const TPropInfo* p = GetPropInfo(Obj, Name);
  if (!p || !p->HasSetter()) return;
  switch (p->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkSet:
      SetOrdProp(Obj, p, StrToInt64(Value));
      break;
    case tkEnumeration: {
      Integer v;
      if (!TryStrToInt(Value, v)) v = GetEnumValue(p->PropType, Value);
      // A value the type does not know is refused: the property keeps its value.
      if (v < p->PropType->MinValue || v > p->PropType->MaxValue)
        throw EPropertyError("Invalid value " + Value + " of property " + Obj->ClassName() + "." + p->Name);
      SetOrdProp(Obj, p, v);
      break;
    }
    case tkFloat:
      SetFloatProp(Obj, p, frxParseFloat(Value));
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(Obj, p, StringFromXML(Value));
      break;
    case tkClass: {
      TClass declared = GetObjectPropClass(p);
      if (declared && declared->InheritsFrom(TComponent::StaticClass())) AddPendingReference(Obj, p, Value);
      break;
    }
    case tkVariant:
      SetVariantProp(Obj, p, Variant(StringFromXML(Value)));
      break;
    default:
      break;
  }
}

void TfrxXMLSerializer::ReadPropData(TPersistent* Obj, const String& Hex) {
  // Defined properties may hold attribute texts with data of their own
  // (collections); a nested read gets a reader of its own.
  const bool nested = FReadingPropData;
  std::unique_ptr<TMemoryStream> localStream;
  std::unique_ptr<TReader> localReader;
  TMemoryStream* stream;
  TReader* reader;
  if (nested) {
    localStream = std::make_unique<TMemoryStream>();
    localReader = std::make_unique<TReader>(localStream.get());
    localReader->SetRoot(FRoot);
    localReader->BeginReferences();
    stream = localStream.get();
    reader = localReader.get();
  } else {
    reader = Reader();
    stream = FReaderStream.get();
  }
  FReadingPropData = true;
  try {
    stream->SetSize(0);
    frxHexToStream(Hex, stream);
    Int64 size = stream->Size();
    stream->SetPosition(0);
    while (stream->Position() < size) reader->ReadProperty(Obj);
    if (nested) reader->FixupReferences();
  } catch (const std::exception&) {
    // Defined-property data that cannot be read is dropped.
  }
  FReadingPropData = nested;
}

// ---------------------------------------------------------------------------
// References

void TfrxXMLSerializer::AddPendingReference(TPersistent* Target, const TPropInfo* Prop, const String& RefName) {
  auto f = std::make_unique<TfrxFixupItem>();
  f->Target = Target;
  f->Prop = Prop;
  f->RefName = RefName;
  FFixups.push_back(std::move(f));
}

void TfrxXMLSerializer::ClearPendingReferences() { FFixups.clear(); }

void TfrxXMLSerializer::ResolveReferences() {
  std::vector<std::unique_ptr<TfrxFixupItem>> fixups;
  fixups.swap(FFixups);
  for (auto& f : fixups) {
    TComponent* found = nullptr;
    if (TfrxComponent* root = RootFrx()) found = root->FindObject(f->RefName);
    if (!found) found = frxLookupComponent(FRoot, f->RefName);
    if (!found) continue;
    try {
      SetObjectProp(f->Target, f->Prop, found);
    } catch (const Exception& e) {
      FErrors->Add(e.Message());
    }
  }
  if (FReader) {
    FReader->FixupReferences();
    FReader->EndReferences();
  }
}

// ---------------------------------------------------------------------------
// Trees

namespace {
TfrxComponent* TreeTopOf(TfrxComponent* C) {
  while (C->Parent()) C = C->Parent();
  return C;
}
}  // namespace

void TfrxXMLSerializer::ReadTree(TfrxXMLItem* Item, TfrxComponent* Component, std::vector<TfrxComponent*>& Loaded) {
  Component->SetIsLoading(true);
  AttributesToObject(Item->AttrText(), Component);
  Loaded.push_back(Component);
  for (Integer i = 0; i < Item->Count(); ++i) {
    TfrxXMLItem* child = Item->Items(i);
    const String& elem = child->Name();
    bool inherited = SameText(elem, "inherited");
    TClass cls = nullptr;
    if (!inherited) {
      cls = GetClass(elem);
      if (!cls || !cls->InheritsFrom(TfrxComponent::StaticClass())) {
        FErrors->Add(frxGetResources()->Get("xrCantFindClass") + " " + elem);
        continue;
      }
    }
    // A text object holds no objects: what a file puts there would be
    // prepared but neither kept in prepared pages nor shown.
    if (Component->Is<TfrxCustomMemoView>()) {
      FErrors->Add(Component->Name() + " 中不能放入 " + elem + " " + child->GetProp("Name"));
      continue;
    }
    TComponent* existing = FRoot ? FRoot->FindComponent(child->GetProp("Name")) : nullptr;
    // An object of the name that is out of the tree being read (a host took
    // it out of the report and may still hold it) gives its name up to the
    // file's object, which is made afresh: read into, it would stay out of
    // the tree and keep what the file leaves at its defaults.
    if (existing && existing->Is<TfrxComponent>() &&
        TreeTopOf(static_cast<TfrxComponent*>(existing)) != TreeTopOf(Component)) {
      existing->SetName(String());
      existing = nullptr;
    }
    if (existing && !existing->Is<TfrxComponent>())
      throw EInvalidCast("Invalid class typecast: " + existing->ClassName() + " is no report object");
    auto* c = static_cast<TfrxComponent*>(existing);
    if (!c) {
      if (inherited) continue;
      c = static_cast<TfrxComponent*>(cls->Factory());
      c->AfterConstruction();
      c->AttachTo(Component);
    }
    ReadTree(child, c, Loaded);
  }
}

void TfrxXMLSerializer::ReadComponentTree(TfrxComponent* Component, TfrxXMLItem* Item) {
  if (!FRoot) FRoot = Component;
  std::unique_ptr<TfrxXMLDocument> doc;
  if (!Item) {
    doc = std::make_unique<TfrxXMLDocument>();
    doc->LoadFromStream(FStream);
    LegacyStrings = doc->LegacyVersion();
    Item = doc->Root();
  }
  TReader* reader = Reader();
  reader->SetRoot(FRoot);
  reader->BeginReferences();
  std::vector<TfrxComponent*> loaded;
  try {
    ReadTree(Item, Component, loaded);
    ResolveReferences();
  } catch (...) {
    for (TfrxComponent* c : loaded) c->SetIsLoading(false);
    ClearPendingReferences();
    reader->EndReferences();
    throw;
  }
  for (TfrxComponent* c : loaded) {
    c->SetIsLoading(false);
    if (!c->Is<TfrxReport>()) c->Loaded();
  }
}

void TfrxXMLSerializer::WriteComponentTree(TfrxComponent* Component, bool SaveChildren, TfrxXMLItem* Item,
                                           bool SaveAsClass) {
  if (!FRoot) FRoot = Component;
  std::unique_ptr<TfrxXMLDocument> doc;
  if (!Item) {
    doc = std::make_unique<TfrxXMLDocument>();
    doc->SetIndented(true);
    Item = doc->Root();
  }
  std::function<void(TfrxComponent*, TfrxXMLItem*, bool)> write = [&](TfrxComponent* c, TfrxXMLItem* node,
                                                                        bool top) {
    node->SetName(c->IsAncestor() && !SaveAsClass ? String("inherited") : c->ClassName());
    String attrs = ObjectToAttributes(c);
    node->SetAttrText(top ? attrs : "Name=\"" + c->Name() + "\"" + attrs);
    if (!SaveChildren) return;
    TList* children = c->Objects();
    for (Integer i = 0; i < children->Count(); ++i)
      write(static_cast<TfrxComponent*>(children->Items(i)), node->Add(), false);
  };
  write(Component, Item, true);
  if (doc) doc->SaveToStream(FStream);
}

// ---------------------------------------------------------------------------
// One-line texts

String TfrxXMLSerializer::ComponentToText(TfrxComponent* Component) {
  return Component->ClassName() + ObjectToAttributes(Component);
}

void TfrxXMLSerializer::WriteComponent(TfrxComponent* Component) {
  String s = "<" + ComponentToText(Component) + "/>";
  FStream->WriteBuffer(s.data(), LongInt(s.size()));
}

TfrxComponent* TfrxXMLSerializer::CreateComponentFromText(TfrxComponent* NewOwner, const String& Text,
                                                         bool SkipReferences) {
  FRoot = NewOwner;
  String text = Trim(Text);
  if (text.empty()) return nullptr;
  size_t blank = text.find(' ');
  String className = text.substr(0, blank);
  String attrs = blank == String::npos ? String() : text.substr(blank + 1);
  return CreateComponentOfClass(NewOwner, FindClass(className), attrs, String(), SkipReferences);
}

TfrxComponent* TfrxXMLSerializer::CreateComponentOfClass(TfrxComponent* NewOwner, TClass Class, const String& Attrs,
                                                         const String& More, bool SkipReferences) {
  return CreateComponent(
      NewOwner, Class,
      [&](TfrxComponent* c) {
        AttributesToObject(Attrs, c);
        if (!More.empty()) AttributesToObject(More, c);
      },
      SkipReferences);
}

TfrxComponent* TfrxXMLSerializer::CreateComponentOfClass(TfrxComponent* NewOwner, TClass Class,
                                                         const TfrxPreparedAttributes& Attrs, const String& More,
                                                         bool SkipReferences) {
  return CreateComponent(
      NewOwner, Class,
      [&](TfrxComponent* c) {
        ReadPreparedAttributes(Attrs, c);
        if (!More.empty()) AttributesToObject(More, c);
      },
      SkipReferences);
}

TfrxComponent* TfrxXMLSerializer::CreateComponent(TfrxComponent* NewOwner, TClass Class,
                                                  const std::function<void(TfrxComponent*)>& Read,
                                                  bool SkipReferences) {
  FRoot = NewOwner;
  TClass cls = Class;
  if (!cls->InheritsFrom(TfrxComponent::StaticClass()) || !cls->Factory)
    throw EClassNotFound("Class " + String(cls->ClassName()) + " not found");
  auto* c = static_cast<TfrxComponent*>(cls->Factory());
  c->AfterConstruction();
  c->AttachTo(NewOwner);
  TReader* reader = Reader();
  reader->SetRoot(FRoot);
  reader->BeginReferences();
  c->SetIsLoading(true);
  auto finish = [&] {
    if (SkipReferences) {
      ClearPendingReferences();
      reader->EndReferences();
    } else {
      ResolveReferences();
    }
    c->SetIsLoading(false);
    if (!c->Is<TfrxReport>()) c->Loaded();
  };
  try {
    Read(c);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return c;
}

void TfrxXMLSerializer::ReadObjectText(TComponent* Root, TPersistent* Obj, const String& Text) {
  if (!FRoot) FRoot = Root;
  TReader* reader = Reader();
  reader->SetRoot(Root);
  reader->BeginReferences();
  AttributesToObject(Text, Obj);
  ResolveReferences();
}
