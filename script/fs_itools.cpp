// Compile error texts, the language registry, type compatibility, literal
// conversion and routine declaration parsing.
#include "fs_itools.h"

#include <algorithm>

#include "FormatSettings.h"
#include "SysUtils.h"
#include "fs_iinterpreter.h"
#include "fs_iparser.h"
#include "fs_ibasic.h"
#include "fs_icpp.h"
#include "fs_ijs.h"
#include "fs_ipascal.h"

// Shared tools for the compiler and the run time. The message texts and the language registry are
// process-wide state that later calls can replace; the other routines work from their arguments
// and the script passed in. Type checks go from AssignmentCompatible through KindsCompatible to
// IsDerivedClassName, which asks the script for its classes. ParseMethodDeclaration turns a
// declaration text into an item with parameters, using TypeOf for the kinds and LiteralToVariant
// for the defaults. TfsTaggedValues turns Variants into Format arguments and owns the texts they
// point into.
String SLangNotFound, SInvalidLanguage, SIdRedeclared, SUnknownType, SIncompatibleTypes, SIdUndeclared,
    SClassRequired, SIndexRequired, SStringError, SClassError, SArrayRequired, SVarRequired, SNotEnoughParams,
    STooManyParams, SLeftCantAssigned, SForError, SEventError;

// The engine's own texts. The report library gives them the texts of its
// string table (Chinese) when it starts, so that report scripts say their
// errors in the words of the program's users.
void fsResetMessages() {
  // ScriptLanguageGrammar passes this text to Format with a single text argument, so a replacement
  // may hold one %s and no other placeholder.
  SLangNotFound = "Language '%s' not found";
  SInvalidLanguage = "Invalid language definition";
  SIdRedeclared = "Identifier redeclared: ";
  SUnknownType = "Unknown type: ";
  SIncompatibleTypes = "Incompatible types";
  SIdUndeclared = "Undeclared identifier: ";
  SClassRequired = "Class type required";
  SIndexRequired = "Index required";
  SStringError = "Strings doesn't have properties or methods";
  SClassError = "Class %s does not have a default property";
  SArrayRequired = "Array type required";
  SVarRequired = "Variable required";
  SNotEnoughParams = "Not enough actual parameters";
  STooManyParams = "Too many actual parameters";
  SLeftCantAssigned = "Left side cannot be assigned to";
  SForError = "For loop variable must be numeric variable";
  SEventError = "Event handler must be a procedure";
}

namespace {
// Runs the reset during static initialisation. It must stay below the definitions of the strings:
// objects of one source file are constructed in order of definition, and the reset assigns to
// them.
const bool messagesSet = (fsResetMessages(), true);

struct Language {
  String Name, Grammar;
};

// A static inside a function is built on the first call, so a language can be registered from
// another source file's static initialiser, whatever order those run in.
std::vector<Language>& Languages() {
  // The built-in languages register when the registry is first used.
  static std::vector<Language> list{{"JScript", JScriptGrammar()},
                                     {"RodidOdazav", RodidOdazavGrammar()},
                                     {"R++Orodiv", RppOrodivGrammar()},
                                     {"PascalScript", PascalScriptGrammar()}};
  return list;
}
}  // namespace

void AddScriptLanguage(const String& Name, const String& Grammar) {
  for (Language& l : Languages())
    if (SameText(l.Name, Name)) {
      // Only the grammar changes. Adding "jscript" keeps the entry's place in the list and its
      // listed name "JScript".
      l.Grammar = Grammar;
      return;
    }
  Languages().push_back({Name, Grammar});
}

String ScriptLanguageGrammar(const String& Name) {
  for (const Language& l : Languages())
    if (SameText(l.Name, Name)) return l.Grammar;
  throw Exception(Format(SLangNotFound, {fsMessageText(Name)}));
}

std::vector<String> ScriptLanguageNames() {
  std::vector<String> names;
  for (const Language& l : Languages()) names.push_back(l.Name);
  return names;
}

// ---------------------------------------------------------------------------
// Types

