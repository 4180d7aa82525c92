// Report text on a PostScript printer, written as the program's own
// PostScript.
//
// Wine's PostScript driver writes every glyph with a line of its own
// ("/g1234 glyphshow"), selects the font again with findfont and makefont
// for nearly every text output, and defines the glyphs of a page one by one
// with a block of lines each. A PDF printer's Ghostscript then spends most
// of its time on those lines, and the driver its own time on making them
// (outlines, names and the font's tables fetched again for every glyph on
// every page).
//
// Here each face and style becomes a Type 1 font of the job whose glyphs
// are made once from the face's outlines, each with a code of its own for
// the whole job (a font of 255 glyphs, further glyphs in a second one, and
// so on), and a run of text is one "show" of those codes. Each page must
// stand by itself (a spooler may print pages in another order, or some of
// them): where the job keeps a document setup (PrinterSpool.h), fonts,
// glyphs and procedures are defined there, once for the whole job, ahead of
// every page; otherwise a page defines the fonts it uses with the glyphs it
// uses, before their first use on it. The glyphs carry their characters in
// the font's GlyphNames2Unicode map, so that a PDF made of the job has text
// that can be searched and copied. Lines under and through text are filled
// rectangles after its glyphs, turned text is shown in a space turned about
// its start, and characters the face lacks are taken from the program's
// print font: none of these goes back to the driver, which fetches the
// face's tables again for every glyph it draws. A run sets its colour and
// font only where they differ from what the text before it left, as long
// as the driver has written nothing since.
#include "frxGraphicUtilsPrint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "PrinterSpool.h"
#include "Utf8.h"
#include "frxGraphicUtils.h"

namespace frx_print_text {
namespace {

// Codes 1 to 255 of a font; 0 is .notdef.
constexpr unsigned kCodesPerFont = 255;
// A glyph outline larger than this is not one of a text face.
constexpr DWORD kMaxOutline = 1u << 20;

const char kHex[] = "0123456789abcdef";

void AppendHex(std::string& Out, const unsigned char* P, size_t N) {
  for (size_t i = 0; i < N; ++i) {
    Out += kHex[P[i] >> 4];
    Out += kHex[P[i] & 15];
  }
}

void AppendInt(std::string& Out, long long V) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, V);
  Out.append(buf, r.ptr);
}

// A number of a Type 1 charstring.
void CharStringNumber(std::string& Out, long V) {
  if (V >= -107 && V <= 107) {
    Out += char(V + 139);
  } else if (V >= 108 && V <= 1131) {
    const long w = V - 108;
    Out += char((w >> 8) + 247);
    Out += char(w & 255);
  } else if (V >= -1131 && V <= -108) {
    const long w = -V - 108;
    Out += char((w >> 8) + 251);
    Out += char(w & 255);
  } else {
    const uint32_t u = uint32_t(int32_t(V));
    Out += char(255);
    Out += char(u >> 24);
    Out += char(u >> 16);
    Out += char(u >> 8);
    Out += char(u);
  }
}

enum : char { kHsbw = 13, kClosePath = 9, kRLineTo = 5, kRRCurveTo = 8, kRMoveTo = 21, kEndChar = 14 };

double Fixed(const FIXED& F) { return F.value + F.fract / 65536.0; }

