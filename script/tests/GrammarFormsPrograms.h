// Generated script programs of the grammars' forms, in the four languages,
// each with what a model of the rules gives it. They cover the statements
// (assignments, calls, if, loops, case, try, routines), compound
// assignments and increments on every kind of target (a variable, an
// element of a declared array and of an array kept in a Variant, a
// property, an indexed property) with indexes that call a routine, sets,
// Format, blanks of every kind (the wide ones an input method or a web page
// leaves, comments, line ends) and empty statements in every place, the
// full-width semicolon (also last on a RodidOdazav line), comments behind
// RodidOdazav statements and their parts, line comments ended by a line or
// paragraph separator or a next-line character, members and elements
// reached through an element of an array kept in a Variant (Vo[Nk()].Tag,
// Vn[i][j]), chains over elements of several kinds evaluated again and again
// (a Null element, an index out of range, objects of several classes, a
// member one class lacks), elements of elements written (of a copy, three
// levels down, a declared array indexed one dimension at a time),
// characters of a string and the default property of an object kept in an
// array, and elements of the elements of a declared Variant array (in
// R++Orodiv written in one pair of brackets after another: Ve[0][2],
// Mv[0][1]), elements of an array of four dimensions (read as Null, written
// never), RodidOdazav's Set, RodidOdazav's rem as a comment (also glued to
// the Chinese text it opens) and at the start of names, elements of
// declared arrays of two and three dimensions whose indexes (any of them)
// call a routine that reads or writes the same array, and the shapes
// of report templates: the text a new report carries ("begin", "", "end."),
// routines named after events, a language line, Chinese texts and names. Some programs hold text the grammar cannot
// read, a comment left open, a first line that is no statement, a
// RodidOdazav statement behind a comment's separator or R++Orodiv
// statements behind the main block: they are refused where reading stops.
//
// Every program names the forms in it whose meaning changed at some build
// (its tags), so that a comparison of two builds can tell a change it meant
// from one it did not (script/tools/ScriptRunner.cpp, scripts/
// script_compare.sh). The model writes a program's output as its runner
// does (GrammarFormsHost.h): each value printed, then " | ", then "ok",
// "compile LINE:COLUMN message" or "run: message".
#pragma once
#include <cctype>
#include <cstdint>
#include <set>
#include <vector>

#include "Strings.h"
#include "SysUtils.h"

