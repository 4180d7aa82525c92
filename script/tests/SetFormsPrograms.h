// Generated script programs over a font's set property (F.Style), the
// elements of its set type, set constructors and Variants that hold them,
// and the Byte and SmallInt properties beside them (F.Charset, C.Cursor),
// in the four script languages. Each program comes with what a model of
// the rules gives it:
// - a constructor is a set where its place asks for one (a set property,
//   a set variable or parameter, the other side of a set operator or of
//   "in"); given to Format, an array or a Variant it is the array of its
//   values, as scripts always had it;
// - + - * of sets (or elements) are union, difference and intersection,
//   = <> <= >= compare sets, "in" asks for an element's bit; beside a set
//   property, + and - take a plain number as a set's bits where they are
//   all its elements, and keep the Integer meaning for any other number
//   (as old templates added a number to a style: F.Style + 100), while *,
//   the comparisons, and, or keep their Integer meaning, as they do
//   between two elements (bits in the order of the elements);
// - sets of untyped Variants (two constructors' arrays) combine as sets
//   and give the array of their elements;
// - a set kept where no type says it is one (a Variant, an untyped
//   variable, a routine's result) is a set beside a set: *, the
//   comparisons and *= work on its elements; beside an operand typed
//   Integer (a literal, an Integer variable), and where a Variant holds a
//   plain number, a kept set's Integer keeps the Integer meaning, while a
//   kept constructor's array meets a number as a set; Format prints a kept
//   set's bits;
// - a value outside a set property's elements, or outside a Byte or
//   SmallInt property's range, ends the run with an error naming it.
// The old integer forms scripts were written in (prop := 5, prop and k,
// e1 + e2, prop >= n, case labels, sets in Variants) keep their values.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Strings.h"
#include "SysUtils.h"

