/*
 * Gathers helpers that the report engine shares: component references as text, checksums and hex,
 * bracket scanning, error display, picture drawing, page ranges, collection streaming and file
 * names. Most stand alone, but some form pairs or chains: frxComponentReferenceText writes names
 * that frxLookupComponent resolves, frxLoadCollection reads what frxStoreCollection wrote, and
 * frxPaintGraphic sends pictures other than metafiles to frxDrawBitmapStretched when smoothing is
 * asked for. The only state kept between calls is the time of the last message round in
 * frxProcessMessages.
 */
#include "frxUtils.h"

#include <windows.h>
#undef GetProp
#undef SetProp
#include <zlib.h>

#include <memory>

#include "DisplayFocus.h"
#include "Forms.h"
#include "Graphics.h"
#include "ImgList.h"
#include "Jpeg.h"
#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "Variant.h"
#include "frxRes.h"
#include "frxXMLSerializer.h"

TOVANI_IMPLEMENT_CLASS(TfrxRectArea, TObject)

// ---------------------------------------------------------------------------
// Rectangle areas

TfrxRectArea* TfrxRectArea::CreateFromComponent(TfrxComponent* Component) {
  // Absolute positions let areas of components with different parents be compared. The caller owns
  // the new area.
  Extended l = Component->AbsLeft(), t = Component->AbsTop();
  return new TfrxRectArea(l, t, l + Component->Width(), t + Component->Height());
}

bool TfrxRectArea::OverlapsHorizontally(const TfrxRectArea* Other) const {
  // The tolerance keeps areas that merely touch from overlapping: for 0..100 and 100..200 the test
  // 100 < 99.9999 fails.
  return Other->Left < Right - 1e-4 && Other->Right > Left + 1e-4;
}

bool TfrxRectArea::OverlapsVertically(const TfrxRectArea* Other) const {
  return Other->Top < Bottom - 1e-4 && Other->Bottom > Top + 1e-4;
}

TfrxRectArea* TfrxRectArea::HorizontalOverlap(const TfrxRectArea* Other) const {
  if (!OverlapsHorizontally(Other)) return nullptr;
  // Only the horizontal span carries meaning, so top and bottom are 0. The caller owns the result
  // and must expect null when nothing overlaps.
  return new TfrxRectArea(std::max(Left, Other->Left), 0, std::min(Right, Other->Right), 0);
}

TfrxFloatRect frxMakeRect(Extended Left, Extended Top, Extended Right, Extended Bottom) {
  return TfrxFloatRect{Left, Top, Right, Bottom};
}

// ---------------------------------------------------------------------------
// Components and references

namespace {

bool IsFormOrModule(TComponent* c) { return frxIsKindOf(c, "TCustomForm") || frxIsKindOf(c, "TDataModule"); }

// Names longer than the class library's 255 characters can name nothing.
String Part(const String& s) { return s.size() > 255 ? s.substr(0, 255) : s; }

}  // namespace

// Resolves "Edit1" within Owner, "Form1.Edit1" from a global component, and "Form1.Frame1.Edit1"
// through one frame; whatever follows the second dot is taken as a single name. A name not found
// gives null, while an error during the search becomes EClassNotFound.
TComponent* frxLookupComponent(TComponent* Owner, const String& Name) {
  try {
    size_t dot = Name.find('.');
    if (dot == String::npos) {
      TComponent* c = Owner ? Owner->FindComponent(Name) : nullptr;
      // A report also reaches the components beside it on its own owner without a prefix;
      // frxComponentReferenceText shortens names by the same rule.
      if (!c && Owner && Owner->Is<TfrxReport>() && Owner->Owner()) c = Owner->Owner()->FindComponent(Name);
      return c;
    }
    TComponent* root = FindGlobalComponent(Part(Name.substr(0, dot)));
    if (!root) return nullptr;
    String rest = Name.substr(dot + 1);
    size_t dot2 = rest.find('.');
    if (dot2 == String::npos) return root->FindComponent(Part(rest));
    TComponent* frame = root->FindComponent(Part(rest.substr(0, dot2)));
    return frame ? frame->FindComponent(Part(rest.substr(dot2 + 1))) : nullptr;
  } catch (const std::exception&) {
    throw EClassNotFound("Missing " + Name);
  }
}

