// The program that runs the generated grammar-form programs
// (GrammarFormsPrograms.h), shared by their test and by the runner that
// compares two builds (script/tools/ScriptRunner.cpp): the class library's
// modules, a font F, labels C and D, a string list L, a list T of two
// entries, Print, which keeps what it is given, and Nk, which counts its
// calls. What a program printed and how
// it ended is one line, written as the model writes it.
#pragma once
#include <memory>
#include <vector>

#include "Classes.h"
#include "Contnrs.h"
#include "Graphics.h"
#include "ScriptTestUtils.h"
#include "StdCtrls.h"

namespace grammarforms {

inline String ShowValue(const Variant& V) {
  if (V.IsArray()) {
    String s = "[";
    for (Integer i = V.LowBound(); i <= V.HighBound(); ++i) s += (i > V.LowBound() ? "," : "") + ShowValue(V.GetElement(i));
    return s + "]";
  }
  switch (V.Kind()) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varBoolean: return V.AsBoolean() ? "True" : "False";
    case varString: case varOleStr: return "'" + VarToStr(V) + "'";
    default: return VarToStr(V);
  }
}

struct Host : FormsRun {
  TFont Font;
  TLabel Label{nullptr};
  TLabel Label2{nullptr};
  TStringList List;
  TList Pointers;
  std::vector<String> Out;
  Integer Calls = 0;
  explicit Host(const String& Language, bool Extended = false) {
    Script->SetSyntaxType(Language);
    Script->ExtendedCharset = Extended;
    Script->AddObject("F", &Font);
    Script->AddObject("C", &Label);
    Script->AddObject("D", &Label2);
    Script->AddObject("L", &List);
    Pointers.Add(nullptr);
    Pointers.Add(nullptr);
    Script->AddObject("T", &Pointers);
    Script->AddMethod("procedure Print(V: Variant)", [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
      Out.push_back(ShowValue(c->ParamValue(0)));
      return Variant();
    });
    Script->AddMethod("function Nk: Integer", [this](TObject*, TClass, const String&, TfsMethodHelper*) {
      return Variant(++Calls);
    });
    // A program that would not end (a build that reads a loop's counter
    // as another name) is stopped after many more statements than any
    // generated program runs.
    Script->OnRunLine = [this](TfsScript*, const String&, const String&) {
      if (++Statements == MaxStatements) {
        Stopped = true;
        Script->Terminate();
      }
    };
  }
  static constexpr Integer MaxStatements = 100000;
  Integer Statements = 0;
  bool Stopped = false;
  // The values printed, each followed by " | ", then how the run ended:
  // "ok", "compile L:C message", "run: message" or "stopped".
  String Output(const String& Text) {
    String end = "ok";
    if (!Compile(Text)) {
      end = "compile " + Script->ErrorLocation + " " + Script->ErrorText;
    } else {
      try {
        Script->Execute();
      } catch (const Exception& e) {
        end = "run: " + e.Message();
      }
    }
    if (Stopped) end = "stopped";
    String s;
    for (const String& v : Out) s += v + " | ";
    return s + end;
  }
};

}  // namespace grammarforms