TfsVarType TypeOf(const String& TypeName, TfsScript* Prog) {
  // With no script there is nowhere to look names up, so even "Integer" comes back as fvtClass.
  if (!Prog) return fvtClass;
  return Prog->TypeOf(TypeName);
}

bool IsDerivedClassName(const String& Target, const String& Source, TfsScript* Prog) {
  if (!Prog) return false;
  TfsClassVariable* t = Prog->FindClass(Target);
  TfsClassVariable* s = Prog->FindClass(Source);
  if (!t || !s) return false;
  if (t == s) return true;
  // When both classes have a class reference, its answer is final and the registered names are not
  // consulted.
  if (t->ClassRef && s->ClassRef) return s->ClassRef->InheritsFrom(t->ClassRef);
  // Classes without class references: follow the registered ancestor names.
  for (TfsClassVariable* c = s; c; c = Prog->FindClass(c->AncestorName)) {
    if (c == t) return true;
    // An empty ancestor name marks the top of the chain; stop before looking it up.
    if (c->AncestorName.empty()) break;
  }
  return false;
}

bool KindsCompatible(TfsVarType T, const String& TName, TfsVarType S, const String& SName, TfsScript* Prog) {
  switch (T) {
    case fvtInt: return S == fvtInt || S == fvtFloat || S == fvtVariant || S == fvtEnum;
    case fvtBool: return S == fvtBool || S == fvtVariant;
    case fvtFloat: return S == fvtInt || S == fvtFloat || S == fvtVariant;
    case fvtChar:
    case fvtString: return S == fvtChar || S == fvtString || S == fvtVariant;
    // Direction matters: a derived class fits a target of its ancestor's type, but an ancestor
    // does not fit a target of the derived type.
    case fvtClass: return S == fvtVariant || (S == fvtClass && IsDerivedClassName(TName, SName, Prog));
    case fvtArray: return S == fvtArray || S == fvtVariant;
    case fvtVariant: return true;
    // Integers fit every enumeration, but one enumeration fits another only when their type names
    // match, ignoring case.
    case fvtEnum: return S == fvtInt || S == fvtVariant || (S == fvtEnum && SameText(TName, SName));
    case fvtConstructor: return false;
  }
  return false;
}

bool AssignmentCompatible(TfsCustomVariable* Item, TfsCustomVariable* Expr, TfsScript* Prog) {
  // Must come before KindsCompatible, which accepts this pair for operators. Only the declared
  // kind is tested, so a Variant expression passes whatever it holds at run time.
  if (Item->Typ == fvtInt && Expr->Typ == fvtFloat) return false;
  return KindsCompatible(Item->Typ, Item->TypeName, Expr->Typ, Expr->TypeName, Prog);
}

String KindName(TfsVarType Kind, const String& TypeName) {
  switch (Kind) {
    case fvtInt: return "Integer";
    case fvtBool: return "Boolean";
    case fvtFloat: return "Extended";
    case fvtChar: return "Char";
    case fvtString: return "String";
    case fvtClass:
    case fvtEnum: return TypeName;
    case fvtArray: return "Array";
    default: return "Variant";
  }
}

// ---------------------------------------------------------------------------
// Literals and declarations

Variant LiteralToVariant(const String& Token) {
  if (Token.empty()) return Variant::Null();
  // Drops the first and last characters and copies the rest as it stands: 'abc' with its quotes is
  // 5 characters, of which 3 are kept. A lone quote gives an empty string.
  if (Token[0] == '\'') return Variant(Token.size() >= 2 ? Token.substr(1, Token.size() - 2) : String());
  Int64 i;
  if (TryStrToInt64(Token, i)) {
    // 2147483647 still becomes an Integer, while 2147483648 becomes an Int64.
    if (i >= INT32_MIN && i <= INT32_MAX) return Variant(Integer(i));
    return Variant(i);
  }
  // Real numbers are always written with a point, whatever the profile says.
  TFormatSettings fs = FormatSettings();
  // Changes a local copy only. Under a profile with a decimal comma, 1.5 would otherwise not be
  // read as a number.
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = 0;
  Extended e;
  if (TryStrToFloat(Token, e, fs)) return Variant(double(e));
  throw EConvertError("'" + Token + "' is not a valid number");
}

