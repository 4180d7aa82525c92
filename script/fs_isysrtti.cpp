// Built-in script routines and types.
#include "fs_isysrtti.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Collation.h"
#include "DateUtils.h"
#include "DisplayFocus.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "Utf8.h"

// Supplies the script engine with its built-in types, constants and routines. The constructor
// registers each routine by its script declaration together with one of a few group functions, and
// that function picks the branch by comparing the routine's name in capitals. Arguments are read
// by position from the call helper, the result goes back as a Variant, and var parameters are
// written back through the same helper. Requests that could grow large are checked against the
// run's limits before the memory is taken. The random engine and the message procedure are shared
// by the whole process, not held per script.
TOVANI_IMPLEMENT_CLASS(TfsSysFunctions, TfsRTTIModule)

namespace {

// Returns a reference, so the same function serves for reading and for setting the procedure. The
// static inside it is built on first use, which keeps it usable from other code that runs during
// static initialization.
TfsShowMessageProc& ShowMessageProc() {
  static TfsShowMessageProc proc;
  return proc;
}

std::mt19937_64& RandomEngine() {
  // The seed is fixed, so until a script calls Randomize each process produces the same sequence
  // of Random values. Because the engine is shared, Randomize in one script also changes what the
  // others draw.
  static std::mt19937_64 engine(0x5EED);
  return engine;
}

[[noreturn]] void InvalidOp() { throw EInvalidOp("Invalid floating point operation"); }

// The C++ math functions report a bad argument or an overflow by returning NaN or infinity. This
// turns such a result into an exception the script can catch: Sqrt(-1) gives NaN and raises here.
double Checked(double v) {
  if (std::isnan(v) || std::isinf(v)) InvalidOp();
  return v;
}

Int64 ToInt64(double v) {
  // Casting a double outside the Int64 range is undefined in C++, so the range is tested first.
  // The test is written as a negation because every comparison with NaN is false, which makes NaN
  // fail it too. Both limits are exclusive.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) InvalidOp();
  return Int64(v);
}

// Narrows a date or time part for the encoders. Without the range check the cast would wrap
// silently: 65536 would become 0 and -1 would become 65535. Whether the number is a possible month
// or hour is not decided here.
Word ToWord(const Variant& v) {
  Integer i = v.AsInteger();
  if (i < 0 || i > 65535) throw EConvertError("Invalid argument to date encode");
  return Word(i);
}

// Keeps a result marked as a date instead of a bare floating point number. The mark matters to
// later calls: ValidDate, for one, takes a separate branch for values of kind varDate.
Variant DateValue(TDateTime d) { return Variant::FromDate(d); }

// --- ctConv: IntToStr .. DateTimeToStr
Variant ConvFunctions(const String& name, TfsMethodHelper* c) {
  // Names arrive in capitals, so a branch added here must spell its name that way. A name that
  // matches no branch yields an empty Variant and no error, as in the other group functions.
  if (name == "INTTOSTR") return Variant(IntToStr(c->ParamValue(0).AsInt64()));
  if (name == "FLOATTOSTR") return Variant(FloatToStr(c->ParamValue(0).AsDouble()));
  if (name == "DATETOSTR") return Variant(DateToStr(c->ParamValue(0).AsDateTime()));
  if (name == "TIMETOSTR") return Variant(TimeToStr(c->ParamValue(0).AsDateTime()));
  if (name == "DATETIMETOSTR") return Variant(DateTimeToStr(c->ParamValue(0).AsDateTime()));
  return Variant();
}

// --- StrToInt .. StrToDateTime
Variant StrToFunctions(const String& name, TfsMethodHelper* c) {
  // Every routine of this group takes its text from parameter 0, so it is converted once before
  // the name is looked at.
  String s = VarToStr(c->ParamValue(0));
  if (name == "STRTOINT") return Variant(StrToInt(s));
  if (name == "STRTOINT64") return Variant(StrToInt64(s));
  if (name == "STRTOFLOAT") return Variant(double(StrToFloat(s)));
  if (name == "STRTODATE") return DateValue(StrToDate(s));
  if (name == "STRTOTIME") return DateValue(StrToTime(s));
  if (name == "STRTODATETIME") return DateValue(StrToDateTime(s));
  return Variant();
}

// --- ctFormat
Variant FormatFunctions(const String& name, TfsMethodHelper* c) {
  if (name == "FORMAT") {
    // The script's format text goes to our own Format, never to printf. What
    // the result can be is asked of the run's memory before it is made: a
    // width of a megabyte takes a dozen bytes of format.
    const String fmt = VarToStr(c->ParamValue(0));
    // The argument list in a refers to storage held by args, so args has to stay alive until
    // Format has returned. The estimate and the real formatting must get the same text, arguments
    // and settings, or the check would be about a different result.
    TfsTaggedValues args(c->ParamValue(1), fmt);
    const auto& a = args.Args();
    fsCheckMemoryRequest(FormatResultBytes(fmt, a.data(), a.size(), FormatSettings()));
    String s = Format(fmt, a.data(), a.size(), FormatSettings());
    fsCheckStringSize(s.size());
    return Variant(std::move(s));
  }
  if (name == "FORMATFLOAT") return Variant(VarFormatFloat(VarToStr(c->ParamValue(0)), c->ParamValue(1)));
  if (name == "FORMATDATETIME") {
    // A letter of the format can stand for a whole date and time.
    const String fmt = VarToStr(c->ParamValue(0));
    // Reserves 64 bytes for each character of the format, so a format of 10 characters asks for
    // 640 bytes before any text is built.
    fsCheckMemoryRequest(Int64(fmt.size()) * 64);
    return Variant(FormatDateTime(fmt, c->ParamValue(1).AsDateTime()));
  }
  if (name == "FORMATMASKTEXT")
    return Variant(fsFormatMaskText(VarToStr(c->ParamValue(0)), VarToStr(c->ParamValue(1))));
  return Variant();
}

// --- ctDate
Variant DateFunctions(const String& name, TfsMethodHelper* c) {
  if (name == "ENCODEDATE")
    return DateValue(EncodeDate(ToWord(c->ParamValue(0)), ToWord(c->ParamValue(1)), ToWord(c->ParamValue(2))));
  // A procedure with var parameters: parameter 0 is the date, and the parts go back through
  // positions 1 to 3. These positions follow the order of the declaration registered in the
  // constructor, so the two must change together.
  if (name == "DECODEDATE") {
    Word y, m, d;
    DecodeDate(c->ParamValue(0).AsDateTime(), y, m, d);
    c->SetParamValue(1, Variant(Integer(y)));
    c->SetParamValue(2, Variant(Integer(m)));
    c->SetParamValue(3, Variant(Integer(d)));
    return Variant();
  }
  if (name == "ENCODETIME")
    return DateValue(EncodeTime(ToWord(c->ParamValue(0)), ToWord(c->ParamValue(1)), ToWord(c->ParamValue(2)),
                                ToWord(c->ParamValue(3))));
  if (name == "DECODETIME") {
    Word h, m, s, ms;
    DecodeTime(c->ParamValue(0).AsDateTime(), h, m, s, ms);
    c->SetParamValue(1, Variant(Integer(h)));
    c->SetParamValue(2, Variant(Integer(m)));
    c->SetParamValue(3, Variant(Integer(s)));
    c->SetParamValue(4, Variant(Integer(ms)));
    return Variant();
  }
  if (name == "DATE") return DateValue(Date());
  if (name == "TIME") return DateValue(Time());
  if (name == "NOW") return DateValue(Now());
  if (name == "DAYOFWEEK") return Variant(DayOfWeek(c->ParamValue(0).AsDateTime()));
  if (name == "ISLEAPYEAR") return Variant(IsLeapYear(ToWord(c->ParamValue(0))));
  if (name == "DAYSINMONTH") {
    static const Integer days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Integer y = c->ParamValue(0).AsInteger(), m = c->ParamValue(1).AsInteger();
    // Must come before the table is read, since m - 1 is used as the index and month 0 or 13 would
    // reach outside the twelve entries.
    if (m < 1 || m > 12) throw EConvertError("Invalid month " + IntToStr(m));
    Integer n = days[m - 1];
    // IsLeapYear takes a Word, so a year outside 0 to 65535 is not passed to it and its February
    // keeps 28 days. For year 2024 and month 2 the table gives 28 and the leap day makes it 29.
    if (m == 2 && y >= 0 && y <= 65535 && IsLeapYear(Word(y))) ++n;
    return Variant(n);
  }
  return Variant();
}

// Lowers the whole text, then raises the first letter and each letter that follows a space: "anna
// MARIA" becomes "Anna Maria". Only a space starts a new word, so a letter after a hyphen or a tab
// stays small, and only a to z are raised.
String NameCase(const String& s) {
  String r = AnsiLowerCase(s);
  // The loop below uses one index for both strings, which needs equal lengths. If the locale-aware
  // lowering changed the number of bytes, the plain LowerCase is used instead.
  if (r.size() != s.size()) r = LowerCase(s);
  auto upper = [](char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch; };
  for (size_t i = 0; i < s.size() && i < r.size(); ++i)
    if (i == 0 || s[i - 1] == ' ') r[i] = upper(s[i]);
  return r;
}

// --- ctString
Variant StringFunctions(const String& name, TfsMethodHelper* c) {
  if (name == "LENGTH") {
    // An array answers with the number of elements in its first dimension, so bounds 0 to 4 give
    // 5. Anything else is measured as its text: the number 123 gives 3.
    Variant v = c->ParamValue(0);
    if (v.IsArray()) return Variant(v.HighBound(1) - v.LowBound(1) + 1);
    return Variant(Integer(VarToStr(v).size()));
  }
  if (name == "COPY")
    return Variant(Copy(VarToStr(c->ParamValue(0)), c->ParamValue(1).AsInteger(), c->ParamValue(2).AsInteger()));
  if (name == "POS") return Variant(Pos(VarToStr(c->ParamValue(0)), VarToStr(c->ParamValue(1))));
  if (name == "DELETE" || name == "DELETESTR") {
    String s = VarToStr(c->ParamValue(0));
    Delete(s, c->ParamValue(1).AsInteger(), c->ParamValue(2).AsInteger());
    // The edit was made on a local copy, so the script's variable changes only through this write.
    // Both names, Delete and DeleteStr, share the branch.
    c->SetParamValue(0, Variant(s));
    return Variant();
  }
  // The text to insert is parameter 0 and the target is parameter 1, which is also the one written
  // back. The joined size is checked first, because Insert would otherwise already have grown the
  // string.
  if (name == "INSERT") {
    String s2 = VarToStr(c->ParamValue(1));
    const String s = VarToStr(c->ParamValue(0));
    fsCheckStringSize(s2.size() + s.size());
    Insert(s, s2, c->ParamValue(2).AsInteger());
    c->SetParamValue(1, Variant(s2));
    return Variant();
  }
  if (name == "UPPERCASE") return Variant(AnsiUpperCase(VarToStr(c->ParamValue(0))));
  if (name == "LOWERCASE") return Variant(AnsiLowerCase(VarToStr(c->ParamValue(0))));
  if (name == "TRIM") return Variant(Trim(VarToStr(c->ParamValue(0))));
  if (name == "NAMECASE") return Variant(NameCase(VarToStr(c->ParamValue(0))));
  if (name == "COMPARETEXT") {
    int r = AnsiCompareText(VarToStr(c->ParamValue(0)), VarToStr(c->ParamValue(1)));
    // Reduces the comparison to exactly -1, 0 or 1, so scripts can test for these values whatever
    // magnitude the collation returns.
    return Variant(Integer(r < 0 ? -1 : r > 0 ? 1 : 0));
  }
  // Only the low byte counts: 321 is 256 + 65 and gives the same character as 65, "A".
  if (name == "CHR") return Variant(String(1, char(c->ParamValue(0).AsInteger() & 0xFF)));
  if (name == "ORD") {
    String s = VarToStr(c->ParamValue(0));
    // The cast to unsigned char keeps bytes above 127 positive, so byte 0xE9 gives 233 and not
    // -23. An empty string gives 0.
    return Variant(Integer(s.empty() ? 0 : static_cast<unsigned char>(s[0])));
  }
  if (name == "SETLENGTH") {
    Variant v = c->ParamValue(0);
    Integer len = c->ParamValue(1).AsInteger();
    // A negative length is treated as 0. This has to happen before the conversions to size_t
    // below, where -1 would turn into a huge number.
    if (len < 0) len = 0;
    // What the new length adds is asked of the run's memory first.
    if (v.Kind() == varString || v.Kind() == varOleStr) {
      String s = VarToStr(v);
      if (size_t(len) > s.size()) fsCheckStringSize(size_t(len));
      // Growing fills with spaces, shrinking cuts the end. Only growth was checked against the
      // limit, as a shorter string needs no more room.
      s.resize(size_t(len), ' ');
      c->SetParamValue(0, Variant(s));
    } else {
      if (!v.IsArray()) throw EfsScriptError("SetLength needs a string or an array");
      fsCheckMemoryRequest(Int64(len) * Int64(sizeof(Variant)));
      // Redim takes the new upper bound, not a count, and applies to the last dimension: with a
      // lower bound of 1 and a length of 5 the upper bound becomes 1 + 5 - 1 = 5. The lower bound
      // stays as it was.
      v.Redim(v.LowBound(v.DimCount()) + len - 1);
      c->SetParamValue(0, v);
    }
    return Variant();
  }
  return Variant();
}

// --- ctMath
Variant MathFunctions(const String& name, TfsMethodHelper* c) {
  // Answered before the line below reads parameter 0, because Pi is declared without parameters.
  if (name == "PI") return Variant(3.1415926535897932385);
  double e = c->ParamValue(0).AsDouble();
  // Under the default rounding mode nearbyint takes halves to the even neighbour, so 2.5 gives 2
  // and 3.5 gives 4. The integer is then cut to its low 32 bits: 4294967297 comes out as 1. Only
  // values beyond Int64, NaN and infinity raise.
  if (name == "ROUND") return Variant(Integer(uint32_t(uint64_t(ToInt64(std::nearbyint(Checked(e)))))));
  if (name == "TRUNC") return Variant(Integer(uint32_t(uint64_t(ToInt64(std::trunc(Checked(e)))))));
  if (name == "INT") return Variant(std::trunc(e));
  // The fraction keeps the sign of the argument, since trunc cuts toward zero: -2.75 - (-2) gives
  // -0.75.
  if (name == "FRAC") return Variant(e - std::trunc(e));
  if (name == "SQRT") return Variant(Checked(std::sqrt(e)));
  if (name == "ABS") return Variant(std::fabs(e));
  if (name == "SIN") return Variant(std::sin(e));
  if (name == "COS") return Variant(std::cos(e));
  if (name == "ARCTAN") return Variant(std::atan(e));
  if (name == "TAN") return Variant(std::sin(e) / std::cos(e));
  if (name == "EXP") return Variant(Checked(std::exp(e)));
  if (name == "LN") {
    // Tested before the call, so zero and negative arguments raise instead of producing minus
    // infinity or NaN.
    if (e <= 0) InvalidOp();
    return Variant(std::log(e));
  }
  return Variant();
}

// --- ctOther and VarToStr
Variant OtherFunctions(const String& name, TfsMethodHelper* c) {
  if (name == "VARTOSTR") return Variant(VarToStr(c->ParamValue(0)));
  if (name == "INC" || name == "DEC") {
    Variant v = c->ParamValue(0), d = c->ParamValue(1);
    c->SetParamValue(0, name == "INC" ? v + d : v - d);
    return Variant();
  }
  if (name == "RAISEEXCEPTION") throw Exception(VarToStr(c->ParamValue(0)));
  if (name == "SHOWMESSAGE") {
    String text = VarToStr(c->ParamValue(0));
    // An installed procedure replaces the message box entirely. Without one, the text is converted
    // to UTF-16 for the wide Windows call, and w must live until the box is closed.
    if (ShowMessageProc()) {
      ShowMessageProc()(text);
    } else {
      std::u16string w = Utf8ToUtf16(text);
      THideAtOnceScope hide;
      MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(w.c_str()), L"", MB_OK | MB_TASKMODAL);
    }
    return Variant();
  }
  if (name == "RANDOMIZE") {
    // The shift binds tighter than the exclusive or, so the process id lands in the upper 32 bits
    // and the tick count fills the lower ones. Two processes that seed in the same tick therefore
    // still get different sequences.
    RandomEngine().seed(uint64_t(GetTickCount64()) ^ uint64_t(GetCurrentProcessId()) << 32);
    return Variant();
  }
  // The range is half open: 0 can occur, 1 is excluded.
  if (name == "RANDOM") return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(RandomEngine()));
  if (name == "VALIDINT") {
    Integer i;
    return Variant(TryStrToInt(VarToStr(c->ParamValue(0)), i));
  }
  if (name == "VALIDFLOAT") {
    Extended e;
    return Variant(TryStrToFloat(VarToStr(c->ParamValue(0)), e));
  }
  if (name == "VALIDDATE") {
    Variant v = c->ParamValue(0);
    TDateTime d;
    try {
      // A date value is first written as text and then parsed like any other input. An Exception
      // raised during the conversion is answered with False, so the script gets a plain yes or no.
      String text = v.Kind() == varDate ? DateToStr(v.AsDateTime()) : VarToStr(v);
      return Variant(TryStrToDate(text, d));
    } catch (const Exception&) {
      return Variant(false);
    }
  }
  if (name == "CREATEOLEOBJECT") return fsCreateOleObject(VarToStr(c->ParamValue(0)), c->Prog);
  if (name == "VARARRAYCREATE") {
    Variant b = c->ParamValue(0);
    if (!b.IsArray()) throw EfsScriptError("VarArrayCreate needs an array of bounds");
    std::vector<Integer> bounds;
    // Collects the bounds as a flat list of low and high pairs, one pair for each dimension. The
    // loop follows the array's own bounds, so it need not start at 0. An empty list or an odd
    // number of bounds is refused next.
    for (Integer i = b.LowBound(); i <= b.HighBound(); ++i) bounds.push_back(b.GetElement(i).AsInteger());
    if (bounds.empty() || bounds.size() % 2 != 0) throw EVariantArrayCreateError("Error creating variant or safe array");
    Int64 total = 1;
    for (size_t i = 0; i < bounds.size(); i += 2) {
      // Computed in Int64, because the difference of two Integer bounds may not fit in 32 bits.
      // The pairs 0, 9 and 1, 3 give 10 and 3, together 30 elements. An upper bound one below the
      // lower gives 0 elements and is accepted; anything lower raises.
      Int64 n = Int64(bounds[i + 1]) - bounds[i] + 1;
      if (n < 0) throw EVariantArrayCreateError("Error creating variant or safe array");
      // Past what an array may hold the product could overflow: the
      // Variant library refuses such arrays.
      total = std::min<Int64>(total * n, Int64(1) << 40);
    }
    fsCheckMemoryRequest(total * Int64(sizeof(Variant)));
    return VarArrayCreate(bounds, TVarType(c->ParamValue(1).AsInteger()));
  }
  if (name == "VARTYPE") return Variant(Integer(c->ParamValue(0).VType()));
  return Variant();
}

