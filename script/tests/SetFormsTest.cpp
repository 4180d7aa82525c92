// Generated programs of the old integer forms and of sets, in the four
// languages, against the model that SetFormsPrograms.h gives with them.
// With TOVANI_SET_FORMS_OUT set to a file, every program's output is
// written there (family, language, program, output, model's output), so
// that two builds' outputs can be compared.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Graphics.h"
#include "ScriptTestUtils.h"
#include "SetFormsPrograms.h"
#include "StdCtrls.h"
#include "gtest.h"

namespace {

String ShowValue(const Variant& V) {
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

// A program with the class library's modules, a font F, a label C and
// Put, which keeps what it is given.
struct SetFormsRun : FormsRun {
  TFont Font;
  TLabel Label{nullptr};
  std::vector<String> Out;
  explicit SetFormsRun(const String& Language) {
    Script->SetSyntaxType(Language);
    Script->AddObject("F", &Font);
    Script->AddObject("C", &Label);
    Script->AddMethod("procedure Put(V: Variant)", [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
      Out.push_back(ShowValue(c->ParamValue(0)));
      return Variant();
    });
  }
  // What the program puts out and how it ends, as the model writes it.
  String Output(const String& Text) {
    String end = "ok";
    if (!Compile(Text)) {
      end = "compile: " + Script->ErrorText;
    } else {
      try {
        Script->Execute();
      } catch (const Exception& e) {
        end = "run: " + e.Message();
      }
    }
    String s;
    for (const String& v : Out) s += v + " | ";
    return s + end;
  }
};

// The output agrees with the model's: the same values and the same end,
// an error's text holding the model's part of it.
bool Agrees(const String& Output, const String& Expected) {
  const size_t at = Expected.rfind(" | "), end = at == String::npos ? 0 : at + 3;
  const String expectedEnd = Expected.substr(end);
  if (expectedEnd == "ok") return Output == Expected;
  if (Output.compare(0, end, Expected, 0, end) != 0) return false;
  const size_t colon = expectedEnd.find(": ");
  const String kind = expectedEnd.substr(0, colon + 2), part = expectedEnd.substr(colon + 2);
  return Output.compare(end, kind.size(), kind) == 0 && Output.find(part, end + kind.size()) != String::npos;
}

String OneLine(String s) {
  for (char& c : s)
    if (c == '\n' || c == '\t') c = ' ';
  return s;
}

}  // namespace

TEST(ScriptSetForms, GeneratedProgramsFollowTheModel) {
  // TOVANI_SET_FORMS_COUNT: programs of each form in each language.
  const char* count = std::getenv("TOVANI_SET_FORMS_COUNT");
  const std::vector<setforms::Case> cases = setforms::Generator(20261214).Make(count ? std::atoi(count) : 60);
  const char* dump = std::getenv("TOVANI_SET_FORMS_OUT");
  std::ofstream out;
  if (dump) out.open(dump);
  int failed = 0;
  for (const auto& c : cases) {
    SetFormsRun r(c.Language);
    const String output = r.Output(c.Text);
    if (out.is_open())
      out << c.Family << '\t' << c.Language << '\t' << OneLine(c.Text) << '\t' << OneLine(output) << '\t'
          << c.Expected << '\n';
    if (!Agrees(output, c.Expected) && ++failed <= 20)
      ADD_FAILURE() << c.Family << " in " << c.Language << ":\n" << c.Text << "\ngives  " << output
                    << "\nmodel  " << c.Expected;
  }
  EXPECT_EQ(failed, 0) << "of " << cases.size() << " programs";
}