String frxComponentReferenceText(TComponent* Owner, TComponent* Component) {
  if (!Component) return String();
  TComponent* owner = Component->Owner();
  // The bare name is enough where frxLookupComponent searches Owner itself; the cases below add
  // just as much prefix as that search needs.
  if (!owner || owner == Owner) return Component->Name();
  if (Owner && Owner->Is<TfrxReport>() && owner == Owner->Owner()) return Component->Name();
  if (IsFormOrModule(owner)) return owner->Name() + "." + Component->Name();
  if (frxIsKindOf(owner, "TCustomFrame")) {
    String frame = owner->Name() + "." + Component->Name();
    return owner->Owner() ? owner->Owner()->Name() + "." + frame : frame;
  }
  // An owner of another kind gives the empty text, just as a null component does.
  return String();
}

// ---------------------------------------------------------------------------
// Streams and text

Cardinal frxStreamChecksum32(TStream* Stream) {
  // The sum covers the whole stream wherever it stands, and the position is put back afterwards so
  // that a caller can go on reading.
  Int64 saved = Stream->Position();
  Stream->SetPosition(0);
  uLong crc = crc32(0L, Z_NULL, 0);
  Byte buf[8192];
  for (;;) {
    LongInt n = Stream->Read(buf, sizeof(buf));
    if (n <= 0) break;
    // Each call continues from the sum so far, so the block size has no effect on the result.
    crc = crc32(crc, buf, uInt(n));
  }
  Stream->SetPosition(saved);
  return Cardinal(crc);
}

String frxStreamToHex(TStream* Stream) {
  static const char digits[] = "0123456789ABCDEF";
  Int64 size = Stream->Size();
  String out;
  out.reserve(size_t(size) * 2);
  Stream->SetPosition(0);
  Byte buf[8192];
  for (;;) {
    LongInt n = Stream->Read(buf, sizeof(buf));
    if (n <= 0) break;
    for (LongInt i = 0; i < n; ++i) {
      // The high half comes first: byte 3F gives "3F". Unlike the checksum, this leaves the stream
      // at its end.
      out += digits[buf[i] >> 4];
      out += digits[buf[i] & 15];
    }
  }
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void frxHexToStream(const String& Text, TStream* Stream) {
  // All bytes are decoded before the stream is touched, so a wrong digit throws and leaves it as
  // it was. "7A" gives 7 * 16 + 10 = 122; an odd last digit is not used.
  String bytes(Text.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexDigit(Text[2 * i]), lo = HexDigit(Text[2 * i + 1]);
    if (hi < 0 || lo < 0) throw EConvertError("'" + Text.substr(2 * i, 2) + "' is not a valid hexadecimal value");
    bytes[i] = char(hi << 4 | lo);
  }
  Stream->SetPosition(0);
  if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), LongInt(bytes.size()));
}

void frxSplitString(const String& Text, TStrings* List, char Separator) {
  List->Clear();
  size_t start = 0;
  // "a;;b;" gives "a", an empty item and "b": after the last separator start equals the size, so
  // nothing more is added. Empty text leaves the list empty.
  while (start < Text.size()) {
    size_t p = Text.find(Separator, start);
    if (p == String::npos) p = Text.size();
    List->Add(Text.substr(start, p - start));
    start = p + 1;
  }
}

Extended frxParseFloat(const String& Text) {
  const TFormatSettings& fs = FormatSettings();
  String s;
  s.reserve(Text.size());
  for (char c : Text) {
    // "1 234,5" and "1234.5" both give 1234.5. Comma and point both turn into the decimal
    // separator, so "1,234.5" would hold two of them and raise a conversion error.
    if (c == ' ') continue;
    s += (c == ',' || c == '.') ? fs.DecimalSeparator : c;
  }
  return StrToFloat(s, fs);
}

String frxFloatToText(Extended X) {
  // Only a value with a fraction is set to two decimals: 2.5 becomes 2.50, while 3 stays 3.
  if (X != std::trunc(X)) return Format("%2.2f", {X});
  return FloatToStr(X);
}