// The outline of a glyph (GetGlyphOutline's native form: contours of lines
// and quadratic or cubic splines, in design units) as a Type 1 charstring
// whose width is Advance.
class TCharStringWriter {
 public:
  explicit TCharStringWriter(long Advance) {
    CharStringNumber(FOut, 0);
    CharStringNumber(FOut, Advance);
    FOut += kHsbw;
  }
  bool Outline(const BYTE* Buf, DWORD Size) {
    const BYTE* p = Buf;
    const BYTE* end = Buf + Size;
    while (p + sizeof(TTPOLYGONHEADER) <= end) {
      const auto* h = reinterpret_cast<const TTPOLYGONHEADER*>(p);
      if (h->dwType != TT_POLYGON_TYPE || h->cb < sizeof(TTPOLYGONHEADER) || h->cb > DWORD(end - p)) return false;
      const BYTE* contourEnd = p + h->cb;
      const double sx = Fixed(h->pfxStart.x), sy = Fixed(h->pfxStart.y);
      MoveTo(sx, sy);
      const BYTE* q = p + sizeof(TTPOLYGONHEADER);
      while (q + sizeof(TTPOLYCURVE) <= contourEnd) {
        const auto* c = reinterpret_cast<const TTPOLYCURVE*>(q);
        const size_t n = c->cpfx;
        const size_t bytes = sizeof(TTPOLYCURVE) + (n > 0 ? n - 1 : 0) * sizeof(POINTFX);
        if (n == 0 || bytes > size_t(contourEnd - q)) return false;
        const POINTFX* pt = c->apfx;
        if (c->wType == TT_PRIM_LINE) {
          for (size_t i = 0; i < n; ++i) LineTo(Fixed(pt[i].x), Fixed(pt[i].y));
        } else if (c->wType == TT_PRIM_QSPLINE) {
          // Off-curve points; between two of them an on-curve point halfway.
          for (size_t i = 0; i + 1 < n; ++i) {
            const double cx = Fixed(pt[i].x), cy = Fixed(pt[i].y);
            double ex = Fixed(pt[i + 1].x), ey = Fixed(pt[i + 1].y);
            if (i + 2 < n) {
              ex = (cx + ex) / 2;
              ey = (cy + ey) / 2;
            }
            QuadTo(cx, cy, ex, ey);
          }
        } else if (c->wType == TT_PRIM_CSPLINE) {
          for (size_t i = 0; i + 2 < n; i += 3)
            CurveTo(Fixed(pt[i].x), Fixed(pt[i].y), Fixed(pt[i + 1].x), Fixed(pt[i + 1].y), Fixed(pt[i + 2].x),
                    Fixed(pt[i + 2].y));
        } else {
          return false;
        }
        q += bytes;
      }
      // Back to the start by a line of its own, so that every reader of the
      // charstring agrees where the next contour starts from.
      LineTo(sx, sy);
      FOut += kClosePath;
      p = contourEnd;
    }
    return true;
  }
  std::string Finish() {
    FOut += kEndChar;
    return std::move(FOut);
  }

 private:
  void Point(double X, double Y) {
    const long x = std::lround(X), y = std::lround(Y);
    CharStringNumber(FOut, x - FX);
    CharStringNumber(FOut, y - FY);
    FX = x;
    FY = y;
  }
  void MoveTo(double X, double Y) {
    FAtX = X;
    FAtY = Y;
    Point(X, Y);
    FOut += kRMoveTo;
  }
  void LineTo(double X, double Y) {
    FAtX = X;
    FAtY = Y;
    if (std::lround(X) == FX && std::lround(Y) == FY) return;
    Point(X, Y);
    FOut += kRLineTo;
  }
  void QuadTo(double CX, double CY, double X, double Y) {
    CurveTo(FAtX + 2.0 / 3 * (CX - FAtX), FAtY + 2.0 / 3 * (CY - FAtY), X + 2.0 / 3 * (CX - X),
            Y + 2.0 / 3 * (CY - Y), X, Y);
  }
  void CurveTo(double X1, double Y1, double X2, double Y2, double X, double Y) {
    Point(X1, Y1);
    Point(X2, Y2);
    Point(X, Y);
    FOut += kRRCurveTo;
    FAtX = X;
    FAtY = Y;
  }

  std::string FOut;
  long FX = 0, FY = 0;          // the current point, as written
  double FAtX = 0, FAtY = 0;    // the current point of the outline
};

struct TGlyph {
  uint16_t Slot = 0;      // which font of the face
  uint8_t Code = 0;
  uint32_t Page = 0;      // the page it was last defined on (kWholeJob: in the job's setup)
  std::string Definition; // "/gXXXX <charstring> <characters> "
};