TfsCustomVariable* ParseMethodDeclaration(const String& Syntax, TfsScript* Prog) {
  TfsParser parser;
  parser.SetSourceText(Syntax);
  String kind = parser.ReadWord();
  bool isMacro = false;
  if (kind.size() >= 5 && SameText(kind.substr(0, 5), "macro")) {
    isMacro = true;
    // "macrofunction" becomes "function" with the flag set, so the test below needs to know only
    // the plain word.
    kind = kind.substr(5);
  }
  const bool isFunc = SameText(kind, "function");
  String name = parser.ReadWord();
  String resultType;
  if (isFunc) {
    // Parameters have colons too, so the result type is taken after the last one: in "function
    // F(A: Integer): String" that is String. A second parser reads it, which leaves the main one
    // standing before the parameter list.
    size_t colon = Syntax.rfind(':');
    if (colon != String::npos) {
      TfsParser t;
      t.SetSourceText(Syntax.substr(colon + 1));
      resultType = t.ReadWord();
    }
  }
  auto* item = new TfsCustomVariable(name, TypeOf(resultType, Prog), resultType);
  item->IsMacro = isMacro;
  // The item is a raw pointer until it is returned, and a bad default makes LiteralToVariant
  // raise, so the handler has to delete it.
  try {
    parser.SkipBlanks();
    if (parser.ReadPunctuation() == "(") {
      for (;;) {
        // One group: [var|const] a, b: Type [= default]
        std::vector<String> names;
        bool byRef = false;
        for (;;) {
          String w = parser.ReadWord();
          if (w.empty()) break;
          // "var" and "const" count as modifiers only before the first name of a group. In "var A,
          // B: Integer" both A and B are by reference, and the next group starts again by value.
          if (names.empty() && SameText(w, "var")) {
            byRef = true;
            continue;
          }
          if (names.empty() && SameText(w, "const")) continue;
          names.push_back(w);
          parser.SkipBlanks();
          Integer save = parser.Position();
          if (parser.ReadPunctuation() != ",") {
            // Whatever follows the last name, usually the colon, is put back for the type step
            // below.
            parser.SetPosition(save);
            break;
          }
        }
        parser.SkipBlanks();
        String typeName;
        // Null stands for "no default" from here on, so an identifier that cannot be found leaves
        // the parameter without one.
        Variant def = Variant::Null();
        Integer save = parser.Position();
        if (parser.ReadPunctuation() == ":") {
          typeName = parser.ReadWord();
          parser.SkipBlanks();
          save = parser.Position();
          if (parser.ReadPunctuation() == "=") {
            String tok = parser.ReadNumber();
            if (!tok.empty()) {
              def = LiteralToVariant(tok);
            } else if (!(tok = parser.ReadStringLiteral()).empty()) {
              def = LiteralToVariant(tok);
            } else {
              parser.SkipBlanks();
              Integer p = parser.Position();
              // The minus sign is read as punctuation and joined to the number again, so "= -1"
              // gives the Integer -1. If no number follows, the position goes back and an
              // identifier is tried.
              if (parser.ReadPunctuation() == "-" && !(tok = parser.ReadNumber()).empty()) {
                def = LiteralToVariant("-" + tok);
              } else {
                parser.SetPosition(p);
                String id = parser.ReadWord();
                TfsCustomVariable* v = id.empty() || !Prog ? nullptr : Prog->Find(id);
                def = v ? v->ReadValue() : Variant::Null();
              }
            }
          } else {
            parser.SetPosition(save);
          }
        } else {
          parser.SetPosition(save);
        }
        for (size_t i = 0; i < names.size(); ++i) {
          bool last = i + 1 == names.size();
          // Only the last name of a group takes the default: in "A, B: Integer = 5" B gets 5 and A
          // gets none.
          auto* p = new TfsParamItem(names[i], TypeOf(typeName, Prog), typeName, last && !def.IsNull(), byRef);
          if (last) p->DefValue = def;
          item->Add(p);
        }
        parser.SkipBlanks();
        String punct = parser.ReadPunctuation();
        // Only a semicolon opens another group; a closing bracket, the end of the text or any
        // other punctuation ends the list.
        if (punct != ";") break;
      }
    }
  } catch (...) {
    delete item;
    throw;
  }
  return item;
}

