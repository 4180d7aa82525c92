/*
 * Gives scripts the common dialogs, the message box and the two input routines. The module's
 * constructor declares the option sets, enumerations, dialog classes and routines to one script,
 * and names CallMethod as the handler of everything callable. When a script calls one, CallMethod
 * tells them apart by class and upper-case name, converts the parameters, runs the host's dialog
 * and returns its result as a Variant. The signature texts in the constructor and the parameter
 * numbers in CallMethod describe the same calls and must be changed together.
 */
#include "fs_idialogsrtti.h"

#include "Dialogs.h"
#include "SysUtils.h"
#include "fs_iclassesrtti.h"

TOVANI_IMPLEMENT_CLASS(TfsDialogsFunctions, TfsRTTIModule)

void fsRegisterDialogsRTTI() { fsRegisterRTTIModule(&TfsDialogsFunctions::CreateModule); }

namespace {

// Parameter i of the call as text, counted from 0 in the order of the declared signature: for
// InputBox, 0 is ACaption, 1 APrompt and 2 ADefault.
String Str(TfsMethodHelper* c, Integer i) { return VarToStr(c->ParamValue(i)); }

// The buttons a script gives: a set, or the elements of a constructor the
// script did not type; none outside the set.
uint32_t Buttons(TfsMethodHelper* c, Integer i) {
  // The set type is looked up in the running script, under the name the constructor registers it
  // by. The lookup can give nil, in which case 0 is passed for the elements instead of reading
  // through the pointer.
  TfsSetType* type = fsFindSetType(c->Prog, "TMsgDlgButtons");
  return fsSetBits(c->ParamValue(i), "TMsgDlgButtons", type ? type->Elements : 0);
}

// Serves both the dialog classes and the plain routines: ClassType is nil for a routine, and
// Instance matters only for a class method. M is compared with upper-case names, so a new branch
// has to spell its name that way.
Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  // The class is compared for equality, not descent: Execute is declared once, on TCommonDialog,
  // and the descendants add no method of their own.
  if (ClassType == TCommonDialog::StaticClass()) {
    // fsInstance raises EfsScriptError when the variable holds no object or one that is not a
    // TCommonDialog, so Execute is not reached through a wrong pointer.
    if (M == "EXECUTE") return Variant(fsInstance<TCommonDialog>(Instance, M)->Execute());
  } else if (!ClassType) {
    if (M == "MESSAGEDLG") {
      // The dialog takes its icon and caption from tables by the type.
      const Integer type = c->ParamValue(1).AsInteger();
      // The test has to come before the cast to TMsgDlgType below, which would accept any Integer.
      // Both ends are valid: mtWarning and mtCustom pass, mtCustom + 1 raises the error.
      if (type < mtWarning || type > mtCustom)
        throw EfsScriptError("MessageDlg 的 DlgType 值 " + IntToStr(type) + " 超出 TMsgDlgType 的范围 (" +
                             IntToStr(Integer(mtWarning)) + ".." + IntToStr(Integer(mtCustom)) + ")");
      // The buttons travel as a bit mask: Buttons reduces the script's value to bits and FromMask
      // makes the host's set of them. The Integer that MessageDlg returns goes to the script
      // unchanged.
      return Variant(MessageDlg(Str(c, 0), TMsgDlgType(type), TMsgDlgButtons::FromMask(Buttons(c, 2)),
                                c->ParamValue(3).AsInteger()));
    }
    if (M == "INPUTBOX") return Variant(InputBox(Str(c, 0), Str(c, 1), Str(c, 2)));
    if (M == "INPUTQUERY") {
      // InputQuery changes its third argument, so it works on a local copy that starts with the
      // script's current text.
      String value = Str(c, 2);
      bool ok = InputQuery(Str(c, 0), Str(c, 1), value);
      // Written back whatever ok says: the script's variable takes the text InputQuery left in
      // value, and the Boolean result alone tells how the dialog ended. Index 2 is the var
      // parameter Value of the declared signature.
      c->SetParamValue(2, Variant(value));
      return Variant(ok);
    }
  }
  // Reached when no branch knows the name. A method declared in the constructor without a branch
  // here therefore gives the script 0 and no error.
  return Variant(Integer(0));
}

}  // namespace

// Runs for each script the module is created for, as the types and methods are added to that
// script S and not to a shared table.
TfsDialogsFunctions::TfsDialogsFunctions(TfsScript* S) : TfsRTTIModule(S) {
  S->AddEnumSet("TOpenOptions",
                "ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, "
                "ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, "
                "ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, "
                "ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, "
                "ofForceShowHidden");
  S->AddEnumSet("TColorDialogOptions", "cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor");
  S->AddEnumSet("TFontDialogOptions",
                "fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, "
                "fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, "
                "fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton");
  S->AddEnumSet("TPrintDialogOptions",
                "poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile");
  // Buttons finds this type again by the same name; renaming it here alone would make that lookup
  // miss.
  S->AddEnumSet("TMsgDlgButtons",
                "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp");
  S->AddEnum("TFileEditStyle", "fsEdit, fsComboBox");
  S->AddEnum("TFontDialogDevice", "fdScreen, fdPrinter, fdBoth");
  S->AddEnum("TPrintRange", "prAllPages, prSelection, prPageNums");
  // The first and last names are the two ends that CallMethod checks DlgType against, so a type
  // added outside them also needs that check changed.
  S->AddEnum("TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom");

  // Converts the function to the handler type once, and the same handler is then given to each
  // method below.
  TfsCallerMethodHandler m = CallMethod;
  TfsClassVariable* c = S->AddClass(TCommonDialog::StaticClass(), "TComponent");
  c->AddMethod("function Execute: Boolean", m);
  // These classes are entered with TCommonDialog as their parent and nothing else, so they depend
  // on its Execute having been declared above.
  for (TClass cls : {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TColorDialog::StaticClass(),
                     TFontDialog::StaticClass(), TPrintDialog::StaticClass(),
                     TPrinterSetupDialog::StaticClass()})
    S->AddClass(cls, "TCommonDialog");

  // The order of the parameters fixes the numbers CallMethod reads: Msg is 0, DlgType 1, Buttons 2
  // and HelpCtx 3.
  S->AddMethod("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer",
               m, "ctOther");
  S->AddMethod("function InputBox(ACaption, APrompt, ADefault: string): string", m, "ctOther");
  // Value must stay a var parameter in third place, because CallMethod writes the entered text
  // back to parameter 2.
  S->AddMethod("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean", m, "ctOther");
}
