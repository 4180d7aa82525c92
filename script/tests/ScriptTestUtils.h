// Helpers of the script engine tests: a program with the built-in routines
// that compiles and runs a text and reads its variables back.
#pragma once
#include <memory>

#include "Strings.h"
#include "SysUtils.h"
#include "Variant.h"
#include "fs_iclassesrtti.h"
#include "fs_idialogsrtti.h"
#include "fs_iformsrtti.h"
#include "fs_igraphicsrtti.h"
#include "fs_iinterpreter.h"

struct ScriptRun {
  std::unique_ptr<TfsScript> Script{new TfsScript(nullptr)};

  ScriptRun() { Script->AddRTTI(); }
  // Compiles; false with ErrorText/ErrorLocation set on a compile error.
  bool Compile(const String& Text) {
    Script->Lines()->SetText(Text);
    return Script->Compile();
  }
  // Compiles and runs; a compile error fails the calling test.
  bool Run(const String& Text) {
    if (!Compile(Text)) return false;
    Script->Execute();
    return true;
  }
  Variant Get(const String& Name) {
    TfsCustomVariable* v = Script->Find(Name);
    return v ? v->ReadValue() : Variant::Null();
  }
  String Error() const { return Script->ErrorText + " @" + Script->ErrorLocation; }
};

// The runs of a scope held to Bytes of memory (fsMemoryBound).
struct MemoryBound {
  explicit MemoryBound(int64_t Bytes) { fsMemoryBound = Bytes; }
  ~MemoryBound() { fsMemoryBound = 0; }
};

// The same in one of the other registered languages.
struct LanguageRun : ScriptRun {
  explicit LanguageRun(const String& Language) { Script->SetSyntaxType(Language); }
};

// A program with the forms, dialogs and graphics modules; the process-wide
// module list is restored afterwards so other tests' programs stay as they were.
struct FormsRun : ScriptRun {
  std::vector<TfsRTTIModuleClass> Saved = RTTIModuleClasses();
  ~FormsRun() { RTTIModuleClasses() = Saved; }
  FormsRun() {
    fsRegisterClassesRTTI();
    fsRegisterDialogsRTTI();
    fsRegisterGraphicsRTTI();
    fsRegisterFormsRTTI();
    Script->ClearRTTI();
    Script->AddRTTI();
  }
};