namespace {

// The bracket scan over any string type. Next(s, j) gives the index of the
// character after the one at j, so multi-byte characters are stepped over whole.
template <class Str, class NextFn>
Str ExtractBracketed(const Str& Text, const Str& Open, const Str& Close, Integer& StartPos, Integer& EndPos,
                     NextFn Next) {
  EndPos = StartPos;
  if (Text.empty() || Open.empty() || Close.empty() || StartPos < 1 || size_t(StartPos) > Text.size())
    return Str();
  bool outsideSingle = true, outsideDouble = true;
  int depth = 0;
  size_t j = size_t(StartPos) - 1;   // 0-based scan position
  size_t start = j;
  for (;;) {
    // Brackets inside quotes do not count, so in [a + "]"] the first closing bracket is passed
    // over. A quote of one kind inside the other is plain text.
    if (outsideSingle && outsideDouble) {
      if (Text.compare(j, Open.size(), Open) == 0) {
        // Only the outermost bracket sets the start; for "[a[b]c]" the depth runs 1, 2, 1, 0 and
        // the result is "a[b]c".
        if (depth == 0) start = j;
        ++depth;
      } else if (Text.compare(j, Close.size(), Close) == 0) {
        --depth;
      }
    }
    if (outsideSingle && Text[j] == '"') outsideDouble = !outsideDouble;
    if (outsideDouble && Text[j] == '\'') outsideSingle = !outsideSingle;
    // This also ends the scan at its first character when no opening bracket stands there, so
    // StartPos has to point at Open for any text to come back.
    if (depth == 0) break;
    size_t next = Next(Text, j);
    if (next >= Text.size()) break;
    j = next;
  }
  StartPos = Integer(start) + 1;
  EndPos = Integer(j) + 1;
  if (start == j) return Str();
  size_t from = start + Open.size();
  Str result = from <= j ? Text.substr(from, j - from) : Str();
  // EndPos moves from the first to the last character of Close. For "<%x%>" scanned from 1, the
  // closing mark is met at 4, EndPos becomes 5 and the result is "x".
  EndPos += Integer(Close.size()) - 1;
  return result;
}

}  // namespace

String frxExtractBracketed(const String& Text, const String& Open, const String& Close, Integer& StartPos,
                           Integer& EndPos) {
  return ExtractBracketed(Text, Open, Close, StartPos, EndPos,
                          [](const String& s, size_t j) { return Utf8NextChar(s, j); });
}

WideString frxExtractBracketedWide(const WideString& Text, const WideString& Open, const WideString& Close,
                                   Integer& StartPos, Integer& EndPos) {
  // One UTF-16 unit at a time is enough, since the halves of a surrogate pair have values of their
  // own and cannot pass for a quote.
  return ExtractBracketed(Text, Open, Close, StartPos, EndPos, [](const WideString&, size_t j) { return j + 1; });
}

// ---------------------------------------------------------------------------
// Errors and messages

void frxReportError(TfrxReport* Report, const String& Text) {
  // Without a report there is no option to ask, so the message box is used. The simReThrow case
  // raises a new Exception that carries the text alone.
  TfrxSilentMode mode = Report ? Report->EngineOptions()->NewSilentMode : simMessageBoxes;
  switch (mode) {
    case simMessageBoxes: frxShowErrorBox(Text); break;
    case simSilent: break;
    case simReThrow: throw Exception(Text);
  }
}

void frxShowErrorBox(const String& Text) {
  std::u16string text = Utf8ToUtf16(Text);
  std::u16string caption = Utf8ToUtf16(frxGetResources()->Get("mbError"));
  THideAtOnceScope hide;
  MessageBoxW(GetActiveWindow(), reinterpret_cast<LPCWSTR>(text.c_str()),
              reinterpret_cast<LPCWSTR>(caption.c_str()), MB_OK | MB_ICONERROR);
}

void frxProcessMessages(bool Force) {
  if (!Application) return;
  // Often enough for a Cancel button and repaints to feel immediate.
  constexpr ULONGLONG kIntervalMs = 5;
  static ULONGLONG last = 0;
  const ULONGLONG now = GetTickCount64();
  // The time is shared by all callers. After a round at 1000 ms, unforced calls up to 1004 return
  // at once and one at 1005 runs.
  if (!Force && now - last < kIntervalMs) return;
  // Set before the messages run, so that a handler calling back within the interval does not nest
  // another round.
  last = now;
  Application->ProcessMessages();
}

