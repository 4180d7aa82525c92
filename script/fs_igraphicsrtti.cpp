/*
 * Opens fonts, pens, brushes, canvases, pictures, bitmaps and metafiles to scripts. The
 * constructor enters colour constants, enumerations and classes, and the classes' members lead
 * back to CallMethod, ModuleGetProp and ModuleSetProp, which choose by class and then by the name
 * in capitals. Object arguments are checked through Arg before they are used, and loading or
 * drawing a picture runs inside fsPictureCall. Enlarging a bitmap asks the run's memory before the
 * size is set.
 */
#include "fs_igraphicsrtti.h"

#include <algorithm>

#include "Graphics.h"
#include "SysUtils.h"
#include "fs_iclassesrtti.h"

TOVANI_IMPLEMENT_CLASS(TfsGraphicsFunctions, TfsRTTIModule)

void fsRegisterGraphicsRTTI() { fsRegisterRTTIModule(&TfsGraphicsFunctions::CreateModule); }

namespace {

Integer Int(TfsMethodHelper* c, Integer i) { return c->ParamValue(i).AsInteger(); }
String Str(TfsMethodHelper* c, Integer i) { return VarToStr(c->ParamValue(i)); }
Variant Obj(const TObject* o) { return fsObjectToVariant(o); }

// Gives argument i as a T or raises an error, so callers need no nil test of their own. Nil and
// objects of another class are refused alike, and the text starts with the method: a TFont handed
// to Draw gives "DRAW: a TGraphic is required".
template <class T>
T* Arg(TfsMethodHelper* c, Integer i, const String& M) {
  TObject* o = fsVariantToObject(c->ParamValue(i));
  if (!o || !o->InheritsFrom(T::StaticClass()))
    throw EfsScriptError(M + ": a " + String(T::StaticClass()->Name) + " is required");
  return static_cast<T*>(o);
}

// ClassType is matched exactly, so a method belongs in the branch of the class it is entered on
// below, even when the instance is of a descendant. Functions return from their own line;
// procedures fall through to the Integer 0 at the end.
Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  if (ClassType == TFont::StaticClass() || ClassType == TPen::StaticClass() || ClassType == TBrush::StaticClass()) {
    // The instance was made by the class reference's own constructor.
    if (M == "CREATE") return Obj(Instance);
  } else if (ClassType == TGraphic::StaticClass()) {
    // Answered before the instance is looked at as a TGraphic: a constructor call hands back the
    // object it was given.
    if (M == "CREATE") return Obj(Instance);
    auto* g = fsInstance<TGraphic>(Instance, M);
    // Loading goes through fsPictureCall because it has to read picture data, while saving calls
    // the graphic directly. LoadFromFile acts on the instance's own class, so a bitmap and a
    // metafile each read their own format.
    if (M == "LOADFROMFILE") fsPictureCall([&] { g->LoadFromFile(Str(c, 0)); });
    else if (M == "SAVETOFILE") g->SaveToFile(Str(c, 0));
  } else if (ClassType == TCanvas::StaticClass()) {
    if (M == "CREATE") return Obj(Instance);
    // Arguments follow the order of the declarations below. Draw has its graphic third (index 2)
    // and StretchDraw fifth (index 4), after the four corners. Pixels has two indexes, so the
    // colour written is argument 2.
    auto* cv = fsInstance<TCanvas>(Instance, M);
    // A JPEG is decoded when it is first drawn.
    if (M == "DRAW") fsPictureCall([&] { cv->Draw(Int(c, 0), Int(c, 1), Arg<TGraphic>(c, 2, M)); });
    else if (M == "ELLIPSE") cv->Ellipse(Int(c, 0), Int(c, 1), Int(c, 2), Int(c, 3));
    else if (M == "LINETO") cv->LineTo(Int(c, 0), Int(c, 1));
    else if (M == "MOVETO") cv->MoveTo(Int(c, 0), Int(c, 1));
    else if (M == "RECTANGLE") cv->Rectangle(Int(c, 0), Int(c, 1), Int(c, 2), Int(c, 3));
    else if (M == "ROUNDRECT") cv->RoundRect(Int(c, 0), Int(c, 1), Int(c, 2), Int(c, 3), Int(c, 4), Int(c, 5));
    else if (M == "STRETCHDRAW")
      fsPictureCall([&] { cv->StretchDraw(TRect(Int(c, 0), Int(c, 1), Int(c, 2), Int(c, 3)), Arg<TGraphic>(c, 4, M)); });
    else if (M == "TEXTHEIGHT") return Variant(cv->TextHeight(Str(c, 0)));
    else if (M == "TEXTOUT") cv->TextOut(Int(c, 0), Int(c, 1), Str(c, 2));
    else if (M == "TEXTWIDTH") return Variant(cv->TextWidth(Str(c, 0)));
    else if (M == "PIXELS.GET") return Variant(Integer(cv->Pixels(Int(c, 0), Int(c, 1))));
    else if (M == "PIXELS.SET") cv->SetPixels(Int(c, 0), Int(c, 1), TColor(Int(c, 2)));
  } else if (ClassType == TPicture::StaticClass()) {
    auto* p = fsInstance<TPicture>(Instance, M);
    if (M == "LOADFROMFILE") fsPictureCall([&] { p->LoadFromFile(Str(c, 0)); });
    else if (M == "SAVETOFILE") p->SaveToFile(Str(c, 0));
  } else if (ClassType == TMetafileCanvas::StaticClass()) {
    if (M == "CREATE") {
      // A metafile canvas is made on its metafile: the instance is made here.
      delete Instance;
      // The device handle arrives as an Integer and is widened to pointer size before the cast; 0
      // becomes a null handle. The object returned here, and not Instance, is what the script goes
      // on with.
      return Obj(new TMetafileCanvas(Arg<TMetafile>(c, 0, M), reinterpret_cast<HDC>(intptr_t(Int(c, 1)))));
    }
  }
  return Variant(Integer(0));
}