// ---------------------------------------------------------------------------
// Format arguments

namespace {

// A value Format has nothing to print for is refused as a text or a
// number given to the wrong format is, never printed as 0.
[[noreturn]] void Unprintable(const String& Format) {
  throw EConvertError("Format '" + Format + "' invalid or incompatible with argument");
}

void AddTagged(const Variant& v, std::vector<FormatArg>& args, std::vector<String>& texts, const String& Format) {
  if (v.IsArray()) {
    // A set kept as the array of its elements prints as its bits, as a
    // set's Integer does; any other array has nothing to print.
    if (!fsHoldsSet(v)) Unprintable(Format);
    args.emplace_back(Integer(fsSetBits(v, String(), 0)));
    return;
  }
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
      // nil is no number.
      if (fsIsNil(v)) Unprintable(Format);
      args.emplace_back(v.AsInteger());
      break;
    case varInt64: args.emplace_back(v.AsInt64()); break;
    case varSingle: case varDouble: case varCurrency: case varDate: args.emplace_back(v.AsDouble()); break;
    case varString: case varOleStr: case varBoolean: case varEmpty: case varNull:
      // Texts (Booleans as True/False) keep their whole length.
      texts.push_back(VarToStr(v));
      // An empty placeholder that keeps the argument's position and kind. A view of the text taken
      // now could dangle, because texts may move its strings when it grows.
      args.emplace_back(std::string_view());
      break;
    // An object, an interface, an error code.
    default: Unprintable(Format);
  }
}

}  // namespace

TfsTaggedValues::TfsTaggedValues(const Variant& Values, const String& Format) : FArgs(new std::vector<FormatArg>) {
  if (!Values.IsArray()) {
    // A single value counts as a list of one. Null or Empty on its own gives no argument, yet as
    // an array element it is added as a text.
    if (!Values.IsNull() && !Values.IsEmpty()) AddTagged(Values, *FArgs, FTexts, Format);
  } else {
    Integer lo = Values.LowBound(), hi = Values.HighBound();
    for (Integer i = lo; i <= hi; ++i) AddTagged(Values.GetElement(i), *FArgs, FTexts, Format);
  }
  // Point the text arguments at their storage now that it no longer moves.
  size_t t = 0;
  // Texts were stored in argument order, so one counter pairs them: for 5, 'a', 'b' the first
  // argument is skipped and the other two take FTexts[0] and FTexts[1].
  for (FormatArg& a : *FArgs)
    if (a.GetKind() == FormatArg::kString) a = FormatArg(std::string_view(FTexts[t++]));
}

// Defined here because the header only declares FormatArg, and unique_ptr needs the complete type
// to delete the vector.
TfsTaggedValues::~TfsTaggedValues() = default;

String fsMessageText(const String& S) {
  if (S.size() <= MaxMessageText) return S;
  size_t cut = MaxMessageText;
  // Never split a UTF-8 character: back up over its continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(S[cut]) & 0xC0) == 0x80) --cut;
  // If a three-byte character fills bytes 63 to 65, the cut moves from 64 back to 63 and the whole
  // character is dropped. The dots come on top of the limit, so the result has at most 67 bytes.
  return S.substr(0, cut) + "...";
}

void ParseLineColumn(const String& Text, Integer& Line, Integer& Column) {
  Line = Column = 0;
  if (Text.empty()) return;
  size_t colon = Text.find(':');
  Line = StrToIntDef(Text.substr(0, colon), 0);
  if (colon != String::npos) Column = StrToIntDef(Text.substr(colon + 1), 0);
}