// ---------------------------------------------------------------------------
// Pictures

void frxCutImageStrip(TBitmap* Bitmap, Integer Width, Integer Height, TCustomImageList* Images,
                      TCustomImageList* SecondImages) {
  if (!Bitmap || Bitmap->Empty() || Width <= 0 || Height <= 0) return;
  TBitmap tile(Width, Height, pf32bit);
  auto take = [&](Integer x, Integer y, TCustomImageList* list) {
    tile.Canvas()->CopyRect(TRect(0, 0, Width, Height), Bitmap->Canvas(), TRect(x, y, x + Width, y + Height));
    list->AddMasked(&tile, tile.TransparentColor());
  };
  // Tiles go row by row, left to right. A remainder at the edge still makes a tile: a strip 40
  // wide cut by 16 gives three, at 0, 16 and 32.
  for (Integer y = 0; y < Bitmap->Height(); y += Height)
    for (Integer x = 0; x < Bitmap->Width(); x += Width) {
      take(x, y, Images);
      if (SecondImages) {
        // With a second list the tiles alternate, and x moves twice per turn: from a strip 64 wide
        // cut by 16, tiles 0 and 32 go to the first list, 16 and 48 to the second.
        x += Width;
        take(x, y, SecondImages);
      }
    }
}

void frxDrawTransparentBitmap(TCanvas* Canvas, Integer X, Integer Y, TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return;
  HDC src = Bitmap->Canvas()->Handle();
  // ColorToRGB is needed because a TColor may name a system colour, while GDI expects real colour
  // values.
  GdiTransparentBlt(Canvas->Handle(), X, Y, Bitmap->Width(), Bitmap->Height(), src, 0, 0, Bitmap->Width(),
                    Bitmap->Height(), ColorToRGB(Bitmap->TransparentColor()));
}

void frxDrawBitmapStretched(TCanvas* Canvas, const TRect& Rect, TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return;
  // Through the device-independent bits with half-tone stretching, which
  // looks far better than plain stretching on printers. A bitmap of 24 or
  // 32 bits a pixel is stretched from its own bits (its rows lie bottom
  // up, one after the other); any other is read into 32-bit bits first.
  Integer w = Bitmap->Width(), h = Bitmap->Height();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> copy;
  const void* bits = nullptr;
  const TPixelFormat format = Bitmap->PixelFormat();
  if (format == pf24bit || format == pf32bit) {
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = format == pf24bit ? 24 : 32;
    // With a positive height the bits begin with the bottom row, so the pointer is that of the
    // last scan line.
    bits = Bitmap->ScanLine(h - 1);
  } else {
    // The negative height asks for rows from the top down. At 32 bits a pixel rows need no
    // padding, so w * h elements hold the picture exactly.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    copy.resize(size_t(w) * size_t(h));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, Bitmap->Handle(), 0, UINT(h), copy.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    bits = copy.data();
  }
  HDC dc = Canvas->Handle();
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  POINT oldOrg;
  // Windows requires the brush origin to be set after HALFTONE is chosen, or brushes may be
  // misaligned. Origin and mode are both put back, as the canvas belongs to the caller.
  SetBrushOrgEx(dc, 0, 0, &oldOrg);
  StretchDIBits(dc, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, 0, 0, w, h, bits, &info,
                DIB_RGB_COLORS, SRCCOPY);
  SetBrushOrgEx(dc, oldOrg.x, oldOrg.y, nullptr);
  SetStretchBltMode(dc, oldMode);
}