// A bitmap's Height and Width are entered on TGraphic and answered in that branch; the TBitmap
// branch has just the Canvas. A name that matches nothing reads as Integer 0.
Variant ModuleGetProp(TObject* Instance, TClass ClassType, const String& P) {
  if (ClassType == TGraphic::StaticClass()) {
    auto* g = fsInstance<TGraphic>(Instance, P);
    if (P == "HEIGHT") return Variant(g->Height());
    if (P == "WIDTH") return Variant(g->Width());
  } else if (ClassType == TPicture::StaticClass()) {
    auto* p = fsInstance<TPicture>(Instance, P);
    if (P == "HEIGHT") return Variant(p->Height());
    if (P == "WIDTH") return Variant(p->Width());
  } else if (ClassType == TBitmap::StaticClass()) {
    if (P == "CANVAS") return Obj(fsInstance<TBitmap>(Instance, P)->Canvas());
  } else if (ClassType == TCanvas::StaticClass()) {
    auto* cv = fsInstance<TCanvas>(Instance, P);
    // Brush, Font and Pen are entered without a setter: a script changes the canvas's own object
    // that it gets here, as in Canvas.Font.Size.
    if (P == "BRUSH") return Obj(cv->Brush());
    if (P == "FONT") return Obj(cv->Font());
    if (P == "PEN") return Obj(cv->Pen());
  }
  return Variant(Integer(0));
}

// TGraphic is the one class here with properties that can be written. TPicture's Height and Width
// are entered with a getter alone.
void ModuleSetProp(TObject* Instance, TClass ClassType, const String& P, const Variant& V) {
  if (ClassType == TGraphic::StaticClass()) {
    auto* g = fsInstance<TGraphic>(Instance, P);
    const Integer v = V.AsInteger();
    // A bitmap keeps four bytes a pixel: a large size is asked of the
    // run's memory before the bitmap takes it.
    if (g->InheritsFrom(TBitmap::StaticClass())) {
      // The side being written takes the new value and the other keeps its present one. Both are
      // 64-bit, so their product does not overflow at large sizes.
      const Int64 w = P == "WIDTH" ? v : g->Width(), h = P == "HEIGHT" ? v : g->Height();
      // Just the difference is requested: a 100 x 100 bitmap holds 40000 bytes, and Width 300 asks
      // for 120000 - 40000 = 80000. While one side is 0 nothing is asked, so on an empty bitmap
      // Width 200 passes freely and Height 100 then asks for all 80000.
      if (w > 0 && h > 0) fsCheckMemoryRequest(w * h * 4 - Int64(std::max(g->Width(), 0)) * std::max(g->Height(), 0) * 4);
    }
    // Set after the request, so a request that raises an error leaves the graphic at its old size.
    if (P == "HEIGHT") g->SetHeight(v);
    else if (P == "WIDTH") g->SetWidth(v);
  }
}