namespace grammarforms {

struct Program {
  String Language, Family, Tags, Text, Expected;
  bool Extended = false;   // every byte above 127 may be in a name (report scripts)
};

enum Lang { Pascal, Cpp, JS, Basic };
inline const char* const LanguageNames[] = {"PascalScript", "R++Orodiv", "JScript", "RodidOdazav"};

// The same numbers in every build: no library distribution.
struct Random {
  uint64_t S;
  explicit Random(uint32_t Seed) : S(uint64_t(Seed) * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint32_t Next() {
    S = S * 6364136223846793005ull + 1442695040888963407ull;
    return uint32_t(S >> 33);
  }
  int Pick(int N) { return int(Next() % uint32_t(N)); }
  bool Chance(int Percent) { return Pick(100) < Percent; }
};

// Blanks beyond ASCII: the ideographic space, the no-break space, the byte
// order mark, the em space, the narrow no-break space, the line separator.
inline const char* const WideBlanks[] = {"\xE3\x80\x80", "\xC2\xA0", "\xEF\xBB\xBF", "\xE2\x80\x83", "\xE2\x80\xAF",
                                         "\xE2\x80\xA8"};
inline const char* const WideSemicolon = "\xEF\xBC\x9B";
// Line ends beyond CR and LF: the line and paragraph separators, the
// next-line character. A line comment ends at them; elsewhere they are
// blanks.
inline const char* const LineSeparators[] = {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85"};

class Generator {
 public:
  explicit Generator(uint32_t Seed) : R(Seed), Seed(Seed) {}

  Program Make() {
    L = Lang(Seed % 4);
    P.Language = LanguageNames[L];
    // Most programs hold none of the forms whose meaning changed, so that
    // a change in them is one nothing meant.
    Wide = R.Chance(35);
    Empties = R.Chance(40);
    Trailing = L == Basic && R.Chance(30);
    Separators = R.Chance(15);
    Chains = R.Chance(30);
    Late = R.Chance(25);
    const int family = R.Pick(100);
    if (family < 55) Forms();
    else if (family < 70) Template();
    else if (family < 76) DefaultText();
    else if (family < 84) IncDec();
    else if (family < 94) Unreadable();
    else LanguageLine();
    String tags;
    for (const String& t : Tags) tags += (tags.empty() ? "" : ",") + t;
    P.Tags = tags.empty() ? String("-") : tags;
    String out;
    for (const String& v : Out) out += v + " | ";
    P.Expected = out + End;
    P.Text = Text;
    return P;
  }

 private:
  Random R;
  uint32_t Seed;
  Lang L = Pascal;
  Program P;
  String Text;
  std::set<String> Tags;
  std::vector<String> Out;
  String End = "ok";
  bool Wide = true;      // wide blanks and semicolons may stand between tokens
  bool Empties = true;   // JScript's empty statements may stand between statements
  bool Trailing = false;     // comments may stand behind RodidOdazav lines
  bool Separators = false;   // line comments may end in a line separator
  bool Chains = false;       // members and elements reached through Vo's and Vn's elements
  // Chains evaluated again over elements of several kinds (Vz, Vm),
  // elements of elements written (Vc, Vd, M2), elements of a string, an
  // object and a declared array's element (Ve, Mv), rem words.
  bool Late = false;
  bool InLoop = false;   // the text written must not depend on the model's values

  // The model's state: three Integers, a declared array of five, an array
  // of three kept in a Variant, the labels' Tags (C's and D's; Vo keeps the
  // two labels), an array of two arrays of two kept in a Variant (Vn), the
  // font's style, the list's strings and the calls of Nk.
  Int64 N[3] = {0, 0, 0};
  Int64 Arr[5] = {0, 0, 0, 0, 0};
  Int64 Va[3] = {10, 20, 30};
  Int64 Tag = 0;
  Int64 TagD = 0;
  Int64 Vn[2][2] = {{1, 2}, {3, 4}};
  // Vz = [Null, C, D], Vm = [L, T, C], C's Caption, a copy (Vc) of Vn or of
  // its element, an array three levels deep (Vd), a declared 2 x 2 array
  // (M2), the value of a name that begins with rem.
  String Caption = "c";
  Int64 Vd[2][2][2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
  Int64 M2[2][2] = {{1, 2}, {3, 4}};
  // A declared 2 x 2 x 2 array (M3), which Rd reads and Wr writes with M2.
  // Every element of the two starts with a value of its own, so that an
  // element read or written for another shows.
  Int64 M3[2][2][2] = {{{11, 12}, {13, 14}}, {{15, 16}, {17, 18}}};
  Int64 RemValue = 0;
  // Ve = [a text, L]; Mv, a declared array of two Variants: [1, 2] and a
  // text.
  String VeText = "abc";
  Int64 Mv0[2] = {1, 2};
  String Mv1 = "xyz";
  uint32_t Style = 0;
  std::vector<String> List;
  Int64 Calls = 0;

  // ---- text of the language
  bool Pas() const { return L == Pascal; }
  bool Bas() const { return L == Basic; }
  String Str(const String& S) const { return Pas() ? "'" + S + "'" : "\"" + S + "\""; }
  String Asg() const { return Pas() ? " := " : " = "; }
  String Ne() const { return Pas() || Bas() ? "<>" : "!="; }
  String Mod() const { return Pas() ? "mod" : Bas() ? "Mod" : "%"; }
  String Call(const String& Name) const { return Name + "()"; }
  static String Num(Int64 V) { return IntToStr(V); }

  // A blank between two tokens of a statement: mostly a space; a tab, a
  // wide blank, a comment or (where the language allows) a line end.
  String Gap() {
    if (!R.Chance(12)) return " ";
    switch (R.Pick(6)) {
      case 0: return "\t";
      case 1: return "  ";
      case 2:
        if (!Wide) return " ";
        Tags.insert("wide-blank");
        return WideBlanks[R.Pick(6)];
      case 3:
        return Pas() ? (R.Chance(50) ? " { c } " : " (* c *) ") : Bas() ? " /\\ c /\\ " : " /* c */ ";
      case 4:
        // RodidOdazav goes on on the next line behind "_".
        return Bas() ? " _\r\n  " : "\r\n  ";
      default:
        if (Bas()) return " ";
        return Pas() || R.Chance(50) ? " // c\r\n" : "\r\n";
    }
  }
  // What stands between two statements: a line end and blanks, blank lines,
  // comments on lines of their own, wide blanks, empty statements.
  String Between() {
    String s = "\r\n";
    const int n = R.Chance(70) ? 0 : 1 + R.Pick(3);
    for (int i = 0; i < n; ++i) {
      switch (R.Pick(7)) {
        case 0: s += "\r\n"; break;
        case 1:
          if (Bas() && Late && R.Chance(40)) {
            // rem as a word in any letter case opens a comment.
            Tags.insert("rem-word");
            s += R.Chance(50) ? "REM 说明" : "Rem 说明";
          } else if (Bas() && Late && R.Chance(20)) {
            // rem glued to the Chinese text behind it opens a comment too
            // (a build before took it for a name in report scripts).
            if (P.Extended) Tags.insert("rem-glued");
            s += "rem说明 这是标题";
          } else {
            s += Bas() ? "' 说明" : "// 说明";
          }
          // A line comment a separator ends: what follows it is read.
          if (Separators && R.Chance(40)) {
            Tags.insert("separator-comment");
            s += LineSeparators[R.Pick(3)];
          } else {
            s += "\r\n";
          }
          break;
        case 2: s += Bas() ? "/\\ 块 /\\\r\n" : Pas() ? "{ 块 }\r\n" : "/* 块\r\n 注释 */\r\n"; break;
        case 3:
          if (Wide) {
            Tags.insert("wide-blank");
            s += String(WideBlanks[R.Pick(6)]) + "\r\n";
          }
          break;
        case 4: s += "\t  \r\n"; break;
        case 5:
          // An empty statement; in RodidOdazav a line of a full-width
          // semicolon.
          if (Bas() && Wide) {
            Tags.insert("line-end-semicolon");
            s += String(WideSemicolon) + "\r\n";
            break;
          }
          if (Bas() || (L == JS && !Empties)) break;
          if (L == JS) Tags.insert("empty-statement");
          s += ";\r\n";
          break;
        default:
          if (Wide) {
            Tags.insert("wide-blank");
            s += String(WideBlanks[R.Pick(6)]) + String(WideBlanks[R.Pick(6)]);
          }
          break;
      }
    }
    return s;
  }
  // The end of a statement in a list.
  String Terminator() {
    if (Bas()) return String();
    if (R.Chance(4) && Wide) {
      Tags.insert("wide-semicolon");
      return WideSemicolon;
    }
    if (L == JS && R.Chance(30)) return String();
    if (L == JS && Empties && R.Chance(5)) {
      Tags.insert("empty-statement");
      return ";;";
    }
    return ";";
  }
  // Behind a RodidOdazav line: a comment, in a program that has them.
  String Tail() {
    if (!Trailing || !R.Chance(25)) return String();
    Tags.insert("trailing-comment");
    switch (R.Pick(Late ? 5 : 3)) {
      case 0: return " ' 说明";
      case 1: return " rem 注释";
      case 2: return "\t'";
      case 3: Tags.insert("rem-word"); return " REM 注释";
      default:
        if (P.Extended) Tags.insert("rem-glued");
        return " rem注释";
    }
  }
  // The end of a RodidOdazav line: a full-width semicolon an input method
  // left, and a comment.
  String LineTail() {
    if (!Bas()) return String();
    String s;
    if (Wide && R.Chance(5)) {
      Tags.insert("line-end-semicolon");
      s = WideSemicolon;
    }
    return s + Tail();
  }
  static constexpr char OwnEnd = '\x01';
  // Statements as a list of the language.
  String List2(const std::vector<String>& Stmts) {
    String s;
    for (size_t i = 0; i < Stmts.size(); ++i) {
      // A statement that ends in its own semicolon (do ... while) takes no
      // terminator.
      if (!Stmts[i].empty() && Stmts[i][0] == OwnEnd) {
        s += Stmts[i].substr(1);
      } else {
        s += Stmts[i];
        s += Terminator();
      }
      // RodidOdazav: two statements of one line each on one line.
      if (Bas() && i + 1 < Stmts.size() && Stmts[i].find('\n') == String::npos &&
          Stmts[i + 1].find('\n') == String::npos && R.Chance(20)) {
        s += " : ";
        continue;
      }
      s += LineTail();
      s += Between();
    }
    return s;
  }
  // A block of statements where one statement stands (if, loop bodies).
  String Block(const std::vector<String>& Stmts) {
    if (Bas()) {
      String s = LineTail() + "\r\n";
      for (const String& st : Stmts) {
        s += "  " + st;
        s += LineTail();
        s += "\r\n";
      }
      return s;
    }
    String s = Pas() ? "begin" : "{";
    for (size_t i = 0; i < Stmts.size(); ++i) s += Gap() + Stmts[i] + (L == Cpp || i + 1 < Stmts.size() ? ";" : "");
    return s + Gap() + (Pas() ? "end" : "}");
  }

  // ---- expressions: text and the model's value
  struct E {
    String T;
    Int64 V;
  };
  E Operand() {
    switch (R.Pick(Chains ? 8 : 6)) {
      case 0: case 1: {
        const Int64 v = R.Pick(21);
        return {Num(v), v};
      }
      case 2: {
        const int k = R.Pick(3);
        return {"n" + Num(k + 1), N[k]};
      }
      case 3: {
        const int k = R.Pick(5);
        return {"Arr[" + Num(k) + "]", Arr[k]};
      }
      case 4: {
        const int k = R.Pick(3);
        return {"Va[" + Num(k) + "]", Va[k]};
      }
      case 5: return {"C.Tag", Tag};
      case 6: {
        const int k = R.Pick(2);
        return {"Vo[" + Num(k) + "].Tag", k == 0 ? Tag : TagD};
      }
      default: {
        Tags.insert("nested-index");
        const int i = R.Pick(2), j = R.Pick(2);
        return {"Vn[" + Num(i) + "][" + Num(j) + "]", Vn[i][j]};
      }
    }
  }
  E Expr(int Depth = 2) {
    if (Depth == 0 || R.Chance(40)) return Operand();
    E a = Expr(Depth - 1), b = Expr(Depth - 1);
    switch (R.Pick(4)) {
      case 0: return {"(" + a.T + Gap() + "+" + Gap() + b.T + ")", a.V + b.V};
      case 1: return {"(" + a.T + Gap() + "-" + Gap() + b.T + ")", a.V - b.V};
      case 2:
        if (!InLoop && a.V > -1000 && a.V < 1000 && b.V > -1000 && b.V < 1000)
          return {"(" + a.T + Gap() + "*" + Gap() + b.T + ")", a.V * b.V};
        return {"(" + a.T + Gap() + "+" + Gap() + b.T + ")", a.V + b.V};
      default: {
        const Int64 m = 1 + R.Pick(7);
        // Remainders as the Variant operator takes them: the sign of the
        // dividend.
        return {"(" + a.T + " " + Mod() + " " + Num(m) + ")", a.V % m};
      }
    }
  }
  // Keeps the model's numbers where Integers hold them: a value grown past
  // a million is set back by a plain assignment first.
  void Bound(Int64& V, const String& Target, std::vector<String>& S) {
    if (!InLoop && (V > 1000000 || V < -1000000)) {
      V = 1;
      S.push_back(Target + Asg() + "1");
    }
  }

  // ---- statements; each appends its text(s) to S and steps the model
  void PrintStmt(std::vector<String>& S) {
    const E e = Expr();
    S.push_back("Print(" + e.T + ")");
    Out.push_back(Num(e.V));
  }
  void AssignStmt(std::vector<String>& S) {
    const int k = R.Pick(3);
    const E e = Expr();
    S.push_back("n" + Num(k + 1) + Gap() + Trim(Asg()) + Gap() + e.T);
    N[k] = e.V;
  }
  // A compound assignment or an increment of Target, whose model value is V.
  void Compound(const String& Target, Int64& V, std::vector<String>& S, bool Increments = true) {
    Bound(V, Target, S);
    const E e = Operand();
    const int form = R.Pick(Increments ? 5 : 3);
    if (Pas()) {
      // An index that calls a routine is evaluated once only where the
      // target is passed by reference (Inc, Dec).
      const bool once = Target.find("Nk") != String::npos;
      switch (once && form < 2 ? 2 + form : form) {
        case 0: S.push_back(Target + " := " + Target + " + " + e.T); V += e.V; return;
        case 1: S.push_back(Target + " := " + Target + " - " + e.T); V -= e.V; return;
        case 2: S.push_back("Inc(" + Target + ", " + e.T + ")"); V += e.V; return;
        case 3: S.push_back("Inc(" + Target + ")"); V += 1; return;
        default: S.push_back("Dec(" + Target + ")"); V -= 1; return;
      }
    }
    switch (form) {
      case 0: S.push_back(Target + Gap() + "+=" + Gap() + e.T); V += e.V; return;
      case 1: S.push_back(Target + Gap() + "-=" + Gap() + e.T); V -= e.V; return;
      case 2:
        if (!InLoop && V > -1000 && V < 1000 && e.V > -1000 && e.V < 1000) {
          S.push_back(Target + Gap() + "*=" + Gap() + e.T);
          V *= e.V;
        } else {
          S.push_back(Target + Gap() + "+=" + Gap() + e.T);
          V += e.V;
        }
        return;
      case 3: S.push_back(Target + "++"); V += 1; return;
      default: S.push_back(Target + "--"); V -= 1; return;
    }
  }
  // An index that calls Nk (the model counts the call), or a constant.
  String Index(int Size, int& K, bool& Calls1) {
    Calls1 = R.Chance(50);
    if (!Calls1) {
      K = R.Pick(Size);
      return Num(K);
    }
    ++Calls;
    K = int(Calls % Size);
    return Call("Nk") + " " + Mod() + " " + Num(Size);
  }
  void CompoundStmt(std::vector<String>& S) {
    switch (R.Pick(5)) {
      case 0: {
        const int k = R.Pick(3);
        Compound("n" + Num(k + 1), N[k], S);
        return;
      }
      case 1: {
        int k;
        bool calls;
        const String index = Index(5, k, calls);
        // The bound's reset of a value names the element the index gives.
        if (!InLoop && (Arr[k] > 1000000 || Arr[k] < -1000000)) {
          S.push_back("Arr[" + Num(k) + "]" + Asg() + "1");
          Arr[k] = 1;
        }
        const size_t at = S.size();
        Compound("Arr[" + index + "]", Arr[k], S);
        // The same of a declared array's element (mended in an earlier build).
        if (calls && !Pas() && (S[at].find("++") != String::npos || S[at].find("--") != String::npos))
          Tags.insert("element-increment");
        return;
      }
      case 2: {
        int k;
        bool calls;
        const String index = Index(3, k, calls);
        if (!InLoop && (Va[k] > 1000000 || Va[k] < -1000000)) {
          S.push_back("Va[" + Num(k) + "]" + Asg() + "1");
          Va[k] = 1;
        }
        const size_t at = S.size();
        Compound("Va[" + index + "]", Va[k], S);
        // An increment of an element of the array the Variant keeps, its
        // index calling a routine, read the element one call chose and
        // wrote the next one's the first time it ran.
        if (calls && !Pas() && (S[at].find("++") != String::npos || S[at].find("--") != String::npos))
          Tags.insert("variant-increment");
        return;
      }
      case 3: Compound("C.Tag", Tag, S); return;
      default: {
        const int k = R.Pick(int(List.size()));
        const String t = R.Chance(50) ? "x" : "国";
        const String target = "L.Strings[" + Num(k) + "]";
        S.push_back(Pas() ? target + " := " + target + " + " + Str(t) : target + Gap() + "+=" + Gap() + Str(t));
        List[size_t(k)] += t;
        return;
      }
    }
  }
  void SetStmt(std::vector<String>& S) {
    static const char* const elements[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeout"};
    const int a = R.Pick(4), b = R.Pick(4);
    if (R.Chance(50)) {
      S.push_back("F.Style" + Asg() + "[" + elements[a] + ", " + elements[b] + "]");
      Style = (1u << a) | (1u << b);
    } else {
      S.push_back("F.Style" + Asg() + "F.Style + [" + String(elements[a]) + "]");
      Style |= 1u << a;
    }
    const int c = R.Pick(4);
    S.push_back("Print(" + String(elements[c]) + " in F.Style)");
    Out.push_back((Style >> c) & 1 ? "True" : "False");
  }
  void FormatStmt(std::vector<String>& S) {
    const E e = Expr(1);
    const int k = R.Pick(int(List.size()));
    S.push_back("Print(Format(" + Str("%d/%s") + ", [" + e.T + ", L.Strings[" + Num(k) + "]]))");
    Out.push_back("'" + Num(e.V) + "/" + List[size_t(k)] + "'");
  }
  void TryStmt(std::vector<String>& S) {
    const String m = R.Chance(50) ? "坏了" : "bad";
    const bool finally = R.Chance(40);
    if (finally) {
      const E e = Operand();
      const std::vector<String> body = {"Print(" + e.T + ")"}, after = {"Print(" + Str("f") + ")"};
      Out.push_back(Num(e.V));
      Out.push_back("'f'");
      if (Pas()) S.push_back("try " + body[0] + " finally " + after[0] + " end");
      else if (Bas()) S.push_back(BasicLines({"Try", body[0], "Finally", after[0]}) + "End Try");
      else S.push_back("try " + Block(body) + " finally " + Block(after));
      return;
    }
    const std::vector<String> body = {"RaiseException(" + Str(m) + ")"}, handler = {"Print(ExceptionMessage)"};
    Out.push_back("'" + m + "'");
    if (Pas()) S.push_back("try " + body[0] + " except " + handler[0] + " end");
    else if (Bas()) S.push_back(BasicLines({"Try", body[0], "Catch", handler[0]}) + "End Try");
    else S.push_back("try " + Block(body) + " except " + Block(handler));
  }
  // Through an element of an array kept in a Variant: a label's Tag read,
  // written, added to or stepped (Vo[...].Tag), or an element of an element
  // (Vn[...][j]). An index that calls Nk was evaluated twice the first time
  // such a chain ran, the second call naming the member written; an element
  // of an element read Null and took no write.
  void ChainStmt(std::vector<String>& S) {
    int k;
    bool calls;
    if (R.Chance(50)) {
      const String index = Index(2, k, calls);
      if (calls) Tags.insert("element-member");
      Int64& tag = k == 0 ? Tag : TagD;
      // The bound's reset of a value names the label the index gives.
      if (!InLoop && (tag > 1000000 || tag < -1000000)) {
        S.push_back("Vo[" + Num(k) + "].Tag" + Asg() + "1");
        tag = 1;
      }
      const String target = "Vo[" + index + "].Tag";
      switch (R.Pick(3)) {
        case 0:
          S.push_back("Print(" + target + ")");
          Out.push_back(Num(tag));
          return;
        case 1: {
          const E e = Operand();
          S.push_back(target + Asg() + e.T);
          tag = e.V;
          return;
        }
        default: Compound(target, tag, S); return;
      }
    }
    Tags.insert("nested-index");
    const String index = Index(2, k, calls);
    const int j = R.Pick(2);
    Int64& v = Vn[k][j];
    if (!InLoop && (v > 1000000 || v < -1000000)) {
      S.push_back("Vn[" + Num(k) + "][" + Num(j) + "]" + Asg() + "1");
      v = 1;
    }
    const String target = "Vn[" + index + "][" + Num(j) + "]";
    switch (R.Pick(4)) {
      case 0:
        S.push_back("Print(" + target + ")");
        Out.push_back(Num(v));
        return;
      case 1: {
        const E e = Operand();
        S.push_back(target + Asg() + e.T);
        v = e.V;
        return;
      }
      case 2:
        Compound(target, v, S);
        return;
      default:
        Compound(target, v, S);
        S.push_back("Print(Vn)");
        Out.push_back("[[" + Num(Vn[0][0]) + "," + Num(Vn[0][1]) + "],[" + Num(Vn[1][0]) + "," + Num(Vn[1][1]) + "]]");
        return;
    }
  }
  // RodidOdazav lines, each with its line's end.
  String BasicLines(const std::vector<String>& Lines) {
    String s;
    for (const String& l : Lines) {
      s += l;
      s += LineTail();
      s += "\r\n";
    }
    return s;
  }
  // Statements that stand in the bodies of the others.
  void Simple(std::vector<String>& S) {
    switch (R.Pick(Chains ? 9 : 7)) {
      case 0: case 1: PrintStmt(S); return;
      case 2: AssignStmt(S); return;
      case 3: case 4:
        if (Late && R.Chance(50)) return LateStmt(S);
        CompoundStmt(S);
        return;
      case 5: SetStmt(S); return;
      case 6: FormatStmt(S); return;
      default: ChainStmt(S); return;
    }
  }
  // A loop of q from 0 to 2 around a statement in a try block whose handler
  // prints the error's words.
  String TriedLoop(const String& Stmt) {
    const String handler = "Print(ExceptionMessage)";
    if (Pas()) return "for q := 0 to 2 do try " + Stmt + " except " + handler + " end";
    if (Bas()) return BasicLines({"For q = 0 To 2", "Try", Stmt, "Catch", handler, "End Try"}) + "Next";
    return "for (q = 0; q <= 2; q++) try { " + Stmt + "; } except { " + handler + "; }";
  }
  // Statements of the late forms.
  void LateStmt(std::vector<String>& S) {
    switch (R.Pick(Bas() ? 12 : 10)) {
      case 0: return RebindStmt(S);
      case 1: return MixedStmt(S);
      case 2: return NestedWriteStmt(S);
      case 3: return DeepStmt(S);
      case 4: return DeclaredStepStmt(S);
      case 5: return ValueElementStmt(S);
      case 6: return DeclaredElementStmt(S);
      case 7: return OtherDimsStmt(S);
      case 8: case 9: return ImpureIndexStmt(S);
      case 10: return BasicSetStmt(S);
      default: return RemStmt(S);
    }
  }
  // A statement in a try block whose handler prints the error's words.
  String Tried(const String& Stmt) {
    const String handler = "Print(ExceptionMessage)";
    if (Pas()) return "try " + Stmt + " except " + handler + " end";
    if (Bas()) return BasicLines({"Try", Stmt, "Catch", handler}) + "End Try";
    return "try { " + Stmt + "; } except { " + handler + "; }";
  }
  // An element of V4, an array of four dimensions: read as Null, with the
  // indexes right behind it (each evaluated, Nk counting its call), and
  // written, stepped or added to never, in words. (A build before ran for
  // ever at the first index; one before that refused it as no array.)
  void OtherDimsStmt(std::vector<String>& S) {
    Tags.insert("other-dims");
    const String refused = "'不能写入 4 维数组的元素: 脚本只能写入 1 到 3 维数组的元素'";
    const String a = Num(R.Pick(2)), b = Num(R.Pick(2));
    switch (R.Pick(5)) {
      case 0:
        S.push_back("Print(V4[" + a + "])");
        Out.push_back("Null");
        return;
      case 1:
        S.push_back("Print(V4[" + a + ", " + b + ", 0, 1])");
        Out.push_back("Null");
        return;
      case 2: {
        int k;
        bool calls;
        const String index = Index(2, k, calls);
        S.push_back("Print(V4[" + a + "][" + index + "])");
        Out.push_back("Null");
        return;
      }
      case 3: {
        const E e = Operand();
        S.push_back(Tried("V4[" + a + (R.Chance(50) ? "" : ", " + b) + "]" + Asg() + e.T));
        Out.push_back(refused);
        return;
      }
      default: {
        const String target = "V4[" + a + "][" + b + "]";
        S.push_back(Tried(Pas() ? "Inc(" + target + ")" : R.Chance(50) ? target + "++" : target + " += 2"));
        Out.push_back(refused);
        return;
      }
    }
  }
  // RodidOdazav's Set: SET and an assignment, of a label or of a number
  // (a build before refused it, "Variable required").
  void BasicSetStmt(std::vector<String>& S) {
    Tags.insert("set-stmt");
    if (R.Chance(50)) {
      const int k = R.Pick(3);
      const E e = Operand();
      S.push_back("Set n" + Num(k + 1) + " = " + e.T);
      N[k] = e.V;
      S.push_back("Print(n" + Num(k + 1) + ")");
      Out.push_back(Num(N[k]));
      return;
    }
    const bool d = R.Chance(50);
    S.push_back(String("Set Vs = ") + (d ? "D" : "C"));
    S.push_back("Print(Vs.Tag)");
    Out.push_back(Num(d ? TagD : Tag));
  }
  // One chain over Vz = [Null, C, D] evaluated three times: a Null element
  // and an index out of range are refused, and the chain goes on reading
  // and writing the label it names (a build before wrote into Vz from then
  // on).
  void RebindStmt(std::vector<String>& S) {
    Tags.insert("rebind");
    const int c = R.Pick(4);
    const bool write = R.Chance(50);
    const Int64 w = R.Pick(50);
    const String target = "Vz[(q + " + Num(c) + ") " + Mod() + " 4].Tag";
    S.push_back(TriedLoop(write ? target + Asg() + Num(w) : "Print(" + target + ")"));
    for (int q = 0; q < 3; ++q) {
      const int k = (q + c) % 4;
      if (k == 0) {
        Out.push_back("'Cannot read 'Tag' of a Null value'");
      } else if (k == 3) {
        Out.push_back("'Variant 数组的下标越界'");
      } else {
        Int64& tag = k == 1 ? Tag : TagD;
        if (write) tag = w;
        else Out.push_back(Num(tag));
      }
    }
  }
  // One chain over Vm = [L, T, C]: the Count of a string list, then a
  // list's, and a label's, which has none; a Caption written, which only
  // the label has.
  void MixedStmt(std::vector<String>& S) {
    Tags.insert("mixed-class");
    const int c = R.Pick(3);
    const String element = "Vm[(q + " + Num(c) + ") " + Mod() + " 3]";
    if (R.Chance(50)) {
      S.push_back(TriedLoop("Print(" + element + ".Count)"));
      for (int q = 0; q < 3; ++q) {
        const int k = (q + c) % 3;
        Out.push_back(k == 0 ? Num(Int64(List.size())) : k == 1 ? String("2") : String("'类 TLabel 没有成员 Count'"));
      }
      return;
    }
    const String t = R.Chance(50) ? "标" : "x";
    S.push_back(TriedLoop(element + ".Caption" + Asg() + Str(t)));
    for (int q = 0; q < 3; ++q) {
      const int k = (q + c) % 3;
      if (k == 2) Caption = t;
      else Out.push_back(String("'类 ") + (k == 0 ? "TStringList" : "TList") + " 没有成员 Caption'");
    }
    S.push_back("Print(C.Caption)");
    Out.push_back("'" + Caption + "'");
  }
  // An element of an element written in a copy of Vn, or in a copy of one
  // of its elements: Vn stays as it was.
  void NestedWriteStmt(std::vector<String>& S) {
    Tags.insert("nested-index");
    const int a = R.Pick(2), b = R.Pick(2);
    const E e = Operand();
    if (R.Chance(50)) {
      Int64 copy[2][2];
      for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) copy[x][y] = Vn[x][y];
      copy[a][b] = e.V;
      S.push_back("Vc" + Asg() + "Vn");
      S.push_back("Vc[" + Num(a) + "][" + Num(b) + "]" + Asg() + e.T);
      S.push_back("Print(Vc)");
      Out.push_back("[[" + Num(copy[0][0]) + "," + Num(copy[0][1]) + "],[" + Num(copy[1][0]) + "," + Num(copy[1][1]) +
                    "]]");
    } else {
      Int64 row[2] = {Vn[a][0], Vn[a][1]};
      row[b] = e.V;
      S.push_back("Vc" + Asg() + "Vn[" + Num(a) + "]");
      S.push_back("Vc[" + Num(b) + "]" + Asg() + e.T);
      S.push_back("Print(Vc)");
      Out.push_back("[" + Num(row[0]) + "," + Num(row[1]) + "]");
    }
    S.push_back("Print(Vn)");
    Out.push_back("[[" + Num(Vn[0][0]) + "," + Num(Vn[0][1]) + "],[" + Num(Vn[1][0]) + "," + Num(Vn[1][1]) + "]]");
  }
  // An element three levels down (Vd[a][b][c], its index calling Nk or
  // not) read, written, added to or stepped.
  void DeepStmt(std::vector<String>& S) {
    Tags.insert("nested-index");
    int a;
    bool calls;
    const String index = Index(2, a, calls);
    const int b = R.Pick(2), c = R.Pick(2);
    Int64& v = Vd[a][b][c];
    if (!InLoop && (v > 1000000 || v < -1000000)) {
      S.push_back("Vd[" + Num(a) + "][" + Num(b) + "][" + Num(c) + "]" + Asg() + "1");
      v = 1;
    }
    const String target = "Vd[" + index + "][" + Num(b) + "][" + Num(c) + "]";
    switch (R.Pick(3)) {
      case 0:
        S.push_back("Print(" + target + ")");
        Out.push_back(Num(v));
        return;
      case 1: {
        const E e = Operand();
        S.push_back(target + Asg() + e.T);
        v = e.V;
        return;
      }
      default: {
        Compound(target, v, S);
        // (The whole array: inside a loop the text names no element the
        // model's values chose.)
        S.push_back("Print(Vd)");
        String all = "[";
        for (int x = 0; x < 2; ++x) {
          all += x ? ",[" : "[";
          for (int y = 0; y < 2; ++y) all += (y ? ",[" : "[") + Num(Vd[x][y][0]) + "," + Num(Vd[x][y][1]) + "]";
          all += "]";
        }
        Out.push_back(all + "]");
        return;
      }
    }
  }
  // An element of a declared array of two dimensions indexed one dimension
  // at a time (M2[a][b]; R++Orodiv reads it as M2[a, b]).
  void DeclaredStepStmt(std::vector<String>& S) {
    if (L != Cpp) Tags.insert("declared-step");
    const int a = R.Pick(2), b = R.Pick(2);
    Int64& v = M2[a][b];
    const String target = "M2[" + Num(a) + "][" + Num(b) + "]";
    if (!InLoop && (v > 1000000 || v < -1000000)) {
      S.push_back(target + Asg() + "1");
      v = 1;
    }
    if (R.Chance(40)) {
      S.push_back("Print(" + target + ")");
      Out.push_back(Num(v));
      return;
    }
    Compound(target, v, S);
    S.push_back("Print(M2[" + Num(a) + ", " + Num(b) + "])");
    Out.push_back(Num(v));
  }
  // Through an element of Ve = [a text, L]: a character of the text, or an
  // entry of the list (its default property), read or written. R++Orodiv
  // reads Ve[0][2] as the one step Ve[0, 2], which a build before refused
  // past the array.
  void ValueElementStmt(std::vector<String>& S) {
    if (L == Cpp) Tags.insert("element-of-value");
    const bool write = R.Chance(50);
    const String t = R.Chance(50) ? "Q" : "z";
    if (R.Chance(50)) {
      const int k = 1 + R.Pick(3);
      const String target = "Ve[0][" + Num(k) + "]";
      if (write) {
        S.push_back(target + Asg() + Str(t));
        VeText[size_t(k - 1)] = t[0];
        S.push_back("Print(Ve[0])");
        Out.push_back("'" + VeText + "'");
      } else {
        S.push_back("Print(" + target + ")");
        Out.push_back("'" + VeText.substr(size_t(k - 1), 1) + "'");
      }
      return;
    }
    const int k = R.Pick(3);
    const String target = "Ve[1][" + Num(k) + "]";
    if (write) {
      S.push_back(target + Asg() + Str(t));
      List[size_t(k)] = t;
      S.push_back("Print(L.Strings[" + Num(k) + "])");
      Out.push_back("'" + t + "'");
    } else {
      S.push_back("Print(" + target + ")");
      Out.push_back("'" + List[size_t(k)] + "'");
    }
  }
  // An element of an element of Mv, a declared array of two Variants: a
  // number of its first element's array, a character of its second's
  // text, read, written, added to or stepped. R++Orodiv reads Mv[0][1] as
  // the one step Mv[0, 1], which a build before refused as too many
  // indexes for the array.
  void DeclaredElementStmt(std::vector<String>& S) {
    if (L == Cpp) Tags.insert("declared-element");
    if (R.Chance(70)) {
      const int j = R.Pick(2);
      Int64& v = Mv0[j];
      const String target = "Mv[0][" + Num(j) + "]";
      if (!InLoop && (v > 1000000 || v < -1000000)) {
        S.push_back(target + Asg() + "1");
        v = 1;
      }
      switch (R.Pick(3)) {
        case 0:
          S.push_back("Print(" + target + ")");
          Out.push_back(Num(v));
          return;
        case 1: {
          const E e = Operand();
          S.push_back(target + Asg() + e.T);
          v = e.V;
          return;
        }
        default:
          Compound(target, v, S);
          S.push_back("Print(Mv[0])");
          Out.push_back("[" + Num(Mv0[0]) + "," + Num(Mv0[1]) + "]");
          return;
      }
    }
    const int k = 1 + R.Pick(3);
    const String target = "Mv[1][" + Num(k) + "]";
    if (R.Chance(50)) {
      S.push_back("Print(" + target + ")");
      Out.push_back("'" + Mv1.substr(size_t(k - 1), 1) + "'");
      return;
    }
    const String t = R.Chance(50) ? "W" : "v";
    S.push_back(target + Asg() + Str(t));
    Mv1[size_t(k - 1)] = t[0];
    S.push_back("Print(Mv[1])");
    Out.push_back("'" + Mv1 + "'");
  }
  // An element of M2 or M3, declared arrays of two and three dimensions,
  // whose indexes call Rd, which reads an element of each array, or Wr,
  // which adds 1 to one of each (Wr(k) to M2[1 - k, 1 - k] and
  // M3[1 - k, 1 - k, 1 - k], never the element its index names), in any
  // place, in one pair of brackets or one pair each; read, written, added
  // to or stepped, then read again with plain indexes beside what Wr
  // wrote. (A build before left in the array's helper the indexes of the
  // routine's own access, where the routine stood in a later index: the
  // statement read and wrote another element.)
  void ImpureIndexStmt(std::vector<String>& S) {
    const bool three = R.Chance(50);
    const int dims = three ? 3 : 2;
    const String name = three ? "M3" : "M2";
    const bool oneEach = R.Chance(50);
    int idx[3] = {0, 0, 0};
    String index, plain;
    std::vector<int> writes;   // the indexes given to Wr
    for (int d = 0; d < dims; ++d) {
      idx[d] = R.Pick(2);
      String t = Num(idx[d]);
      switch (R.Pick(3)) {
        case 0: break;
        case 1:
          t = "Rd(" + t + ")";
          if (d > 0) Tags.insert("impure-declared");
          break;
        default:
          t = "Wr(" + t + ")";
          writes.push_back(idx[d]);
          if (d > 0) Tags.insert("impure-declared");
          break;
      }
      index += oneEach ? "[" + t + "]" : (d ? ", " : "[") + t;
      plain += (d ? ", " : "[") + Num(idx[d]);
    }
    if (!oneEach) index += "]";
    plain += "]";
    // Indexes one pair of brackets each: a form a build before read only
    // in R++Orodiv.
    if (oneEach && L != Cpp) Tags.insert("declared-step");
    const String target = name + index;
    Int64& v = three ? M3[idx[0]][idx[1]][idx[2]] : M2[idx[0]][idx[1]];
    if (!InLoop && (v > 1000000 || v < -1000000)) {
      S.push_back(name + plain + Asg() + "1");
      v = 1;
    }
    // What Wr writes each time the indexes are evaluated.
    auto evaluated = [&](int Times) {
      for (int t = 0; t < Times; ++t)
        for (int k : writes) {
          ++M2[1 - k][1 - k];
          ++M3[1 - k][1 - k][1 - k];
        }
    };
    switch (R.Pick(3)) {
      case 0:
        S.push_back("Print(" + target + ")");
        Out.push_back(Num(v));
        evaluated(1);
        break;
      case 1: {
        const E e = Operand();
        S.push_back(target + Asg() + e.T);
        v = e.V;
        evaluated(1);
        break;
      }
      default: {
        Compound(target, v, S);
        // PascalScript's T := T + e evaluates the target's indexes twice;
        // Inc, Dec, +=, ++ once.
        const String& st = S.back();
        evaluated(Pas() && st.compare(0, target.size() + 4, target + " := ") == 0 ? 2 : 1);
        S.push_back("Print(" + name + plain + ")");
        Out.push_back(Num(v));
        break;
      }
    }
    if (!writes.empty()) {
      const String k = Num(1 - writes[0]);
      S.push_back("Print(M2[" + k + ", " + k + "] + M3[" + k + ", " + k + ", " + k + "])");
      Out.push_back(Num(M2[1 - writes[0]][1 - writes[0]] + M3[1 - writes[0]][1 - writes[0]][1 - writes[0]]));
    }
  }
  // RodidOdazav: a name that begins with rem, in any letter case, assigned
  // and read (a build before took the line for a comment).
  void RemStmt(std::vector<String>& S) {
    Tags.insert("rem-word");
    static const char* const names[] = {"remain", "Remark", "REMAINS", "rem_1"};
    const int k = R.Pick(4);
    const E e = Operand();
    S.push_back(String(names[k]) + " = " + e.T);
    RemValue = e.V;
    String read = names[k];
    for (char& ch : read) ch = char(R.Chance(50) ? std::toupper(static_cast<unsigned char>(ch)) : std::tolower(static_cast<unsigned char>(ch)));
    S.push_back("Print(" + read + ")");
    Out.push_back(Num(RemValue));
  }
  std::vector<String> Body(int Max) {
    std::vector<String> s;
    const int n = 1 + R.Pick(Max);
    for (int i = 0; i < n; ++i) Simple(s);
    return s;
  }
  void IfStmt(std::vector<String>& S) {
    const E e = Expr(1);
    const Int64 c = R.Pick(15);
    const bool ne = R.Chance(30);
    const bool cond = ne ? e.V != c : e.V > c;
    const String test = e.T + Gap() + (ne ? Ne() : ">") + Gap() + Num(c);
    // The model runs only the branch taken: the other's statements are
    // written with a copy of the state that is then dropped.
    auto branch = [&](bool Taken) {
      if (Taken) return Body(2);
      Generator copy = *this;
      std::vector<String> b = copy.Body(2);
      R = copy.R;
      Tags = copy.Tags;
      return b;
    };
    std::vector<String> thenPart = branch(cond);
    const bool hasElse = R.Chance(60);
    std::vector<String> elsePart;
    if (hasElse) elsePart = branch(!cond);
    if (Bas()) {
      String s = "If " + test + " Then" + Block(thenPart);
      if (hasElse) s += "Else" + Block(elsePart);
      S.push_back(s + "End If");
      return;
    }
    String s = Pas() ? "if " + test + " then " + Block(thenPart) : "if (" + test + ") " + Block(thenPart);
    if (hasElse) s += " else " + Block(elsePart);
    S.push_back(s);
  }
  void LoopStmt(std::vector<String>& S) {
    const int n = 1 + R.Pick(3);
    // The body runs n times: its text is written once, and the model steps
    // it n times by writing it again from the same random numbers (inside a
    // loop no text depends on the model's values: no products, no resets).
    const Random start = R;
    const bool wasInLoop = InLoop;
    InLoop = true;
    std::vector<String> body;
    for (int i = 0; i < n; ++i) {
      R = start;
      std::vector<String> b = Body(2);
      if (i == 0) body = std::move(b);
    }
    InLoop = wasInLoop;
    const int kind = R.Pick(3);
    if (kind == 0) {
      // for
      if (Pas()) S.push_back("for i := 1 to " + Num(n) + " do " + Block(body));
      else if (Bas()) S.push_back("For i = 1 To " + Num(n) + Block(body) + "Next");
      else S.push_back("for (i = 1; i <= " + Num(n) + "; i++) " + Block(body));
    } else if (kind == 1) {
      body.push_back(Pas() ? "i := i + 1" : Bas() ? "i = i + 1" : "i++");
      S.push_back(Pas() || Bas() ? "i" + Asg() + "0" : "i = 0");
      if (Pas()) S.push_back("while i < " + Num(n) + " do " + Block(body));
      else if (Bas()) S.push_back("While i < " + Num(n) + Block(body) + "Wend");
      else S.push_back("while (i < " + Num(n) + ") " + Block(body));
    } else {
      body.push_back(Pas() ? "i := i + 1" : Bas() ? "i = i + 1" : "i++");
      S.push_back("i" + Asg() + "0");
      if (Pas()) {
        String s = "repeat";
        for (const String& b : body) s += Gap() + b + ";";
        S.push_back(s + Gap() + "until i >= " + Num(n));
      } else if (Bas()) {
        S.push_back("Do" + Block(body) + "Loop Until i >= " + Num(n));
      } else {
        S.push_back(OwnEnd + ("do " + Block(body) + " while (i < " + Num(n) + ");"));
      }
    }
  }
  void CaseStmt(std::vector<String>& S) {
    const E e = Expr(1);
    const Int64 sel = ((e.V % 4) + 4) % 4;
    const String selector = "((" + e.T + " " + Mod() + " 4) + 4) " + Mod() + " 4";
    const int arm = sel == 0 ? 0 : sel <= 2 ? 1 : 2;
    const Int64 values[] = {100 + R.Pick(50), 200 + R.Pick(50), 300 + R.Pick(50)};
    Out.push_back(Num(values[arm]));
    const String p0 = "Print(" + Num(values[0]) + ")", p1 = "Print(" + Num(values[1]) + ")",
                 p2 = "Print(" + Num(values[2]) + ")";
    if (Pas()) S.push_back("case " + selector + " of 0: " + p0 + "; 1, 2: " + p1 + "; else " + p2 + " end");
    else if (Bas())
      S.push_back(BasicLines({"Select Case " + selector, "Case 0: " + p0, "Case 1, 2:", p1, "Case Else: " + p2}) +
                  "End Select");
    else S.push_back("switch (" + selector + ") { case 0: " + p0 + "; case 1, 2: " + p1 + "; default: " + p2 + "; }");
  }
  void RoutineCall(std::vector<String>& S) {
    const E e = Expr(1);
    S.push_back("Print(Twice(" + e.T + "))");
    Out.push_back(Num(e.V * 2 + 1));
  }
  void Statement(std::vector<String>& S) {
    switch (R.Pick(12)) {
      case 0: case 1: case 2: Simple(S); return;
      case 3: CompoundStmt(S); return;
      case 4: case 5: IfStmt(S); return;
      case 6: LoopStmt(S); return;
      case 7: CaseStmt(S); return;
      case 8: TryStmt(S); return;
      case 9: RoutineCall(S); return;
      default: CompoundStmt(S); return;
    }
  }

  // ---- the frame of a program
  String Declarations() {
    // The late forms' variables, where a program has them.
    const String late = Late ? ", Vz, Vm, Vc, Vd, Ve, V4, Vs" : "";
    switch (L) {
      case Pascal:
        return "var n1, n2, n3, i" + String(Late ? ", q" : "") + ": Integer;\r\n    Arr: array[0..4] of Integer;\r\n" +
               (Late ? "    M2: array[0..1, 0..1] of Integer;\r\n    M3: array[0..1, 0..1, 0..1] of Integer;\r\n"
                       "    Mv: array[0..1] of Variant;\r\n"
                     : "") +
               "    Va, Vo, Vn" + late + ": Variant;\r\n";
      case Cpp:
        return "int n1, n2, n3, i" + String(Late ? ", q" : "") + ";\r\nint Arr[5];\r\n" +
               (Late ? "int M2[2, 2];\r\nint M3[2][2][2];\r\nVariant Mv[2];\r\n" : "") + "Variant Va, Vo, Vn" + late +
               ";\r\n";
      case JS:
        return "var n1 = 0, n2 = 0, n3 = 0, i = 0" + String(Late ? ", q = 0" : "") + ";\r\nvar Arr[5];\r\n" +
               (Late ? "var M2[2, 2];\r\nvar M3[2, 2, 2];\r\nvar Mv[2];\r\n" : "") + "var Va, Vo, Vn" + late + ";\r\n";
      default: {
        // The first line may end in a comment.
        std::vector<String> lines = {"Dim n1, n2, n3, i" + String(Late ? ", q" : ""), "Dim Arr[5]"};
        if (Late) {
          lines.push_back("Dim M2[2, 2]");
          lines.push_back("Dim M3[2, 2, 2]");
          lines.push_back("Dim Mv[2]");
        }
        lines.push_back("Dim Va, Vo, Vn" + late);
        lines.push_back("n1 = 0 : n2 = 0 : n3 = 0");
        return BasicLines(lines);
      }
    }
  }
  String Routines(const String& Event = String()) {
    String s;
    switch (L) {
      case Pascal: s = "function Twice(p: Integer): Integer;\r\nbegin\r\n  Result := p * 2 + 1;\r\nend;\r\n"; break;
      case Cpp: s = "int Twice(int p) { return p * 2 + 1; }\r\n"; break;
      case JS: s = "function Twice(p) { return p * 2 + 1; }\r\n"; break;
      default: s = BasicLines({"Function Twice(p)", "  Return p * 2 + 1", "End Function"}); break;
    }
    // Rd(k) reads M2's and M3's elements at 1 - k and gives k; Wr(k) adds 1
    // to them and gives k.
    if (Late) {
      const String m2 = "M2[1 - k, 1 - k]", m3 = "M3[1 - k, 1 - k, 1 - k]";
      const String read = "k + " + m2 + " - " + m2 + " + " + m3 + " - " + m3;
      switch (L) {
        case Pascal:
          s += "function Rd(k: Integer): Integer;\r\nbegin\r\n  Result := " + read + ";\r\nend;\r\n"
               "function Wr(k: Integer): Integer;\r\nbegin\r\n  " + m2 + " := " + m2 + " + 1;\r\n  " + m3 + " := " + m3 +
               " + 1;\r\n  Result := k;\r\nend;\r\n";
          break;
        case Cpp:
          s += "int Rd(int k) { return " + read + "; }\r\nint Wr(int k) { " + m2 + " = " + m2 + " + 1; " + m3 + " = " +
               m3 + " + 1; return k; }\r\n";
          break;
        case JS:
          s += "function Rd(k) { return " + read + "; }\r\nfunction Wr(k) { " + m2 + " = " + m2 + " + 1; " + m3 +
               " = " + m3 + " + 1; return k; }\r\n";
          break;
        default:
          s += BasicLines({"Function Rd(k)", "  Return " + read, "End Function", "Function Wr(k)",
                           "  " + m2 + " = " + m2 + " + 1", "  " + m3 + " = " + m3 + " + 1", "  Return k",
                           "End Function"});
          break;
      }
    }
    if (!Event.empty()) s += Event;
    return s;
  }
  // What every program starts with: the arrays' elements and the list's
  // strings given their values.
  std::vector<String> Start() {
    std::vector<String> s;
    for (int k = 0; k < 5; ++k) s.push_back("Arr[" + Num(k) + "]" + Asg() + "0");
    s.push_back("Va" + Asg() + "[10, 20, 30]");
    for (const char* t : {"a", "b", "c"}) {
      s.push_back("L.Add(" + Str(t) + ")");
      List.push_back(t);
    }
    s.push_back("C.Tag" + Asg() + "0");
    s.push_back("D.Tag" + Asg() + "0");
    s.push_back("Vo" + Asg() + "[C, D]");
    s.push_back("Vn" + Asg() + "[[1, 2], [3, 4]]");
    s.push_back("F.Style" + Asg() + "[]");
    if (Late) {
      s.push_back("Vz" + Asg() + "[Null, C, D]");
      s.push_back("Vm" + Asg() + "[L, T, C]");
      s.push_back("C.Caption" + Asg() + Str("c"));
      s.push_back("Vd" + Asg() + "[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]");
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          s.push_back("M2[" + Num(a) + ", " + Num(b) + "]" + Asg() + Num(M2[a][b]));
          for (int c = 0; c < 2; ++c)
            s.push_back("M3[" + Num(a) + ", " + Num(b) + ", " + Num(c) + "]" + Asg() + Num(M3[a][b][c]));
        }
      s.push_back("Ve" + Asg() + "[" + Str(VeText) + ", L]");
      s.push_back("Mv[0]" + Asg() + "[1, 2]");
      s.push_back("Mv[1]" + Asg() + Str(Mv1));
      s.push_back("V4" + Asg() + "VarArrayCreate([0, 1, 0, 1, 0, 1, 0, 1], 12)");
    }
    return s;
  }
  // The program's text: the declarations, the routines, the main block's
  // statements (written in this order).
  String Frame(const String& Event, const std::vector<String>& Body) {
    const String body = List2(Body);
    const String routines = Routines(Event);
    const String declarations = Declarations();
    switch (L) {
      case Pascal: return declarations + routines + "begin\r\n" + body + "end.\r\n";
      case Cpp: return declarations + routines + "{\r\n" + body + "}\r\n";
      default: return declarations + routines + body;
    }
  }

  // Statements of every kind with blanks, comments and empty statements.
  void Forms() {
    P.Family = "forms";
    P.Extended = R.Chance(50);
    std::vector<String> body = Start();
    const int n = 2 + R.Pick(8);
    for (int i = 0; i < n; ++i) Statement(body);
    String text = Frame(String(), body);
    // Blanks and empty statements before the first line and behind the last.
    if (R.Chance(20) && Wide) {
      Tags.insert("wide-blank");
      text = String(WideBlanks[R.Pick(6)]) + text;
    }
    // A first line that holds only a comment, ended by a separator: the
    // declarations behind it are read.
    if (Separators && R.Chance(30)) {
      Tags.insert("separator-comment");
      text = String(Bas() ? "' 说明" : "// 说明") + LineSeparators[R.Pick(3)] + text;
    }
    if (R.Chance(30)) text += Between();
    if (R.Chance(20) && Wide) {
      Tags.insert("wide-blank");
      text += WideBlanks[R.Pick(6)];
    }
    if (R.Chance(10) && !Bas() && (L != JS || Empties)) {
      if (L == JS) Tags.insert("empty-statement");
      if (L != Pascal) text += ";";   // behind "end." nothing is read
    }
    Text = text;
  }

  // A report template's script: an event routine and the main block, with
  // Chinese texts, names and comments; in JScript and RodidOdazav also the
  // "begin" and "end." a new report carries, left behind the statements.
  void Template() {
    P.Family = "template";
    P.Extended = true;
    Wide = Wide && R.Chance(80);
    std::vector<String> start = Start();
    std::vector<String> event;
    const int n = 1 + R.Pick(4);
    for (int i = 0; i < n; ++i) Statement(event);
    String routine;
    switch (L) {
      case Pascal:
        routine = "procedure Memo1OnBeforePrint(Sender: TObject);\r\nvar 合计: Integer;\r\nbegin\r\n  合计 := 1;\r\n" +
                  List2(event) + "end;\r\n";
        break;
      case Cpp:
        routine = "void Memo1OnBeforePrint(TObject Sender) {\r\n  int 合计;\r\n  合计 = 1;\r\n" + List2(event) + "}\r\n";
        break;
      case JS:
        routine = "function Memo1OnBeforePrint(Sender) {\r\n  var 合计 = 1;\r\n" + List2(event) + "}\r\n";
        break;
      default:
        routine = BasicLines({"Sub Memo1OnBeforePrint(Sender)", "  Dim 合计", "  合计 = 1"});
        routine += List2(event);
        routine += BasicLines({"End Sub"});
        break;
    }
    std::vector<String> body = start;
    body.push_back("Memo1OnBeforePrint(C)");
    body.push_back("Print(" + Str("销售单：") + " + IntToStr(n1))");
    Out.push_back("'销售单：" + Num(N[0]) + "'");
    String text = Frame(routine, body);
    if ((L == JS || L == Basic) && R.Chance(50)) {
      Tags.insert("default-text-tail");
      text += "begin\r\n\r\nend.\r\n";
    }
    Text = text;
  }

  // The text a new report carries, alone: "begin", "", "end.".
  void DefaultText() {
    P.Family = "default-text";
    P.Extended = R.Chance(50);
    Text = R.Chance(50) ? "begin\r\n\r\nend.\r\n" : "begin\r\n\r\nend.";
    // Refused at its end by a build before, in the two languages that read
    // it as statements.
    if (L == JS || L == Basic) Tags.insert("default-text");
    if (L == Cpp) End = "compile 3:4 ';' expected";   // a declaration of "end" of the type "begin"
  }

  // Increments and compound assignments of the elements of an array kept
  // in a Variant, their indexes calling Nk.
  void IncDec() {
    P.Family = "variant-array";
    P.Extended = R.Chance(30);
    Wide = false;
    std::vector<String> body = Start();
    const int n = 1 + R.Pick(4);
    for (int i = 0; i < n; ++i) {
      int k;
      bool calls;
      const String index = Index(3, k, calls);
      const size_t at = body.size();
      Compound("Va[" + index + "]", Va[k], body);
      if (calls && !Pas() && (body[at].find("++") != String::npos || body[at].find("--") != String::npos))
        Tags.insert("variant-increment");
    }
    body.push_back("Print(Va)");
    Out.push_back("[" + Num(Va[0]) + "," + Num(Va[1]) + "," + Num(Va[2]) + "]");
    Text = Frame(String(), body);
  }

  // Text the grammar cannot read, in the middle or at the end; a comment
  // left open; a first line that is no statement; a RodidOdazav statement
  // behind a comment on the comment's line.
  void Unreadable() {
    P.Family = "unreadable";
    P.Extended = R.Chance(50);
    std::vector<String> body = Start();
    const int n = 1 + R.Pick(4);
    for (int i = 0; i < n; ++i) Simple(body);
    const String head = Declarations() + Routines() + (Pas() ? "begin\r\n" : L == Cpp ? "{\r\n" : "");
    const String stmts = List2(body);
    const int kind = R.Pick(L == Basic ? 5 : L == Cpp ? 4 : 3);
    Out.clear();
    auto lineOf = [](const String& Before) {
      Int64 line = 1;
      for (char c : Before)
        if (c == '\n') ++line;
      return line;
    };
    String bad, open;
    if (kind == 0 || kind == 1) {
      // A line the grammar cannot read, in the middle (kind 0) or last.
      // (In JScript a line may go on an expression: "* 5" would.)
      bad = L == JS || R.Chance(50) ? "@ 1" : "* 5";
      Tags.insert("unreadable");
    } else if (kind == 2) {
      open = Pas() ? "{ 未完" : Bas() ? "/\\ 未完" : "/* 未完";
      Tags.insert("unclosed-comment");
    }
    String text;
    switch (L) {
      case Pascal: case Cpp: {
        text = head + stmts;
        if (text.back() != '\n') text += "\r\n";
        const Int64 line = lineOf(text);
        if (kind == 3) {
          // R++Orodiv: statements behind the main block (a build before
          // compiled them and never ran them).
          text += "}" + Between() + "\r\nPrint(1);\r\n";
          End = "compile " + Num(lineOf(text) - 1) + ":1 End of program expected";
          Tags.insert("after-main");
        } else if (!bad.empty()) {
          text += bad + "\r\n" + (kind == 0 ? String("Print(1);\r\n") : String());
          End = "compile " + Num(line) + ":1 " + (Pas() ? "';' expected" : "'}' expected");
          text += Pas() ? "end.\r\n" : "}\r\n";
        } else {
          // A comment left open inside the main block hides its end.
          text += open + "\r\nPrint(1);\r\n" + (Pas() ? "end.\r\n" : "}\r\n");
          End = String("compile ") + "*" + " " + (Pas() ? "';' expected" : "'}' expected");
        }
        break;
      }
      default: {
        text = head + stmts;
        if (text.back() != '\n') text += "\r\n";
        const Int64 line = lineOf(text);
        if (kind == 3) {
          // RodidOdazav: a first line beginning with #.
          text = "#" + String(R.Chance(50) ? "Region 报表" : "") + "\r\n" + text;
          End = "compile 1:1 Statement expected";
          Tags.insert("first-line");
        } else if (kind == 4) {
          // RodidOdazav: a statement behind a line comment a separator
          // ends, on the comment's line (a build before took it into the
          // comment).
          const String before = "Print(1) ' 说明" + String(LineSeparators[R.Pick(3)]);
          text += before + "Print(2)\r\n";
          End = "compile " + Num(line) + ":" + Num(Int64(before.size()) + 1) + " End of line expected";
          Tags.insert("separator-comment");
        } else if (!bad.empty()) {
          text += bad + "\r\n" + (kind == 0 ? String("Print(1)\r\n") : String());
          End = "compile " + Num(line) + ":1 " + (L == JS ? "';' expected" : "Statement expected");
        } else {
          text += open + "\r\nPrint(1)\r\n";
          End = "compile " + Num(line) + ":1 " + (L == JS ? "'*/' expected" : "'/\\' expected");
        }
        break;
      }
    }
    Text = text;
  }

  // A first line naming the language: the host's language is another.
  void LanguageLine() {
    P.Family = "language-line";
    P.Extended = R.Chance(50);
    const Lang host = Lang(R.Pick(4));
    std::vector<String> body = Start();
    const int n = 1 + R.Pick(5);
    for (int i = 0; i < n; ++i) Statement(body);
    Text = "#language " + String(LanguageNames[L]) + "\r\n" + Frame(String(), body);
    P.Language = LanguageNames[host];
  }
};

inline Program Make(uint32_t Seed) { return Generator(Seed).Make(); }

// Whether a program's output agrees with the model's: the same, or, where
// the model leaves the place of a compile error open ("compile * ..."),
// the same apart from the place.
inline bool Agrees(const String& Output, const String& Expected) {
  if (Output == Expected) return true;
  const size_t star = Expected.find("compile * ");
  if (star == String::npos || Output.compare(0, star + 8, Expected, 0, star + 8) != 0) return false;
  const size_t space = Output.find(' ', star + 8);
  return space != String::npos && Output.substr(space + 1) == Expected.substr(star + 10);
}

}  // namespace grammarforms