using Group = Variant (*)(const String&, TfsMethodHelper*);

// Adapts a group function to the engine's handler type. The object and class arguments are dropped
// because these routines belong to no object; the name is passed on, as it is what selects the
// branch.
TfsCallerMethodHandler Handler(Group g) {
  return [g](TObject*, TClass, const String& name, TfsMethodHelper* caller) { return g(name, caller); };
}

}  // namespace

// Passing an empty procedure brings the message box back, since ShowMessage tests the stored one
// at each call.
void fsSetShowMessageProc(TfsShowMessageProc Proc) { ShowMessageProc() = std::move(Proc); }

// Walks the mask and fills its fields with the characters of the value in turn, copying the other
// mask characters as literals. Mask "000-000;0;_" with value "123456" gives "123-456". The index
// into the value moves separately from the index into the mask.
String fsFormatMaskText(const String& EditMask, const String& Value) {
  // Mask fields: the mask, whether literals are kept in the value ("0" not),
  // and the blank character.
  String mask = EditMask;
  bool saveLiterals = true;
  char blank = '_';
  {
    size_t semi = mask.rfind(';');
    // The settings are found from the end, so semicolons earlier in the mask remain part of it.
    // With fewer than two semicolons nothing is split off and the defaults hold. A semicolon at
    // position 0 is handled apart, because semi - 1 would wrap around and the search would cover
    // the whole mask.
    size_t semi2 = semi == String::npos || semi == 0 ? String::npos : mask.rfind(';', semi - 1);
    if (semi2 != String::npos) {
      String save = mask.substr(semi2 + 1, semi - semi2 - 1);
      String bl = mask.substr(semi + 1);
      saveLiterals = save != "0";
      if (!bl.empty()) blank = bl[0];
      mask = mask.substr(0, semi2);
    }
  }
  String out;
  size_t v = 0;
  int caseMode = 0;   // 1 upper, -1 lower
  for (size_t i = 0; i < mask.size(); ++i) {
    char m = mask[i];
    switch (m) {
      case '!': continue;
      case '>':
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        continue;
      case '<': caseMode = -1; continue;
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#': {
        // A field takes the next character of the value without testing it against the mask
        // letter. Once the value is used up the blank stands in: mask "000;0;_" with value "12"
        // gives "12_".
        char ch = v < Value.size() ? Value[v++] : blank;
        if (caseMode == 1 && ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        if (caseMode == -1 && ch >= 'A' && ch <= 'Z') ch = char(ch + 32);
        out += ch;
        continue;
      }
      default: break;
    }
    char lit = m;
    // A backslash makes the next mask character a literal and skips it, so "\0" prints 0 and is
    // not read as a field. An escaped colon or slash likewise stays as written, while an unescaped
    // one becomes the separator of the current format settings.
    if (m == '\\' && i + 1 < mask.size()) lit = mask[++i];
    else if (m == ':') lit = FormatSettings().TimeSeparator;
    else if (m == '/') lit = FormatSettings().DateSeparator;
    else if (m == '_') lit = ' ';
    out += lit;
    // When the value carries the literals itself, its matching character is passed over. With mask
    // "000-000" and value "123-456" the hyphen would otherwise land in the fourth field. The
    // comparison uses the literal after replacement, so a date must contain the current separator
    // to match.
    if (saveLiterals && v < Value.size() && Value[v] == lit) ++v;
  }
  return out;
}