namespace setforms {

// A program and the model's output for it: each value given to Put as
// ShowValue writes it, joined by " | ", then "ok", or "run: " or
// "compile: " and a part of the error's text.
struct Case {
  String Family, Language, Text, Expected;
};

enum Lang { Pascal, Cpp, JS, Basic };
inline const char* const LanguageNames[] = {"PascalScript", "R++Orodiv", "JScript", "RodidOdazav"};

// The elements of TFontStyles and their bits.
inline const char* const Elements[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeout"};
constexpr uint32_t AllStyles = 15;

// Statements and operators of one language.
struct Writer {
  Lang L;
  String Op(const String& PascalOp) const {
    if (L == Pascal || L == Basic) return PascalOp;
    if (PascalOp == "=") return "==";
    if (PascalOp == "<>") return "!=";
    if (PascalOp == "and") return "&&";
    if (PascalOp == "or") return "||";
    if (PascalOp == "xor") return "^";
    return PascalOp;
  }
  String Str(const String& Text) const { return L == Pascal ? "'" + Text + "'" : "\"" + Text + "\""; }
  String End() const { return L == Basic ? "\n" : ";\n"; }
  String Assign(const String& Target, const String& E) const {
    return Target + (L == Pascal ? " := " : " = ") + E + End();
  }
  String Put(const String& E) const { return "Put(" + E + ")" + End(); }
  // One statement each branch.
  String IfElse(const String& Cond, const String& Then, const String& Else) const {
    auto bare = [&](String s) {
      while (!s.empty() && (s.back() == '\n' || s.back() == ';')) s.pop_back();
      return s;
    };
    switch (L) {
      case Pascal: return "if " + Cond + " then " + bare(Then) + " else " + bare(Else) + ";\n";
      case Basic: return "If " + Cond + " Then\n" + Then + "Else\n" + Else + "End If\n";
      default: return "if (" + Cond + ") " + bare(Then) + "; else " + bare(Else) + ";\n";
    }
  }
  // Labels (comma lists) and one statement each, then the other case's.
  String CaseOf(const String& Selector, const std::vector<std::pair<String, String>>& Arms, const String& Else) const {
    String s;
    switch (L) {
      case Pascal:
        s = "case " + Selector + " of\n";
        for (const auto& [labels, stmt] : Arms) s += "  " + labels + ": " + stmt;
        return s + "  else " + Else + "end;\n";
      case Basic:
        s = "Select Case " + Selector + "\n";
        for (const auto& [labels, stmt] : Arms) s += "Case " + labels + ": " + stmt;
        return s + "Case Else: " + Else + "End Select\n";
      default:
        s = "switch (" + Selector + ") {\n";
        for (const auto& [labels, stmt] : Arms) s += "  case " + labels + ": " + stmt;
        return s + "  default: " + Else + "}\n";
    }
  }
  // Declarations: (name, type), the type one of TFontStyles, Variant,
  // Integer, array of Integer; JScript and RodidOdazav declare them
  // untyped. Routines (Function) come before the main block.
  String Program(const std::vector<std::pair<String, String>>& Decls, const String& Body,
                 const String& Routines = String()) const {
    String d;
    switch (L) {
      case Pascal:
        for (const auto& [name, type] : Decls) d += (d.empty() ? "var " : "    ") + name + ": " + type + ";\n";
        return d + Routines + "begin\n" + Body + "end.";
      case Cpp:
        for (const auto& [name, type] : Decls)
          d += (type == "Integer" ? String("int") : type) + " " + name + ";\n";
        return d + Routines + "{\n" + Body + "}\n";
      case JS:
        for (const auto& [name, type] : Decls) d += (d.empty() ? "var " : ", ") + name;
        return Routines + (d.empty() ? d : d + ";\n") + Body;
      case Basic:
        for (const auto& [name, type] : Decls) d += (d.empty() ? "Dim " : ", ") + name;
        return Routines + (d.empty() ? d : d + "\n") + Body;
    }
    return Body;
  }
  // A function of no parameters that gives E, and its call.
  String Function(const String& Name, const String& E) const {
    switch (L) {
      case Pascal: return "function " + Name + ": Variant; begin Result := " + E + " end;\n";
      case Cpp: return "Variant " + Name + "() { return " + E + "; }\n";
      case JS: return "function " + Name + "() { return " + E + "; }\n";
      case Basic: return "Function " + Name + "()\nReturn " + E + "\nEnd Function\n";
    }
    return String();
  }
  String Call(const String& Name) const { return L == Pascal ? Name : Name + "()"; }
  bool Typed() const { return L == Pascal || L == Cpp; }
};

// Texts of the model's values, as the test's runner writes what it is given.
inline String ShowInt(Int64 V) { return IntToStr(V); }
inline String ShowBool(bool B) { return B ? "True" : "False"; }
inline String ShowText(const String& S) { return "'" + S + "'"; }
// The array of a set's elements, one bit each, in their order.
inline String ShowSetArray(uint32_t Bits) {
  String s = "[";
  for (int i = 0; i < 32; ++i)
    if ((Bits >> i) & 1) s += (s.size() > 1 ? "," : "") + IntToStr(Int64(1) << i);
  return s + "]";
}

inline String RangeError(const String& Prop, Int64 Value, const String& Type, Int64 Lo, Int64 Hi) {
  return "run: 属性 " + Prop + " 的值 " + IntToStr(Value) + " 超出 " + Type + " 的范围 (" + IntToStr(Lo) + ".." +
         IntToStr(Hi) + ")";
}

class Generator {
 public:
  explicit Generator(uint32_t Seed) : Rng(Seed) {}

  // Count programs of each family in each language.
  std::vector<Case> Make(int Count) {
    std::vector<Case> cases;
    const std::pair<const char*, void (Generator::*)(const Writer&, Case&)> families[] = {
        {"assign", &Generator::Assign},         {"bitwise", &Generator::Bitwise},
        {"compare", &Generator::CompareNumber}, {"times", &Generator::Times},
        {"plus-number", &Generator::PlusNumber}, {"elements", &Generator::ElementOps},
        {"element-sum", &Generator::ElementSum}, {"case", &Generator::CaseLabels},
        {"format", &Generator::Formats},        {"variant-array", &Generator::VariantArray},
        {"untyped", &Generator::Untyped},       {"typed", &Generator::TypedSets},
        {"outside", &Generator::Outside},       {"ordinal-range", &Generator::OrdinalRange},
        {"kept", &Generator::Kept},
    };
    for (const auto& [name, make] : families)
      for (int l = Pascal; l <= Basic; ++l)
        for (int i = 0; i < Count; ++i) {
          Case c;
          c.Family = name;
          c.Language = LanguageNames[l];
          (this->*make)(Writer{Lang(l)}, c);
          cases.push_back(std::move(c));
        }
    return cases;
  }

 private:
  std::mt19937 Rng;
  int Pick(int N) { return int(Rng() % unsigned(N)); }
  uint32_t Style() { return uint32_t(Pick(16)); }
  int Element() { return Pick(4); }
  static String Joined(const std::vector<String>& Values) {
    String s;
    for (const String& v : Values) s += v + " | ";
    return s;
  }

  // prop := n, in and out of the set's elements.
  void Assign(const Writer& W, Case& C) {
    static const Int64 outside[] = {16, 31, 64, -1, 100000000};
    const Int64 n = Pick(3) ? Int64(Style()) : outside[Pick(5)];
    C.Text = W.Program({}, W.Assign("F.Style", IntToStr(n)) + W.Put("F.Style"));
    C.Expected = n >= 0 && n <= 15 ? ShowInt(n) + " | ok" : RangeError("Style", n, "TFontStyles", 0, 15);
  }

  // prop and k, prop or k, prop xor k: Integer operations on the bits.
  void Bitwise(const Writer& W, Case& C) {
    const uint32_t s = Style(), k = uint32_t(Pick(16));
    String body = W.Assign("F.Style", IntToStr(s));
    std::vector<String> out;
    body += W.Put("F.Style " + W.Op("and") + " " + IntToStr(k));
    out.push_back(ShowInt(s & k));
    body += W.Put(IntToStr(k) + " " + W.Op("or") + " F.Style");
    out.push_back(ShowInt(s | k));
    body += W.Put("F.Style " + W.Op("xor") + " " + IntToStr(k));
    out.push_back(ShowInt(s ^ k));
    C.Text = W.Program({}, body);
    C.Expected = Joined(out) + "ok";
  }

  // prop >= n and its kin with a plain number, as Put and as an if.
  void CompareNumber(const Writer& W, Case& C) {
    static const char* const ops[] = {">=", "<=", "=", "<>", ">", "<"};
    const uint32_t s = Style();
    String body = W.Assign("F.Style", IntToStr(s));
    std::vector<String> out;
    auto test = [](const String& op, Int64 a, Int64 b) {
      return op == ">=" ? a >= b : op == "<=" ? a <= b : op == "=" ? a == b : op == "<>" ? a != b
                                 : op == ">"  ? a > b
                                              : a < b;
    };
    for (int k = 0; k < 3; ++k) {
      const String op = ops[Pick(6)];
      const Int64 n = Pick(17);
      if (Pick(2)) {
        body += W.Put("F.Style " + W.Op(op) + " " + IntToStr(n));
        out.push_back(ShowBool(test(op, s, n)));
      } else {
        body += W.Put(IntToStr(n) + " " + W.Op(op) + " F.Style");
        out.push_back(ShowBool(test(op, n, s)));
      }
    }
    const Int64 n = Pick(17);
    body += W.IfElse("F.Style " + W.Op(">=") + " " + IntToStr(n), W.Put("1"), W.Put("0"));
    out.push_back(ShowInt(s >= n ? 1 : 0));
    C.Text = W.Program({}, body);
    C.Expected = Joined(out) + "ok";
  }

  // prop * n and element * n: Integer products.
  void Times(const Writer& W, Case& C) {
    const uint32_t s = Style();
    const Int64 n = Pick(5), m = Pick(5);
    const int e = Element();
    String body = W.Assign("F.Style", IntToStr(s)) + W.Put("F.Style * " + IntToStr(n)) +
                  W.Put(IntToStr(m) + " * F.Style") + W.Put(String(Elements[e]) + " * " + IntToStr(n));
    C.Text = W.Program({}, body);
    C.Expected = ShowInt(s * n) + " | " + ShowInt(s * m) + " | " + ShowInt((Int64(1) << e) * n) + " | ok";
  }

  // prop + n and prop - n: a number beside a set is that set's bits where
  // they are all its elements, else a number (the Integer meaning).
  void PlusNumber(const Writer& W, Case& C) {
    static const Int64 outside[] = {16, 64, 100, 1000};
    const uint32_t s = Style();
    const Int64 n = Pick(4) ? Int64(Style()) : outside[Pick(4)];
    const int form = Pick(3);
    const String e = form == 0 ? "F.Style + " + IntToStr(n) : form == 1 ? IntToStr(n) + " + F.Style"
                                                                       : "F.Style - " + IntToStr(n);
    C.Text = W.Program({}, W.Assign("F.Style", IntToStr(s)) + W.Put(e));
    if (n > 15) C.Expected = ShowInt(form == 2 ? Int64(s) - n : Int64(s) + n) + " | ok";
    else C.Expected = ShowInt(form == 2 ? s & ~uint32_t(n) : s | uint32_t(n)) + " | ok";
  }

  // Two elements: + - * are set operations, the comparisons those of the
  // elements' order; an element and a number: + is a union.
  void ElementOps(const Writer& W, Case& C) {
    const int a = Element(), b = Element();
    const uint32_t x = 1u << a, y = 1u << b;
    const String ea = Elements[a], eb = Elements[b];
    String body;
    std::vector<String> out;
    switch (Pick(4)) {
      case 0:
        body += W.Put(ea + " + " + eb) + W.Put(ea + " - " + eb) + W.Put(ea + " * " + eb);
        out = {ShowInt(x | y), ShowInt(x & ~y), ShowInt(x & y)};
        break;
      case 1:
        body += W.Put(ea + " " + W.Op(">=") + " " + eb) + W.Put(ea + " " + W.Op("<=") + " " + eb) +
                W.Put(ea + " " + W.Op("<") + " " + eb);
        out = {ShowBool(x >= y), ShowBool(x <= y), ShowBool(x < y)};
        break;
      case 2:
        body += W.Put(ea + " " + W.Op("=") + " " + eb) + W.Put(ea + " " + W.Op("<>") + " " + eb);
        out = {ShowBool(x == y), ShowBool(x != y)};
        break;
      default: {
        const uint32_t n = Style();
        body += W.Put(ea + " + " + IntToStr(n));
        out = {ShowInt(x | n)};
      }
    }
    C.Text = W.Program({}, body);
    C.Expected = Joined(out) + "ok";
  }

  // prop := e1 + e2 (+ e3): the elements' union.
  void ElementSum(const Writer& W, Case& C) {
    const int n = 2 + Pick(2);
    String e;
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) {
      const int k = Element();
      e += (i ? " + " : "") + String(Elements[k]);
      bits |= 1u << k;
    }
    C.Text = W.Program({}, W.Assign("F.Style", e) + W.Put("F.Style"));
    C.Expected = ShowInt(bits) + " | ok";
  }

  // case labels of numbers and elements against the property.
  void CaseLabels(const Writer& W, Case& C) {
    const uint32_t s = Style();
    std::vector<std::pair<String, String>> arms;
    std::vector<uint32_t> taken;
    String result = "0";
    for (int arm = 1; arm <= 3; ++arm) {
      String labels;
      bool hit = false;
      for (int k = 0, n = 1 + Pick(2); k < n; ++k) {
        uint32_t v;
        String text;
        if (Pick(2)) {
          const int e = Element();
          v = 1u << e;
          text = Elements[e];
        } else {
          v = Style();
          text = IntToStr(v);
        }
        if (std::find(taken.begin(), taken.end(), v) != taken.end()) continue;
        taken.push_back(v);
        labels += (labels.empty() ? "" : ", ") + text;
        hit = hit || v == s;
      }
      if (labels.empty()) continue;
      arms.emplace_back(labels, W.Put(IntToStr(arm * 10)));
      if (hit) result = IntToStr(arm * 10);
    }
    C.Text = W.Program({}, W.Assign("F.Style", IntToStr(s)) + W.CaseOf("F.Style", arms, W.Put("0")));
    C.Expected = result + " | ok";
  }

  // Format takes an array of values: a set property, elements and numbers
  // are values there.
  void Formats(const Writer& W, Case& C) {
    const uint32_t s = Style();
    const int a = Element(), b = Element();
    const Int64 size = 8 + Pick(20);
    String body = W.Assign("F.Style", IntToStr(s)) + W.Assign("F.Size", IntToStr(size));
    std::vector<String> out;
    body += W.Put("Format(" + W.Str("%d") + ", [F.Style])");
    out.push_back(ShowText(IntToStr(s)));
    body += W.Put("Format(" + W.Str("%s %d") + ", [" + W.Str("style") + ", F.Style])");
    out.push_back(ShowText("style " + IntToStr(s)));
    body += W.Put("Format(" + W.Str("%d,%d") + ", [" + Elements[a] + ", " + Elements[b] + "])");
    out.push_back(ShowText(IntToStr(1 << a) + "," + IntToStr(1 << b)));
    body += W.Put("Format(" + W.Str("%d-%d") + ", [F.Size, F.Style])");
    out.push_back(ShowText(IntToStr(size) + "-" + IntToStr(s)));
    C.Text = W.Program({}, body);
    C.Expected = Joined(out) + "ok";
  }

  // A Variant (or an array of Integer) given a constructor holds its
  // values, read by index.
  void VariantArray(const Writer& W, Case& C) {
    const uint32_t s = Style();
    const int a = Element(), b = Element();
    const Int64 size = 8 + Pick(20);
    String body = W.Assign("F.Style", IntToStr(s)) + W.Assign("F.Size", IntToStr(size));
    std::vector<std::pair<String, String>> decls = {{"v", "Variant"}, {"w", "Variant"}};
    body += W.Assign("v", "[F.Size, F.Style]") + W.Put("v[0]") + W.Put("v[1]");
    body += W.Assign("w", String("[") + Elements[a] + ", " + Elements[b] + "]") + W.Put("w[1]");
    std::vector<String> out = {ShowInt(size), ShowInt(s), ShowInt(1 << b)};
    if (W.L == Pascal) {
      decls.emplace_back("A", "array of Integer");
      body += W.Assign("A", String("[") + Elements[b] + ", " + Elements[a] + "]") + W.Put("A[0]");
      out.push_back(ShowInt(1 << b));
    }
    C.Text = W.Program(decls, body);
    C.Expected = Joined(out) + "ok";
  }

  // A constructor of elements: its text, its values as the array holds
  // them (0 for a range's separator) and its set's bits.
  struct Ctor {
    String Text;
    std::vector<Int64> Raw;
    uint32_t Bits = 0;
  };
  // Plain: neither empty nor with ranges, as scripts could write them
  // before sets were sets.
  Ctor MakeCtor(bool AllowEmpty, bool Plain = false) {
    Ctor c;
    c.Text = "[";
    const int n = AllowEmpty && !Plain && Pick(6) == 0 ? 0 : 1 + Pick(3);
    for (int k = 0; k < n; ++k) {
      if (k) c.Text += ", ";
      const int a = Element();
      if (!Plain && Pick(5) == 0) {
        const int b = Element();
        c.Text += String(Elements[a]) + ".." + Elements[b];
        c.Raw.insert(c.Raw.end(), {Int64(1) << a, 0, Int64(1) << b});
        for (int e = a; e <= b; ++e) c.Bits |= 1u << e;
      } else {
        c.Text += Elements[a];
        c.Raw.push_back(Int64(1) << a);
        c.Bits |= 1u << a;
      }
    }
    c.Text += "]";
    return c;
  }

  // Sets in untyped Variants: membership, the operators between two of
  // them, comparisons, and the property given one.
  void Untyped(const Writer& W, Case& C) {
    const bool plain = Pick(2);
    const Ctor s = MakeCtor(true, plain), t = MakeCtor(true, plain);
    const int e = Element();
    const uint32_t x = s.Bits, y = t.Bits, eb = 1u << e;
    const String el = Elements[e];
    String body = W.Assign("S", s.Text) + W.Assign("T", t.Text) + W.Assign("x", el);
    String out;
    switch (Pick(9)) {
      case 0: body += W.Put("x in S"); out = ShowBool(x & eb); break;
      case 1: body += W.Put(el + " in S"); out = ShowBool(x & eb); break;
      case 2: body += W.Put("S + T"); out = ShowSetArray(x | y); break;
      case 3: body += W.Put("S - T"); out = ShowSetArray(x & ~y); break;
      case 4: body += W.Put("S * T"); out = ShowSetArray(x & y); break;
      case 5:
        // Two arrays compare element by element, as they always did.
        body += W.Put("S " + W.Op("=") + " T");
        out = ShowBool(s.Raw == t.Raw);
        if (!plain) {
          body += W.Put("S " + W.Op("<>") + " []");
          out += " | " + ShowBool(!s.Raw.empty());
        }
        break;
      case 6: {
        // A constructor of elements beside a Variant: sets compared.
        const Ctor u = MakeCtor(false, plain);
        body += W.Put("S " + W.Op("=") + " " + u.Text) + W.Put(u.Text + " " + W.Op("<>") + " T");
        out = ShowBool(x == u.Bits) + " | " + ShowBool(u.Bits != y);
        break;
      }
      case 7:
        body += W.Put("S " + W.Op("<=") + " T") + W.Put("S " + W.Op(">=") + " T") + W.Put("x in (S + T)");
        out = ShowBool((x & ~y) == 0) + " | " + ShowBool((y & ~x) == 0) + " | " + ShowBool((x | y) & eb);
        break;
      default:
        body += W.Assign("F.Style", "S") + W.Put("F.Style") + W.Assign("F.Style", "S + T") + W.Put("F.Style") +
                W.Put("S + " + el);
        out = ShowInt(x) + " | " + ShowInt(x | y) + " | " + ShowInt(x | eb);
    }
    C.Text = W.Program({{"S", "Variant"}, {"T", "Variant"}, {"x", "Variant"}}, body);
    C.Expected = out + " | ok";
  }

  // A set expression of constructors (and, where the language declares
  // them, two set variables), with its bits.
  std::pair<String, uint32_t> SetExpr(const Writer& W, int Depth) {
    if (Depth == 0 || Pick(3) == 0) {
      if (W.Typed() && Pick(4) == 0) return Pick(2) ? std::pair<String, uint32_t>{"S0", 5} : std::pair<String, uint32_t>{"S1", 10};
      const Ctor c = MakeCtor(true);
      return {c.Text, c.Bits};
    }
    auto [a, x] = SetExpr(W, Depth - 1);
    auto [b, y] = SetExpr(W, Depth - 1);
    switch (Pick(3)) {
      case 0: return {"(" + a + " + " + b + ")", x | y};
      case 1: return {"(" + a + " - " + b + ")", x & ~y};
      default: return {"(" + a + " * " + b + ")", x & y};
    }
  }

  // Set expressions given to the property, compared and asked for an
  // element, in typed set variables where the language has them.
  void TypedSets(const Writer& W, Case& C) {
    String body;
    std::vector<std::pair<String, String>> decls;
    if (W.Typed()) {
      decls = {{"S0", "TFontStyles"}, {"S1", "TFontStyles"}};
      body += W.Assign("S0", "[fsBold, fsUnderline]") + W.Assign("S1", "[fsItalic, fsStrikeout]");
    }
    std::vector<String> out;
    auto [a, x] = SetExpr(W, 3);
    body += W.Assign("F.Style", a) + W.Put("F.Style");
    out.push_back(ShowInt(x));
    auto [b, y] = SetExpr(W, 2);
    // At least one side that is no bare constructor of no elements, so
    // that the comparison is one of sets.
    if (b == "[]" && a == "[]") b = "[fsBold]", y = 1;
    static const char* const ops[] = {"=", "<>", "<=", ">="};
    const String op = ops[Pick(4)];
    body += W.Put(a + " " + W.Op(op) + " " + b);
    out.push_back(ShowBool(op == "=" ? x == y : op == "<>" ? x != y : op == "<=" ? (x & ~y) == 0 : (y & ~x) == 0));
    const int e = Element();
    body += W.Put(String(Elements[e]) + " in " + b) + W.Put(String(Elements[e]) + " in F.Style");
    out.push_back(ShowBool((y >> e) & 1));
    out.push_back(ShowBool((x >> e) & 1));
    if (W.Typed()) {
      // The compound assignments of a set variable.
      const Ctor c = MakeCtor(true);
      const int k = Pick(3);
      const char* op2 = k == 0 ? "+" : k == 1 ? "-" : "*";
      body += W.Assign("S0", "S0 " + String(op2) + " " + c.Text) + W.Put("S0");
      out.push_back(ShowInt(k == 0 ? 5 | c.Bits : k == 1 ? 5 & ~c.Bits : 5 & c.Bits));
      if (W.L == Cpp) {
        body += "S1 " + String(op2) + "= " + c.Text + ";\n" + W.Put("S1");
        out.push_back(ShowInt(k == 0 ? 10 | c.Bits : k == 1 ? 10 & ~c.Bits : 10 & c.Bits));
      }
    }
    C.Text = W.Program(decls, body);
    C.Expected = Joined(out) + "ok";
  }

  // A number outside the set's elements beside a set, through an operator
  // or a compound assignment, keeps the Integer meaning: the property
  // refuses the number that gives beyond its range, a set variable keeps
  // it as it keeps any number it is given.
  void Outside(const Writer& W, Case& C) {
    const Int64 n = Pick(2) ? 16 : 64;
    const int e = Element();
    const Int64 sum = (Int64(1) << e) + n;
    std::vector<std::pair<String, String>> decls;
    String body;
    const int form = W.Typed() ? Pick(4) : Pick(2);
    switch (form) {
      case 0:
        body = W.Assign("F.Style", String(Elements[e]) + " + " + IntToStr(n));
        C.Expected = RangeError("Style", sum, "TFontStyles", 0, 15);
        break;
      case 1:
        body = W.Assign("F.Style", "F.Style - " + IntToStr(n));
        C.Expected = RangeError("Style", -n, "TFontStyles", 0, 15);
        break;
      case 2:
        decls = {{"S", "TFontStyles"}};
        body = W.Assign("S", String(Elements[e]) + " + " + IntToStr(n)) + W.Put("S");
        C.Expected = ShowInt(sum) + " | ok";
        break;
      default:
        decls = {{"S", "TFontStyles"}};
        body = W.Assign("S", String("[") + Elements[e] + "]") +
               (W.L == Cpp ? "S += " + IntToStr(n) + ";\n" : W.Assign("S", "S + " + IntToStr(n))) + W.Put("S");
        C.Expected = ShowInt(sum) + " | ok";
    }
    C.Text = W.Program(decls, body);
  }

  // A set kept in a Variant (an untyped variable) from a set property, a
  // constructor of elements, a set operation or a function's result, then
  // met by the property, by operands typed Integer (a literal, an Integer
  // variable), by a Variant holding a plain number, by Format and by the
  // compound assignments of a set and of a Variant.
  void Kept(const Writer& W, Case& C) {
    const uint32_t p = Style();
    String routines, body = W.Assign("F.Style", IntToStr(p));
    std::vector<std::pair<String, String>> decls = {{"k", "Variant"}, {"w", "Variant"}, {"a", "Variant"}};
    // The kept set: its bits, and whether it is the array of its elements
    // (a constructor's) or an Integer of bits.
    uint32_t b;
    bool array = false;
    String raw;
    switch (Pick(4)) {
      case 0:
        body += W.Assign("k", "F.Style");
        b = p;
        break;
      case 1: {
        const Ctor c = MakeCtor(false, true);
        body += W.Assign("k", c.Text);
        b = c.Bits;
        array = true;
        break;
      }
      case 2: {
        const Ctor c = MakeCtor(false, true);
        body += W.Assign("k", "F.Style + " + c.Text);
        b = p | c.Bits;
        break;
      }
      default:
        routines = W.Function("KeptStyle", "F.Style");
        body += W.Assign("k", W.Call("KeptStyle"));
        b = p;
    }
    const uint32_t m = Style(), n = Style();
    body += W.Assign("w", IntToStr(m));
    std::vector<String> out;
    auto declare = [&](const char* Name, const char* Type) {
      for (const auto& d : decls)
        if (d.first == Name) return;
      decls.emplace_back(Name, Type);
    };
    auto subset = [](uint32_t x, uint32_t y) { return (x & ~y) == 0; };
    for (int k = 0; k < 3; ++k) switch (Pick(11)) {
        case 0:
          body += W.Put("F.Style * k") + W.Put("k * F.Style");
          out.push_back(ShowInt(p & b));
          out.push_back(ShowInt(p & b));
          break;
        case 1:
          body += W.Put("F.Style " + W.Op("<=") + " k") + W.Put("k " + W.Op(">=") + " F.Style");
          out.push_back(ShowBool(subset(p, b)));
          out.push_back(ShowBool(subset(p, b)));
          break;
        case 2:
          body += W.Put("F.Style " + W.Op("=") + " k") + W.Put("k " + W.Op("<>") + " F.Style");
          out.push_back(ShowBool(p == b));
          out.push_back(ShowBool(p != b));
          break;
        case 3:
          // Beside a literal: an Integer's product, an array's intersection.
          body += W.Put("k * " + IntToStr(n));
          out.push_back(array ? ShowSetArray(b & n) : ShowInt(Int64(b) * n));
          break;
        case 4:
          body += W.Put("k + " + IntToStr(n));
          out.push_back(array ? ShowSetArray(b | n) : ShowInt(Int64(b) + n));
          break;
        case 5:
          body += W.Put("k " + W.Op("<=") + " " + IntToStr(n)) + W.Put("k " + W.Op(">=") + " " + IntToStr(n));
          out.push_back(ShowBool(array ? subset(b, n) : b <= n));
          out.push_back(ShowBool(array ? subset(n, b) : b >= n));
          break;
        case 6:
          // Beside a Variant holding a plain number an Integer of bits
          // keeps the Integer meaning, as beside a literal; a
          // constructor's array meets the number as a set.
          body += W.Put("k * w") + W.Put("k + w");
          out.push_back(array ? ShowSetArray(b & m) : ShowInt(Int64(b) * m));
          out.push_back(array ? ShowSetArray(b | m) : ShowInt(Int64(b) + m));
          break;
        case 7:
          if (W.Typed()) {
            declare("i", "Integer");
            body += W.Assign("i", IntToStr(n)) + W.Put("k * i") + W.Put("F.Style * i");
            out.push_back(array ? ShowSetArray(b & n) : ShowInt(Int64(b) * n));
            out.push_back(ShowInt(Int64(p) * n));
          } else {
            body += W.Put("F.Style * " + IntToStr(n));
            out.push_back(ShowInt(Int64(p) * n));
          }
          break;
        case 8:
          body += W.Put("Format(" + W.Str("%d") + ", [k])");
          out.push_back(ShowText(IntToStr(b)));
          break;
        case 9:
          // The compound assignment of a set (typed where the language
          // types it, else a Variant holding the property's set).
          if (W.Typed()) {
            declare("S", "TFontStyles");
            body += W.Assign("S", IntToStr(p)) +
                    (W.L == Cpp ? String("S *= k;\n") : W.Assign("S", "S * k")) + W.Put("S");
          } else {
            body += W.Assign("a", "F.Style") + (W.L == JS ? String("a *= k;\n") : W.Assign("a", "a * k")) + W.Put("a");
          }
          out.push_back(ShowInt(p & b));
          break;
        default:
          // The same beside a plain number: the Integer product.
          if (W.Typed()) {
            declare("S", "TFontStyles");
            body += W.Assign("S", IntToStr(p)) +
                    (W.L == Cpp ? String("S *= w;\n") : W.Assign("S", "S * w")) + W.Put("S");
          } else {
            body += W.Assign("a", "F.Style") + (W.L == JS ? String("a *= w;\n") : W.Assign("a", "a * w")) + W.Put("a");
          }
          out.push_back(ShowInt(Int64(p) * m));
      }
    C.Text = W.Program(decls, body, routines);
    C.Expected = Joined(out) + "ok";
  }

  // A Byte property (a font's Charset) and a SmallInt one (a control's
  // Cursor) take the numbers of their range and refuse others.
  void OrdinalRange(const Writer& W, Case& C) {
    static const Int64 bytes[] = {0, 1, 134, 255, 256, 300, -1, 65536 + 134};
    static const Int64 smalls[] = {0, -5, 32767, -32768, 32768, -32769, 40000, 100000};
    const bool byte = Pick(2);
    const Int64 n = byte ? bytes[Pick(8)] : smalls[Pick(8)];
    const String target = byte ? "F.Charset" : "C.Cursor";
    C.Text = W.Program({}, W.Assign(target, IntToStr(n)) + W.Put(target));
    if (byte)
      C.Expected = n >= 0 && n <= 255 ? ShowInt(n) + " | ok" : RangeError("Charset", n, "Byte", 0, 255);
    else
      C.Expected = n >= -32768 && n <= 32767 ? ShowInt(n) + " | ok" : RangeError("Cursor", n, "SmallInt", -32768, 32767);
  }
};

}  // namespace setforms