// Red is the lowest byte, then green, then blue. clSkyBlue is 166 + 256 * 202 + 65536 * 240 =
// 15780518. Each part must lie within 0 to 255, or it spills into the next one.
Integer Rgb(Integer R, Integer G, Integer B) { return R + 256 * G + 65536 * B; }

}  // namespace

TfsGraphicsFunctions::TfsGraphicsFunctions(TfsScript* S) : TfsRTTIModule(S) {
  // The class library's colour map, in its order; system colours keep the
  // class library's own encoding so that scripts can hand them to controls.
  static const struct {
    const char* Name;
    // Plain colours come from Rgb and lie between 0 and 16777215; the system ones are the class
    // library's constants, passed on unchanged.
    Integer Value;
  } colours[] = {
      {"clBlack", Rgb(0, 0, 0)},        {"clMaroon", Rgb(128, 0, 0)},     {"clGreen", Rgb(0, 128, 0)},
      {"clOlive", Rgb(128, 128, 0)},    {"clNavy", Rgb(0, 0, 128)},       {"clPurple", Rgb(128, 0, 128)},
      {"clTeal", Rgb(0, 128, 128)},     {"clGray", Rgb(128, 128, 128)},   {"clSilver", Rgb(192, 192, 192)},
      {"clRed", Rgb(255, 0, 0)},        {"clLime", Rgb(0, 255, 0)},       {"clYellow", Rgb(255, 255, 0)},
      {"clBlue", Rgb(0, 0, 255)},       {"clFuchsia", Rgb(255, 0, 255)},  {"clAqua", Rgb(0, 255, 255)},
      {"clWhite", Rgb(255, 255, 255)},  {"clMoneyGreen", Rgb(192, 220, 192)}, {"clSkyBlue", Rgb(166, 202, 240)},
      {"clCream", Rgb(255, 251, 240)},  {"clMedGray", Rgb(160, 160, 164)},
      {"clActiveBorder", clActiveBorder}, {"clActiveCaption", clActiveCaption}, {"clAppWorkSpace", clAppWorkSpace},
      {"clBackground", clBackground},   {"clBtnFace", clBtnFace},         {"clBtnHighlight", clBtnHighlight},
      {"clBtnShadow", clBtnShadow},     {"clBtnText", clBtnText},         {"clCaptionText", clCaptionText},
      {"clDefault", clDefault},         {"clGradientActiveCaption", clGradientActiveCaption},
      {"clGradientInactiveCaption", clGradientInactiveCaption},           {"clGrayText", clGrayText},
      {"clHighlight", clHighlight},     {"clHighlightText", clHighlightText}, {"clHotLight", clHotLight},
      {"clInactiveBorder", clInactiveBorder}, {"clInactiveCaption", clInactiveCaption},
      {"clInactiveCaptionText", clInactiveCaptionText}, {"clInfoBk", clInfoBk}, {"clInfoText", clInfoText},
      {"clMenu", clMenu},               {"clMenuBar", clMenuBar},         {"clMenuHighlight", clMenuHighlight},
      {"clMenuText", clMenuText},       {"clNone", clNone},               {"clScrollBar", clScrollBar},
      {"cl3DDkShadow", cl3DDkShadow},   {"cl3DLight", cl3DLight},         {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame}, {"clWindowText", clWindowText}};
  for (const auto& k : colours) S->AddConst(k.Name, "Integer", Variant(k.Value));

  // As the names carry no values, their order is what matches them to the class library's
  // elements. Add or move none on its own.
  S->AddEnumSet("TFontStyles", "fsBold, fsItalic, fsUnderline, fsStrikeout");
  S->AddEnum("TFontPitch", "fpDefault, fpVariable, fpFixed");
  S->AddEnum("TPenStyle", "psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame");
  // The two literals join into one list of sixteen modes. The comma and space that end the first
  // keep pmMergeNotPen and pmMaskNotPen apart.
  S->AddEnum("TPenMode",
             "pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, "
             "pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor");
  S->AddEnum("TBrushStyle", "bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross");

  TfsCallerMethodHandler m = CallMethod;
  TfsPropertyGetter g = ModuleGetProp;
  TfsPropertySetter st = ModuleSetProp;
  // The three drawing tools differ in nothing but their class here, and CREATE is the one name
  // CallMethod answers for them.
  for (TClass cls : {TFont::StaticClass(), TPen::StaticClass(), TBrush::StaticClass()})
    S->AddClass(cls, "TPersistent")->AddConstructor("constructor Create", m);

  TfsClassVariable* c = S->AddClass(TCanvas::StaticClass(), "TPersistent");
  c->AddConstructor("constructor Create", m);
  c->AddMethod("procedure Draw(X, Y: Integer; Graphic: TGraphic)", m);
  c->AddMethod("procedure Ellipse(X1, Y1, X2, Y2: Integer)", m);
  c->AddMethod("procedure LineTo(X, Y: Integer)", m);
  c->AddMethod("procedure MoveTo(X, Y: Integer)", m);
  c->AddMethod("procedure Rectangle(X1, Y1, X2, Y2: Integer)", m);
  c->AddMethod("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer)", m);
  c->AddMethod("procedure StretchDraw(X1, Y1, X2, Y2: Integer; Graphic: TGraphic)", m);
  c->AddMethod("function TextHeight(const Text: string): Integer", m);
  c->AddMethod("procedure TextOut(X, Y: Integer; const Text: string)", m);
  c->AddMethod("function TextWidth(const Text: string): Integer", m);
  // Reads arrive in CallMethod as PIXELS.GET with X and Y, writes as PIXELS.SET with the colour
  // after them.
  c->AddIndexProperty("Pixels", "Integer, Integer", "TColor", m);
  // The canvas's drawing tools (the class library publishes them).
  c->AddProperty("Brush", "TBrush", g);
  c->AddProperty("Font", "TFont", g);
  c->AddProperty("Pen", "TPen", g);

  c = S->AddClass(TGraphic::StaticClass(), "TPersistent");
  c->AddConstructor("constructor Create", m);
  c->AddMethod("procedure LoadFromFile(const Filename: string)", m);
  c->AddMethod("procedure SaveToFile(const Filename: string)", m);
  // Writable here, and for a bitmap each write goes through the memory request in ModuleSetProp.
  c->AddProperty("Height", "Integer", g, st);
  c->AddProperty("Width", "Integer", g, st);

  c = S->AddClass(TPicture::StaticClass(), "TPersistent");
  c->AddMethod("procedure LoadFromFile(const Filename: string)", m);
  c->AddMethod("procedure SaveToFile(const Filename: string)", m);
  c->AddProperty("Height", "Integer", g);
  c->AddProperty("Width", "Integer", g);

  S->AddClass(TMetafile::StaticClass(), "TGraphic");
  // The drawing methods come from TCanvas, so TCanvas has to be entered before this. The
  // constructor is declared anew because it takes a metafile and a device, which gives it a branch
  // of its own in CallMethod.
  c = S->AddClass(TMetafileCanvas::StaticClass(), "TCanvas");
  c->AddConstructor("constructor Create(AMetafile: TMetafile; ReferenceDevice: Integer)", m);
  c = S->AddClass(TBitmap::StaticClass(), "TGraphic");
  // Entered on TBitmap and not on TGraphic, so a script cannot ask a graphic of another kind for a
  // canvas.
  c->AddProperty("Canvas", "TCanvas", g);
}