void frxPaintGraphic(TCanvas* Canvas, const TRect& Rect, TGraphic* Graphic, bool Smooth) {
  if (!Graphic || Graphic->Empty()) return;
  // A metafile consists of drawing commands and scales without loss; turning it into pixels first
  // would spoil that.
  if (!Smooth || frxIsKindOf(Graphic, "TMetafile")) {
    Canvas->StretchDraw(Rect, Graphic);
    return;
  }
  // A JPEG is a bitmap once decoded: its rows are stretched as they are,
  // without a copy of the whole picture (hundreds of megabytes for a large
  // one, and of a damaged one whose rows below what arrived are only kept
  // once).
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(Graphic)) {
    jpeg->StretchDrawWith(Rect, [Canvas](const TRect& r, TBitmap* b) { frxDrawBitmapStretched(Canvas, r, b); });
    return;
  }
  // The picture is drawn at its own size first, so that the half-tone stretch does all the
  // scaling.
  TBitmap bmp(Graphic->Width(), Graphic->Height(), pf32bit);
  bmp.Canvas()->Draw(0, 0, Graphic);
  frxDrawBitmapStretched(Canvas, Rect, &bmp);
}

// ---------------------------------------------------------------------------
// Page ranges

void frxParsePageNumbers(const String& Text, std::vector<Integer>& List, Integer LastPage) {
  // A page list names pages of one report; anything longer than this is a
  // typing error, not a print job, and must not exhaust memory.
  const size_t kMaxPages = 1000000;
  List.clear();
  String s;
  for (char c : Text)
    if (c != ' ') s += c;
  if (s.empty()) return;
  // An open range at the end of the text runs to the last page: "1,5-" with LastPage 8 becomes
  // "1,5-8" and gives 1, 5, 6, 7, 8.
  if (s.back() == '-') s += IntToStr(LastPage);
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == String::npos) comma = s.size();
    String item = s.substr(start, comma - start);
    // The search starts at the second character, so a leading minus belongs to the number and is
    // not taken for a range.
    size_t dash = item.find('-', 1);
    if (dash == String::npos) {
      List.push_back(StrToInt(item));
    } else {
      Integer a = StrToInt(item.substr(0, dash)), b = StrToInt(item.substr(dash + 1));
      // Checked before the list grows, in 64 bits so the difference cannot overflow. With an empty
      // list "1-1000000" gives 999999 and passes; "1-1000001" is refused.
      if (b >= a && Int64(b) - a + List.size() >= kMaxPages)
        throw EConvertError("Page range too large: " + item);
      // The 64-bit counter can step past the largest Integer, so the loop ends even there. A
      // backward range such as "5-3" adds nothing.
      for (Int64 i = a; i <= b; ++i) List.push_back(Integer(i));
    }
    if (List.size() > kMaxPages) throw EConvertError("Page range too large: " + Text);
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// Collections in form resources

String frxDecodeHighChars(const String& S) {
  String out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    // The mark and the character after it form one byte: 01 69 gives E9. A mark at the very end
    // has no partner and is kept.
    if (S[i] == '\x01' && i + 1 < S.size()) {
      out += char(Byte(S[i + 1]) + 128);
      ++i;
    } else {
      out += S[i];
    }
  }
  return out;
}