// Registers everything in dependency order: the type names come before the constants, variables
// and routine declarations that mention them.
TfsSysFunctions::TfsSysFunctions(TfsScript* S) : TfsRTTIModule(S) {
  for (const char* t : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor"}) S->AddType(t, fvtInt);
  S->AddType("Boolean", fvtBool);
  for (const char* t : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
    S->AddType(t, fvtFloat);
  S->AddType("Char", fvtChar);
  S->AddType("String", fvtString);
  S->AddType("Variant", fvtVariant);
  S->AddType("Pointer", fvtVariant);
  S->AddType("Array", fvtArray);
  S->AddType("Constructor", fvtConstructor);

  S->AddConst("True", "Boolean", Variant(true));
  S->AddConst("False", "Boolean", Variant(false));
  S->AddConst("nil", "Variant", fsNil());
  S->AddConst("Null", "Variant", Variant::Null());

  S->Add("__StringHelper", new TfsStringHelper);
  S->Add("__ArrayHelper", new TfsArrayHelper("__ArrayHelper", -1, fvtVariant, String()));

  // The try statement stores the caught exception's class and message in these two variables by
  // name, so the spelling here must match the one used there.
  S->AddVariable("ExceptionClassName", "String", Variant(String()));
  S->AddVariable("ExceptionMessage", "String", Variant(String()));

  const String conv = "ctConv", date = "ctDate", fmt = "ctFormat", str = "ctString", math = "ctMath",
               other = "ctOther";
  // The group function given here must contain a branch for the declared name. A wrong pairing
  // still registers, but the call then returns an empty Variant. The category is separate from
  // this and plays no part in choosing the branch.
  auto add = [&](const char* decl, const String& cat, Group g) { S->AddMethod(decl, Handler(g), cat); };
  add("function IntToStr(i: Integer): String", conv, ConvFunctions);
  add("function FloatToStr(e: Extended): String", conv, ConvFunctions);
  add("function DateToStr(e: Extended): String", conv, ConvFunctions);
  add("function TimeToStr(e: Extended): String", conv, ConvFunctions);
  add("function DateTimeToStr(e: Extended): String", conv, ConvFunctions);
  // Listed with the conversions but served by OtherFunctions, which holds its branch;
  // ConvFunctions has none for it.
  add("function VarToStr(v: Variant): String", conv, OtherFunctions);
  add("function StrToInt(s: String): Integer", conv, StrToFunctions);
  add("function StrToInt64(s: String): Integer", conv, StrToFunctions);
  add("function StrToFloat(s: String): Extended", conv, StrToFunctions);
  add("function StrToDate(s: String): Extended", conv, StrToFunctions);
  add("function StrToTime(s: String): Extended", conv, StrToFunctions);
  add("function StrToDateTime(s: String): Extended", conv, StrToFunctions);
  add("function Format(Fmt: String; Args: array): String", fmt, FormatFunctions);
  add("function FormatFloat(Fmt: String; Value: Extended): String", fmt, FormatFunctions);
  add("function FormatDateTime(Fmt: String; DateTime: TDateTime): String", fmt, FormatFunctions);
  add("function FormatMaskText(EditMask: string; Value: string): string", fmt, FormatFunctions);
  add("function EncodeDate(Year, Month, Day: Word): TDateTime", date, DateFunctions);
  add("procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", date, DateFunctions);
  add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", date, DateFunctions);
  add("procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", date, DateFunctions);
  add("function Date: TDateTime", date, DateFunctions);
  add("function Time: TDateTime", date, DateFunctions);
  add("function Now: TDateTime", date, DateFunctions);
  add("function DayOfWeek(aDate: TDateTime): Integer", date, DateFunctions);
  add("function IsLeapYear(Year: Word): Boolean", date, DateFunctions);
  add("function DaysInMonth(nYear, nMonth: Integer): Integer", date, DateFunctions);
  add("function Length(s: Variant): Integer", str, StringFunctions);
  add("function Copy(s: String; from, count: Integer): String", str, StringFunctions);
  add("function Pos(substr, s: String): Integer", str, StringFunctions);
  add("procedure Delete(var s: String; from, count: Integer)", str, StringFunctions);
  add("procedure DeleteStr(var s: String; from, count: Integer)", str, StringFunctions);
  add("procedure Insert(s: String; var s2: String; pos: Integer)", str, StringFunctions);
  add("function Uppercase(s: String): String", str, StringFunctions);
  add("function Lowercase(s: String): String", str, StringFunctions);
  add("function Trim(s: String): String", str, StringFunctions);
  add("function NameCase(s: String): String", str, StringFunctions);
  add("function CompareText(s, s1: String): Integer", str, StringFunctions);
  add("function Chr(i: Integer): Char", str, StringFunctions);
  add("function Ord(ch: Char): Integer", str, StringFunctions);
  add("procedure SetLength(var S: Variant; L: Integer)", str, StringFunctions);
  add("function Round(e: Extended): Integer", math, MathFunctions);
  add("function Trunc(e: Extended): Integer", math, MathFunctions);
  add("function Int(e: Extended): Integer", math, MathFunctions);
  add("function Frac(X: Extended): Extended", math, MathFunctions);
  add("function Sqrt(e: Extended): Extended", math, MathFunctions);
  add("function Abs(e: Extended): Extended", math, MathFunctions);
  add("function Sin(e: Extended): Extended", math, MathFunctions);
  add("function Cos(e: Extended): Extended", math, MathFunctions);
  add("function ArcTan(X: Extended): Extended", math, MathFunctions);
  add("function Tan(X: Extended): Extended", math, MathFunctions);
  add("function Exp(X: Extended): Extended", math, MathFunctions);
  add("function Ln(X: Extended): Extended", math, MathFunctions);
  add("function Pi: Extended", math, MathFunctions);
  // The handler reads parameter 1 unconditionally, so the default of 1 has to stay in the
  // declaration for calls with a single argument. The same holds for Dec.
  add("procedure Inc(var i: Integer; incr: Integer = 1)", other, OtherFunctions);
  add("procedure Dec(var i: Integer; decr: Integer = 1)", other, OtherFunctions);
  add("procedure RaiseException(Param: String)", other, OtherFunctions);
  add("procedure ShowMessage(Msg: Variant)", other, OtherFunctions);
  add("procedure Randomize", other, OtherFunctions);
  add("function Random: Extended", other, OtherFunctions);
  add("function ValidInt(cInt: String): Boolean", other, OtherFunctions);
  add("function ValidFloat(cFlt: String): Boolean", other, OtherFunctions);
  add("function ValidDate(cDate: String): Boolean", other, OtherFunctions);
  add("function CreateOleObject(ClassName: String): Variant", other, OtherFunctions);
  add("function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", other, OtherFunctions);
  add("function VarType(V: Variant): Integer", other, OtherFunctions);

  // VarType returns the bare type number, and these names let a script compare it. The last
  // entries are bits or masks: varTypeMask covers the low 12 bits and varArray lies above them, so
  // 8195 masked with 4095 leaves 3, varInteger.
  static const struct { const char* Name; Integer Value; } codes[] = {
      {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4},
      {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9},
      {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
      {"varByte", 17}, {"varWord", 18}, {"varLongWord", 19}, {"varInt64", 20}, {"varStrArg", 72},
      {"varString", 256}, {"varAny", 257}, {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384}};
  for (const auto& c : codes) S->AddConst(c.Name, "Integer", Variant(c.Value));
}