// A face in one style: its fonts in the job, made from the outlines of the
// face at its design size.
struct TFace {
  String Face;
  Byte Charset = 0, Style = 0;
  Integer Id = 0;
  Integer Em = 0;
  RECT BBox{};
  // Underline and strike-out: distance above the baseline and thickness, in design units.
  Integer UnderPos = 0, UnderSize = 0, StrikePos = 0, StrikeSize = 0;
  HFONT Outlines = nullptr;
  std::unordered_map<char32_t, WORD> CharGlyphs;   // characters looked up in the face
  std::string Name;   // the PostScript name of its first font
  std::unordered_map<WORD, TGlyph> Glyphs;
  std::vector<uint32_t> SlotPage;   // the page each font was last defined on
  ~TFace() {
    if (Outlines) DeleteObject(Outlines);
  }
  String FontName(size_t Slot) const { return Slot == 0 ? Name : Name + "_" + std::to_string(Slot); }
  String Record(size_t Slot) const { return "TvR" + std::to_string(Id) + "_" + std::to_string(Slot); }
};

// Definitions made in the job's document setup serve every page.
constexpr uint32_t kWholeJob = UINT32_MAX;

// A font of a face at one size, made for a page (or the whole job).
struct TScaled {
  Integer Face, Slot, Em;
  uint32_t Page;
  Integer Id;
};

struct TPrinterFont {
  bool Outline;   // drawn from outlines the driver downloads (not a font of the printer)
};

class TWriter {
 public:
  void PageStarted(HDC DC) {
    // A page of another device context begins another job.
    if (DC != FDC) ClearJob();
    FDC = DC;
    ++FPage;
    FChecked = false;
    FPostScript = false;
    FPending.clear();
    FNow = TState();
    FWrittenAfter = 0;
  }
  void JobEnded(HDC DC) {
    if (DC != FDC) return;
    FDC = nullptr;
    ClearJob();
  }