String frxEncodeHighChars(const String& S) {
  String out;
  out.reserve(S.size());
  for (char c : S) {
    // A high byte becomes two low ones, E9 turning into 01 69, so the result holds only values
    // below 128.
    if (Byte(c) >= 128) {
      out += '\x01';
      out += char(Byte(c) - 128);
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

void DecodeItemStrings(TCollection* Collection) {
  for (Integer i = 0; i < Collection->Count(); ++i) {
    TCollectionItem* item = Collection->Items(i);
    for (const TPropInfo* p : GetPropList(item, TTypeKinds{tkString, tkLString, tkWString, tkUString, tkVariant})) {
      // Each value is read, decoded and written back, so a property lacking either accessor is
      // passed over.
      if (!p->HasGetter() || !p->HasSetter()) continue;
      if (p->Kind() == tkVariant) {
        Variant v = GetVariantProp(item, p);
        if (VarIsStr(v)) SetVariantProp(item, p, Variant(frxDecodeHighChars(v.AsString())));
      } else {
        SetStrProp(item, p, frxDecodeHighChars(GetStrProp(item, p)));
      }
    }
  }
}

}  // namespace

void frxStoreCollection(TCollection* Collection, TWriter* Writer, TfrxComponent* Owner) {
  // Two forms exist: the class library's own collection format, and a list with one attribute text
  // per item for an Owner being written. frxLoadCollection tells them apart by the first value.
  if (!Owner || !Owner->BeingWritten()) {
    Writer->WriteCollection(Collection);
    return;
  }
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(Owner->GetReport());
  Writer->WriteListBegin();
  for (Integer i = 0; i < Collection->Count(); ++i) {
    Writer->WriteListBegin();
    String s = xs.ObjectToAttributes(Collection->Items(i));
    // The string value is laid out by hand: type mark, four-byte length, then the bytes without a
    // terminator. A text of 300 bytes has the length bytes 2C 01 00 00.
    Writer->WriteValue(vaLString);
    int32_t n = int32_t(s.size());
    Writer->Stream()->WriteBuffer(&n, 4);
    if (n > 0) Writer->Stream()->WriteBuffer(s.data(), n);
    Writer->WriteListEnd();
  }
  Writer->WriteListEnd();
}

void frxLoadCollection(TCollection* Collection, TReader* Reader, TfrxComponent* Owner) {
  if (Reader->NextValue() == vaCollection) {
    Reader->ReadCollection(Collection);
    DecodeItemStrings(Collection);
    return;
  }
  TfrxReport* report = Owner ? Owner->GetReport() : nullptr;
  TComponent* root = report ? static_cast<TComponent*>(report) : Owner;
  std::unique_ptr<TfrxXMLSerializer> own;
  TfrxXMLSerializer* xs = report ? report->XMLSerializer() : nullptr;
  // The report's serializer is used when there is one, otherwise a private one made for this call.
  // Whether own is set also decides below which reading method runs.
  if (!xs) {
    own = std::make_unique<TfrxXMLSerializer>(nullptr);
    own->SetRootComponent(root);
    xs = own.get();
  }
  Reader->ReadListBegin();
  Collection->BeginUpdate();
  try {
    Collection->Clear();
    while (!Reader->EndOfList()) {
      Reader->ReadListBegin();
      TCollectionItem* item = Collection->Add();
      String s = Reader->ReadString();
      if (own) xs->ReadObjectText(root, item, s);
      else xs->AttributesToObject(s, item);
      Reader->ReadListEnd();
    }
    Reader->ReadListEnd();
  } catch (...) {
    // Ends the update on failure too, or the collection would stay in its updating state; items
    // read so far remain in it.
    Collection->EndUpdate();
    throw;
  }
  Collection->EndUpdate();
}

// ---------------------------------------------------------------------------
// Files and folders

String frxNewTempFile(const String& Dir) {
  char16_t path[MAX_PATH + 1] = {};
  std::u16string dir;
  if (Dir.empty()) {
    GetTempPathW(MAX_PATH, reinterpret_cast<LPWSTR>(path));
    dir = path;
  } else {
    dir = Utf8ToUtf16(Dir);
    // Only a given folder may lack the final backslash; the path from GetTempPathW already ends
    // with one.
    if (dir.back() != u'\\') dir += u'\\';
  }
  char16_t name[MAX_PATH + 1] = {};
  // With 0 as the number Windows picks a free name and creates the empty file, so the name is
  // taken at once and the caller has to delete the file.
  if (!GetTempFileNameW(reinterpret_cast<LPCWSTR>(dir.c_str()), reinterpret_cast<LPCWSTR>(u"fr"), 0,
                        reinterpret_cast<LPWSTR>(name)))
    throw EFCreateError("Cannot create a temporary file in " + Utf16ToUtf8(dir));
  return Utf16ToUtf8(name);
}

String frxProgramFileName() {
  std::u16string buf(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(buf.data()), DWORD(buf.size()));
    // A result equal to the buffer size means the path was cut off, so the buffer is doubled and
    // the call repeated. A failure returns 0 and gives an empty name.
    if (n < buf.size()) {
      buf.resize(n);
      return Utf16ToUtf8(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

String frxProgramFolder() {
  String file = frxProgramFileName();
  size_t p = file.find_last_of("\\/");
  // The final separator is kept, so callers can append a file name directly, as TfrxResources does
  // with "*.frc".
  return p == String::npos ? String() : file.substr(0, p + 1);
}