  bool Serves(HDC DC) {
    if (!DC || DC != FDC) return false;
    if (!FChecked) {
      FChecked = true;
      const int escape = PASSTHROUGH;
      FPostScript = GetDeviceCaps(DC, TECHNOLOGY) == DT_RASPRINTER &&
                    ExtEscape(DC, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), 0, nullptr) > 0;
    }
    return FPostScript;
  }

  bool Add(HDC DC, const TRunFont& Font, COLORREF Color, const WORD* Glyphs, const char32_t* Chars, size_t Count,
           const TRunPiece* Pieces, size_t PieceCount, const INT* Advances, const RECT* Clip) {
    if (!Serves(DC) || Count == 0 || Font.EmHeight <= 0) return false;
    if (GetMapMode(DC) != MM_TEXT || GetGraphicsMode(DC) != GM_COMPATIBLE) return false;
    if (!PrinterFontServed(DC, Font.Font)) return false;
    TFace* face = FaceFor(Font);
    if (!face) return false;
    // Each glyph's face and number: the run's face, or the print font for
    // the characters it lacks. Every glyph made first, so that a glyph that
    // cannot be leaves nothing written.
    FUse.assign(Count, TUse{});
    TFace* fallback = nullptr;
    for (size_t k = 0; k < Count; ++k) {
      TUse& u = FUse[k];
      u.Face = face;
      u.Glyph = Glyphs[k];
      if (u.Glyph == 0xFFFF) {
        if (!fallback) fallback = FallbackFor(Font);
        if (!fallback) return false;
        u.Face = fallback;
        u.Glyph = GlyphOfChar(*fallback, Chars[k]);
        if (u.Glyph == 0xFFFF) return false;
      }
      u.Made = GlyphFor(*u.Face, u.Glyph, Chars[k]);
      if (!u.Made) return false;
    }
    if (!FJobChecked) {
      // Definitions go to the job's setup when it keeps one.
      FJobChecked = true;
      FSetupMode = KeepPrinterSpoolSetup(DC);
    }
    // Text following the last flush with nothing written in between finds
    // the colour and font that text left.
    if (FPending.empty() && !(FWrittenAfter && PrinterSpoolWritten(DC) == FWrittenAfter)) FNow = TState();
    std::string& defs = Defs();
    if (FProlog != Mark()) {
      // Adds a glyph to a font's record: name charstring characters code record TvA
      defs += "userdict /TvA {begin Enc exch 4 index put G2U 3 index 3 -1 roll put CS 3 1 roll put end} bind put\n";
      // A line under or through the text just shown: from x0 to the current
      // point, Dy below the baseline, H high: x0 Dy H TvL
      defs += "userdict /TvL {4 dict begin /h exch def /dy exch def /x0 exch def currentpoint /cy exch def /cx exch def"
             " x0 cy dy add cx x0 sub h rectfill end} bind put\n";
      FProlog = Mark();
    }
    // Fonts and glyphs this page (or the job's setup) has not defined yet.
    for (size_t k = 0; k < Count; ++k) {
      TFace& f = *FUse[k].Face;
      TGlyph& g = *FUse[k].Made;
      if (g.Page == Mark()) continue;
      if (f.SlotPage[g.Slot] != Mark()) DefineFont(f, g.Slot);
      defs += g.Definition;
      AppendInt(defs, g.Code);
      defs += ' ';
      defs += f.Record(g.Slot);
      defs += " TvA\n";
      g.Page = Mark();
    }
    std::string& out = FPending;
    // The colour and font set before the clip come back with its grestore.
    const TState outside = FNow;
    if (Clip) {
      POINT c[2] = {{Clip->left, Clip->top}, {Clip->right, Clip->bottom}};
      LPtoDP(DC, c, 2);
      out += "gsave ";
      AppendInt(out, c[0].x);
      out += ' ';
      AppendInt(out, c[0].y);
      out += ' ';
      AppendInt(out, c[1].x - c[0].x);
      out += ' ';
      AppendInt(out, c[1].y - c[0].y);
      out += " rectclip\n";
    }
    if (Color != FColor || FColorText.empty()) {
      char color[48];
      std::snprintf(color, sizeof color, "%.3g %.3g %.3g setrgbcolor\n", GetRValue(Color) / 255.0,
                    GetGValue(Color) / 255.0, GetBValue(Color) / 255.0);
      FColor = Color;
      FColorText = color;
    }
    if (FNow.Color != FColorText) {
      out += FColorText;
      FNow.Color = FColorText;
    }
    // Lines under and through the text, in device pixels from the baseline
    // (downwards) to their top, as the system's text output draws them.
    struct TLine {
      Integer Dy, Height;
    };
    std::vector<TLine> lines;
    const double scale = double(Font.EmHeight) / face->Em;
    auto line = [&](Integer Pos, Integer Size) {
      const Integer h = std::max<Integer>(1, Integer(std::lround(Size * scale)));
      lines.push_back({Integer(std::lround(-Pos * scale - h / 2.0)), h});
    };
    if (Font.Style & 4) line(face->UnderPos, face->UnderSize);
    if (Font.Style & 8) line(face->StrikePos, face->StrikeSize);
    const bool turned = Font.Angle % 360 != 0;
    const double rad = Font.Angle * M_PI / 180;
    POINT first{};
    for (size_t p = 0; p < PieceCount; ++p) {
      const TRunPiece& piece = Pieces[p];
      // The baseline's start: the cell's top left moved down by the ascent,
      // down being turned with the text.
      POINT at{piece.X + (turned ? Integer(std::lround(Font.Ascent * std::sin(rad))) : 0),
               piece.Y + (turned ? Integer(std::lround(Font.Ascent * std::cos(rad))) : Font.Ascent)};
      LPtoDP(DC, &at, 1);
      if (p == 0) first = at;
      const TState unturned = FNow;
      if (turned) {
        // Turned text is shown in a space of its own, turned about the start.
        out += "gsave ";
        AppendInt(out, at.x);
        out += ' ';
        AppendInt(out, at.y);
        out += " translate ";
        AppendInt(out, -Font.Angle);
        out += " rotate 0 0 moveto\n";
      } else {
        AppendInt(out, at.x);
        out += ' ';
        AppendInt(out, at.y);
        out += " moveto\n";
      }
      // One show for each stretch of glyphs of one font.
      size_t k = piece.From;
      while (k < piece.To) {
        TFace* f = FUse[k].Face;
        const uint16_t slot = FUse[k].Made->Slot;
        size_t e = k + 1;
        while (e < piece.To && FUse[e].Face == f && FUse[e].Made->Slot == slot) ++e;
        const Integer scaled = ScaledFont(*f, slot, Font.EmHeight);
        if (scaled != FNow.Font) {
          out += "TvF";
          AppendInt(out, scaled);
          out += " setfont\n";
          FNow.Font = scaled;
        }
        out += '<';
        for (size_t i = k; i < e; ++i) {
          const unsigned char code = FUse[i].Made->Code;
          AppendHex(out, &code, 1);
        }
        if (Advances) {
          out += "> [";
          for (size_t i = k; i < e; ++i) {
            if (i > k) out += ' ';
            AppendInt(out, Advances[i]);
          }
          out += "] xshow\n";
        } else {
          out += "> show\n";
        }
        k = e;
      }
      // The lines go once across the whole run, from its first piece's
      // start (along the baseline, in a turned piece's space) to its end.
      if (p + 1 == PieceCount) {
        const Integer x0 = turned ? -Integer(std::lround(std::hypot(at.x - first.x, at.y - first.y))) : first.x;
        for (const TLine& l : lines) {
          AppendInt(out, x0);
          out += ' ';
          AppendInt(out, l.Dy);
          out += ' ';
          AppendInt(out, l.Height);
          out += " TvL\n";
        }
      }
      if (turned) {
        out += "grestore\n";
        FNow = unturned;
      }
    }
    if (Clip) {
      out += "grestore\n";
      FNow = outside;
    }
    return true;
  }

  void Flush(HDC DC) {
    if (DC != FDC) return;
    if (!FSetup.empty()) {
      // Definitions the job's setup no longer takes go ahead of the text
      // on the page, and from now on each page defines what it uses.
      if (!FSetupMode || !AddPrinterSpoolSetup(DC, FSetup)) {
        FPending.insert(0, FSetup);
        LeaveSetup();
      }
      FSetup.clear();
    }
    if (FPending.empty()) return;
    // The escape's data: the byte count as a WORD, then the bytes.
    constexpr size_t kMax = 0xFFFF;
    std::string data;
    for (size_t at = 0; at < FPending.size(); at += kMax) {
      const size_t n = std::min(kMax, FPending.size() - at);
      data.assign(2, '\0');
      data[0] = char(n & 0xFF);
      data[1] = char(n >> 8);
      data.append(FPending, at, n);
      if (ExtEscape(DC, PASSTHROUGH, int(data.size()), data.data(), 0, nullptr) <= 0) break;
    }
    FPending.clear();
    // What the driver draws next may set its own colour and font; the job's
    // count of bytes tells whether it did.
    FWrittenAfter = FSetupMode ? PrinterSpoolWritten(DC) : 0;
    if (!FWrittenAfter) FNow = TState();
  }

 private:
  // Whether the printer draws the font selected on it from the outlines
  // the driver downloads (a TrueType face, not one of its own fonts).
  bool PrinterFontServed(HDC DC, HFONT Font) {
    auto it = FPrinterFonts.find(Font);
    if (it == FPrinterFonts.end()) {
      TEXTMETRICW tm{};
      const bool ok = GetCurrentObject(DC, OBJ_FONT) == Font && GetTextMetricsW(DC, &tm) &&
                      (tm.tmPitchAndFamily & TMPF_TRUETYPE) && !(tm.tmPitchAndFamily & TMPF_DEVICE);
      it = FPrinterFonts.emplace(Font, TPrinterFont{ok}).first;
    }
    return it->second.Outline;
  }

  HDC OutlineDC() {
    if (!FOutlineDC) FOutlineDC = CreateCompatibleDC(nullptr);
    return FOutlineDC;
  }

  static HFONT MakeFont(const TRunFont& Font, Integer Height) {
    LOGFONTW lf{};
    lf.lfHeight = -Height;
    lf.lfWeight = Font.Style & 1 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (Font.Style & 2) != 0;
    lf.lfCharSet = Font.Charset;
    std::u16string face = Utf8ToUtf16(*Font.Face);
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), reinterpret_cast<char16_t*>(lf.lfFaceName));
    return CreateFontIndirectW(&lf);
  }

  // The face of Font, made when first used; null when it has no outlines.
  TFace* FaceFor(const TRunFont& Font) {
    const Byte style = Font.Style & 3;
    for (auto& f : FFaces)
      if (f->Style == style && f->Charset == Font.Charset && f->Face == *Font.Face) return f->Em > 0 ? f.get() : nullptr;
    auto face = std::make_unique<TFace>();
    face->Face = *Font.Face;
    face->Charset = Font.Charset;
    face->Style = style;
    face->Id = Integer(FFaces.size());
    HDC dc = OutlineDC();
    if (dc) {
      // The design size first, then the face at that size: outlines in design units.
      HFONT probe = MakeFont(Font, 1000);
      HGDIOBJ old = SelectObject(dc, probe);
      OUTLINETEXTMETRICW otm{};
      otm.otmSize = sizeof otm;
      const bool outline = GetOutlineTextMetricsW(dc, sizeof otm, &otm) != 0 && otm.otmEMSquare > 0;
      SelectObject(dc, old);
      DeleteObject(probe);
      if (outline) {
        face->Em = Integer(otm.otmEMSquare);
        face->Outlines = MakeFont(Font, face->Em);
        old = SelectObject(dc, face->Outlines);
        const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
        std::vector<BYTE> buf(size >= sizeof(OUTLINETEXTMETRICW) ? size : 0);
        auto* full = reinterpret_cast<OUTLINETEXTMETRICW*>(buf.data());
        if (!buf.empty() && GetOutlineTextMetricsW(dc, size, full)) {
          face->BBox = full->otmrcFontBox;
          face->UnderPos = full->otmsUnderscorePosition;
          face->UnderSize = Integer(full->otmsUnderscoreSize);
          face->StrikePos = full->otmsStrikeoutPosition;
          face->StrikeSize = Integer(full->otmsStrikeoutSize);
          // The PostScript name: the letters and digits of the face's family.
          String name;
          const size_t at = reinterpret_cast<size_t>(full->otmpFamilyName);
          for (size_t i = at; at > 0 && i + 1 < buf.size(); i += 2) {
            const char16_t c = char16_t(buf[i] | buf[i + 1] << 8);
            if (!c) break;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += char(c);
          }
          face->Name = (name.empty() ? String("Face") : name) + "-" + std::to_string(face->Id);
          if (face->Style & 1) face->Name += "B";
          if (face->Style & 2) face->Name += "I";
        } else {
          face->Em = 0;
        }
        SelectObject(dc, old);
      }
    }
    FFaces.push_back(std::move(face));
    TFace* f = FFaces.back().get();
    return f->Em > 0 ? f : nullptr;
  }

  // The glyph of character C in Face; 0xFFFF when the face lacks it.
  WORD GlyphOfChar(TFace& Face, char32_t C) {
    auto it = Face.CharGlyphs.find(C);
    if (it != Face.CharGlyphs.end()) return it->second;
    WORD glyph = 0xFFFF;
    if (C > 0 && C <= 0xFFFF) {
      HDC dc = OutlineDC();
      HGDIOBJ old = SelectObject(dc, Face.Outlines);
      const WCHAR c = WCHAR(C);
      if (GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) glyph = 0xFFFF;
      SelectObject(dc, old);
    }
    Face.CharGlyphs.emplace(C, glyph);
    return glyph;
  }

  // The program's print font in the style of Font, for characters Font's
  // face lacks; null when it is that face or has no outlines.
  TFace* FallbackFor(const TRunFont& Font) {
    static const String kPrintFace = "宋体";
    if (*Font.Face == kPrintFace) return nullptr;
    TRunFont fallback = Font;
    fallback.Face = &kPrintFace;
    return FaceFor(fallback);
  }

  // The glyph made and given its code when first used in the job; null
  // when it cannot be made.
  TGlyph* GlyphFor(TFace& Face, WORD Glyph, char32_t Char) {
    auto it = Face.Glyphs.find(Glyph);
    if (it != Face.Glyphs.end()) return &it->second;
    HDC dc = OutlineDC();
    HGDIOBJ old = SelectObject(dc, Face.Outlines);
    static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const UINT format = GGO_NATIVE | GGO_GLYPH_INDEX | GGO_UNHINTED;
    const DWORD size = GetGlyphOutlineW(dc, Glyph, format, &gm, 0, nullptr, &identity);
    bool ok = size != GDI_ERROR && size <= kMaxOutline;
    std::vector<BYTE> buf(ok ? size : 0);
    if (ok && size > 0) ok = GetGlyphOutlineW(dc, Glyph, format, &gm, size, buf.data(), &identity) != GDI_ERROR;
    SelectObject(dc, old);
    if (!ok) return nullptr;
    TCharStringWriter cs(gm.gmCellIncX);
    if (!cs.Outline(buf.data(), DWORD(buf.size()))) return nullptr;
    const std::string charString = cs.Finish();
    const size_t index = Face.Glyphs.size();
    TGlyph g;
    g.Slot = uint16_t(index / kCodesPerFont);
    g.Code = uint8_t(index % kCodesPerFont + 1);
    char name[16];
    std::snprintf(name, sizeof name, "/g%04x <", unsigned(Glyph));
    g.Definition = name;
    AppendHex(g.Definition, reinterpret_cast<const unsigned char*>(charString.data()), charString.size());
    g.Definition += "> <";
    // The characters, as UTF-16; the font's missing-glyph box (glyph 0)
    // reads as the replacement character.
    char32_t c = Char;
    if (Glyph == 0 || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    unsigned char units[4];
    size_t n = 0;
    if (c > 0xFFFF) {
      const char32_t hi = 0xD800 + ((c - 0x10000) >> 10), lo = 0xDC00 + ((c - 0x10000) & 0x3FF);
      units[n++] = hi >> 8;
      units[n++] = hi & 0xFF;
      units[n++] = lo >> 8;
      units[n++] = lo & 0xFF;
    } else {
      units[n++] = c >> 8;
      units[n++] = c & 0xFF;
    }
    AppendHex(g.Definition, units, n);
    g.Definition += "> ";
    if (Face.SlotPage.size() <= g.Slot) Face.SlotPage.resize(size_t(g.Slot) + 1, 0);
    return &Face.Glyphs.emplace(Glyph, std::move(g)).first->second;
  }

  // The font of a face's slot on this page: its record (encoding, glyphs,
  // characters), empty, and the font over it.
  void DefineFont(TFace& Face, size_t Slot) {
    const String record = Face.Record(Slot), name = Face.FontName(Slot);
    std::string& out = Defs();
    out += "userdict /" + record +
           " 3 dict dup begin /Enc 256 array def 0 1 255 {Enc exch /.notdef put} for /CS 64 dict def"
           " CS /.notdef <8b8b0d0e> put /G2U 64 dict def end put\n";
    out += "/" + name + " 12 dict dup begin /FontType 1 def /PaintType 0 def /FontName /" + name + " def";
    out += " /FontMatrix [1 ";
    AppendInt(out, Face.Em);
    out += " div 0 0 1 ";
    AppendInt(out, Face.Em);
    out += " div 0 0] def /FontBBox [";
    AppendInt(out, Face.BBox.left);
    out += ' ';
    AppendInt(out, Face.BBox.bottom);
    out += ' ';
    AppendInt(out, Face.BBox.right);
    out += ' ';
    AppendInt(out, Face.BBox.top);
    out += "] def /Encoding " + record + " /Enc get def /CharStrings " + record +
           " /CS get def /FontInfo 1 dict dup /GlyphNames2Unicode " + record +
           " /G2U get put def /Private 4 dict dup begin /lenIV -1 def /BlueValues [] def /MinFeature {16 16} def"
           " /password 5839 def end def end systemdict /definefont get exec pop\n";
    Face.SlotPage[Slot] = Mark();
  }

  // The number of the page's font of Face's slot at Em device pixels,
  // defined when first used on the page.
  Integer ScaledFont(TFace& Face, size_t Slot, Integer Em) {
    for (TScaled& s : FScaled)
      if (s.Face == Face.Id && s.Slot == Integer(Slot) && s.Em == Em) {
        if (s.Page != Mark()) DefineScaled(Face, s);
        return s.Id;
      }
    FScaled.push_back(TScaled{Face.Id, Integer(Slot), Em, 0, Integer(FScaled.size())});
    DefineScaled(Face, FScaled.back());
    return FScaled.back().Id;
  }
  void DefineScaled(TFace& Face, TScaled& S) {
    std::string& out = Defs();
    out += "userdict /TvF";
    AppendInt(out, S.Id);
    out += " /" + Face.FontName(size_t(S.Slot)) + " findfont [";
    AppendInt(out, S.Em);
    out += " 0 0 ";
    AppendInt(out, -S.Em);
    out += " 0 0] makefont put\n";
    S.Page = Mark();
  }

  // Where definitions go: the job's setup, or the page.
  uint32_t Mark() const { return FSetupMode ? kWholeJob : FPage; }
  std::string& Defs() { return FSetupMode ? FSetup : FPending; }

  // The job keeps no setup (any more): every page defines what it uses.
  void LeaveSetup() {
    FSetupMode = false;
    FProlog = 0;
    for (auto& f : FFaces) {
      for (auto& g : f->Glyphs) g.second.Page = 0;
      std::fill(f->SlotPage.begin(), f->SlotPage.end(), 0);
    }
    for (TScaled& s : FScaled) s.Page = 0;
  }

  void ClearJob() {
    FFaces.clear();
    FScaled.clear();
    FPrinterFonts.clear();
    FPending.clear();
    FSetup.clear();
    FProlog = 0;
    FJobChecked = false;
    FSetupMode = false;
  }

  // A glyph of a run: its face and number.
  struct TUse {
    TFace* Face = nullptr;
    WORD Glyph = 0;
    TGlyph* Made = nullptr;   // its entry in the face (the map keeps it in place)
  };
  std::vector<TUse> FUse;
  // The colour and font the text written since the last flush left set
  // (empty, -1: not known), so that runs alike set them once.
  struct TState {
    std::string Color;
    Integer Font = -1;
  };
  TState FNow;
  unsigned long long FWrittenAfter = 0;   // the job's bytes after the last flush (0: not known)
  COLORREF FColor = 0;      // the colour last written, and its command
  std::string FColorText;
  HDC FDC = nullptr;
  uint32_t FPage = 0;
  bool FChecked = false, FPostScript = false;
  uint32_t FProlog = 0;   // the page its procedures were defined on (kWholeJob: in the setup)
  bool FJobChecked = false, FSetupMode = false;
  std::string FPending;
  std::string FSetup;     // definitions for the job's setup, not yet handed over
  std::vector<std::unique_ptr<TFace>> FFaces;
  std::vector<TScaled> FScaled;
  std::unordered_map<HFONT, TPrinterFont> FPrinterFonts;
  HDC FOutlineDC = nullptr;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
// Made once and never freed: text may be printed while the program ends.
TWriter& Writer() {
  static auto* writer = new TWriter;
  return *writer;
}

}  // namespace

bool Add(HDC DC, const TRunFont& Font, COLORREF Color, const WORD* Glyphs, const char32_t* Chars, size_t Count,
         const TRunPiece* Pieces, size_t PieceCount, const INT* Advances, const RECT* Clip) {
  std::lock_guard<std::mutex> guard(Lock());
  return Writer().Add(DC, Font, Color, Glyphs, Chars, Count, Pieces, PieceCount, Advances, Clip);
}

void Flush(HDC DC) {
  std::lock_guard<std::mutex> guard(Lock());
  Writer().Flush(DC);
}

bool Serves(HDC DC) {
  std::lock_guard<std::mutex> guard(Lock());
  return Writer().Serves(DC);
}

}  // namespace frx_print_text

void frxPrinterPageStarted(HDC DC) {
  std::lock_guard<std::mutex> guard(frx_print_text::Lock());
  frx_print_text::Writer().PageStarted(DC);
}

void frxPrinterJobEnded(HDC DC) {
  std::lock_guard<std::mutex> guard(frx_print_text::Lock());
  frx_print_text::Writer().JobEnded(DC);
}
