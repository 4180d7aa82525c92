// Text with characters beyond the basic plane, drawn with their glyphs.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include "VclUtils.h"

namespace vcl {

namespace {

bool IsFirstHalf(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsSecondHalf(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The glyphs a font has for characters beyond the basic plane, from the
// 32-bit subtable (format 12) of its character map: the system's text
// output takes one glyph for each UTF-16 unit and never reaches them.
struct TGlyphGroup {
  char32_t First, Last;
  DWORD Glyph;
};
using TGlyphGroups = std::vector<TGlyphGroup>;

constexpr DWORD kCmapTag = 0x70616D63;   // "cmap", as GetFontData takes a tag

TGlyphGroups ReadGlyphGroups(HDC DC, DWORD Size) {
  TGlyphGroups groups;
  std::vector<unsigned char> t(Size);
  if (GetFontData(DC, kCmapTag, 0, t.data(), Size) != Size) return groups;
  auto u16 = [&](size_t o) -> DWORD { return o + 2 <= t.size() ? DWORD(t[o]) << 8 | t[o + 1] : 0; };
  auto u32 = [&](size_t o) -> DWORD {
    return o + 4 <= t.size() ? DWORD(t[o]) << 24 | DWORD(t[o + 1]) << 16 | DWORD(t[o + 2]) << 8 | t[o + 3] : 0;
  };
  const DWORD subtables = u16(2);
  for (DWORD i = 0; i < subtables; ++i) {
    const DWORD platform = u16(4 + 8 * size_t(i)), encoding = u16(6 + 8 * size_t(i));
    const size_t offset = u32(8 + 8 * size_t(i));
    const bool fullUnicode = (platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6));
    if (!fullUnicode || u16(offset) != 12) continue;
    // A damaged map (more groups than it holds) gives none.
    const size_t count = u32(offset + 12);
    if (offset + 16 > t.size() || count > (t.size() - offset - 16) / 12) return groups;
    for (size_t g = 0; g < count; ++g) {
      const size_t at = offset + 16 + 12 * g;
      const char32_t first = u32(at), last = std::min<char32_t>(u32(at + 4), 0x10FFFF);
      if (last < 0x10000 || first > last) continue;
      const char32_t from = std::max<char32_t>(first, 0x10000);
      groups.push_back({from, last, u32(at + 8) + (from - first)});
    }
    std::sort(groups.begin(), groups.end(), [](const TGlyphGroup& a, const TGlyphGroup& b) { return a.First < b.First; });
    break;
  }
  return groups;
}

// The map of the font selected into DC; the maps of the last fonts used
// are kept (a map is read once per font, not per drawing).
std::shared_ptr<const TGlyphGroups> GlyphGroupsOf(HDC DC) {
  static std::mutex lock;
  static std::vector<std::pair<std::u16string, std::shared_ptr<const TGlyphGroups>>> kept;
  const DWORD size = GetFontData(DC, kCmapTag, 0, nullptr, 0);
  if (size == GDI_ERROR || size < 4) return nullptr;
  char16_t face[LF_FACESIZE] = {};
  GetTextFaceW(DC, LF_FACESIZE, reinterpret_cast<LPWSTR>(face));
  // The face and the size of its map tell the fonts in use apart.
  std::u16string key = face;
  key += char16_t(size >> 16);
  key += char16_t(size & 0xFFFF);
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [k, groups] : kept)
    if (k == key) return groups;
  if (kept.size() >= 16) kept.erase(kept.begin());
  kept.emplace_back(key, std::make_shared<const TGlyphGroups>(ReadGlyphGroups(DC, size)));
  return kept.back().second;
}

WORD GlyphOf(const TGlyphGroups& Groups, char32_t Char) {
  auto it = std::upper_bound(Groups.begin(), Groups.end(), Char,
                             [](char32_t c, const TGlyphGroup& g) { return c < g.First; });
  if (it == Groups.begin() || Char > (--it)->Last) return 0;
  const DWORD glyph = it->Glyph + (Char - it->First);
  return glyph <= 0xFFFF ? WORD(glyph) : 0;
}

// Where the glyphs can be put in the places the system's text output
// gave the drawn text: on the screen and in bitmaps (a printer keeps the
// drawn text, which it names for the page's text), with plain coordinates
// and text that runs left to right from its reference point.
bool PlacesGlyphs(HDC DC) {
  if (GetDeviceCaps(DC, TECHNOLOGY) != DT_RASDISPLAY || GetMapMode(DC) != MM_TEXT) return false;
  if (GetTextAlign(DC) & (TA_CENTER | TA_RIGHT | TA_UPDATECP | TA_RTLREADING)) return false;
  if (GetLayout(DC) & LAYOUT_RTL) return false;
  // A turned font runs its text along another line than the places give.
  LOGFONTW font{};
  if (GetObjectW(GetCurrentObject(DC, OBJ_FONT), sizeof font, &font) != sizeof font || font.lfEscapement != 0 ||
      font.lfOrientation != 0)
    return false;
  XFORM x{};
  return GetGraphicsMode(DC) != GM_ADVANCED ||
         (GetWorldTransform(DC, &x) && x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 &&
          x.eDy == 0);
}

constexpr char kMarker[] = "TovaniDrawnText";

// What the system's text output did on a metafile's device context, from
// the marker on: the texts with their places, and the lines and colours a
// text drawing makes (a prefix character's underline, a themed text's
// colour). Anything else cannot be put in place: Plain turns false.
struct TRecording {
  bool Started = false, Plain = true;
  std::vector<std::vector<BYTE>> Records;
};

int CALLBACK Collect(HDC, HANDLETABLE*, const ENHMETARECORD* R, int, LPARAM Data) {
  auto* rec = reinterpret_cast<TRecording*>(Data);
  if (!rec->Started) {
    if (R->iType == EMR_GDICOMMENT) {
      const auto* c = reinterpret_cast<const EMRGDICOMMENT*>(R);
      rec->Started = c->cbData == sizeof kMarker && std::memcmp(c->Data, kMarker, sizeof kMarker) == 0;
    }
    return 1;
  }
  switch (R->iType) {
    case EMR_EOF:
      return 1;
    case EMR_EXTTEXTOUTW:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_CREATEPEN:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETBKMODE:
    case EMR_SAVEDC:
    case EMR_RESTOREDC: {
      const auto* b = reinterpret_cast<const BYTE*>(R);
      rec->Records.emplace_back(b, b + R->nSize);
      return 1;
    }
  }
  rec->Plain = false;
  return 0;
}

// One text record drawn on DC: the units the record holds at its places,
// a marked unit as the glyph its character has.
bool PlaceText(HDC DC, const EMREXTTEXTOUTW& R, size_t Size, const std::vector<WORD>& Glyphs) {
  const EMRTEXT& t = R.emrtext;
  const size_t n = t.nChars;
  if (t.fOptions & (ETO_PDY | ETO_GLYPH_INDEX | ETO_RTLREADING)) return false;
  if (t.offString + n * 2 > Size || t.offDx + n * sizeof(INT) > Size || (n > 0 && t.offDx == 0)) return false;
  const auto* base = reinterpret_cast<const BYTE*>(&R);
  std::u16string units(n, u'\0');
  std::vector<INT> dx(n);
  std::memcpy(units.data(), base + t.offString, n * 2);
  std::memcpy(dx.data(), base + t.offDx, n * sizeof(INT));
  const RECT* rect = (t.fOptions & (ETO_CLIPPED | ETO_OPAQUE)) ? reinterpret_cast<const RECT*>(&t.rcl) : nullptr;
  UINT options = t.fOptions;
  if (n == 0) return ExtTextOutW(DC, t.ptlReference.x, t.ptlReference.y, options, rect, nullptr, 0, nullptr);
  LONG x = t.ptlReference.x;
  for (size_t i = 0; i < n;) {
    const char16_t u = units[i];
    const bool marked = IsSecondHalf(u) && size_t(u - 0xDC00) < Glyphs.size();
    size_t j = i + 1;
    if (!marked)
      while (j < n && !(IsSecondHalf(units[j]) && size_t(units[j] - 0xDC00) < Glyphs.size())) ++j;
    if (marked) {
      const WORD glyph = Glyphs[u - 0xDC00];
      ExtTextOutW(DC, x, t.ptlReference.y, options | ETO_GLYPH_INDEX, rect, reinterpret_cast<LPCWSTR>(&glyph), 1,
                  &dx[i]);
    } else {
      ExtTextOutW(DC, x, t.ptlReference.y, options, rect, reinterpret_cast<LPCWSTR>(units.data() + i), UINT(j - i),
                  &dx[i]);
    }
    // The background of the rectangle is filled once.
    options &= ~UINT(ETO_OPAQUE);
    for (; i < j; ++i) x += dx[i];
  }
  return true;
}

// Does on DC what the recording holds.
void Replay(HDC DC, const TRecording& Rec, const std::vector<WORD>& Glyphs) {
  const int saved = SaveDC(DC);
  std::vector<HGDIOBJ> made;   // by the record's handle index
  for (const std::vector<BYTE>& bytes : Rec.Records) {
    const auto* r = reinterpret_cast<const ENHMETARECORD*>(bytes.data());
    switch (r->iType) {
      case EMR_EXTTEXTOUTW:
        PlaceText(DC, *reinterpret_cast<const EMREXTTEXTOUTW*>(r), bytes.size(), Glyphs);
        break;
      case EMR_MOVETOEX: {
        const auto* m = reinterpret_cast<const EMRMOVETOEX*>(r);
        MoveToEx(DC, m->ptl.x, m->ptl.y, nullptr);
        break;
      }
      case EMR_LINETO: {
        const auto* l = reinterpret_cast<const EMRLINETO*>(r);
        LineTo(DC, l->ptl.x, l->ptl.y);
        break;
      }
      case EMR_CREATEPEN: {
        const auto* p = reinterpret_cast<const EMRCREATEPEN*>(r);
        if (p->ihPen >= made.size()) made.resize(p->ihPen + 1);
        made[p->ihPen] = CreatePenIndirect(&p->lopn);
        break;
      }
      case EMR_SELECTOBJECT: {
        const DWORD h = reinterpret_cast<const EMRSELECTOBJECT*>(r)->ihObject;
        if (h & 0x80000000) SelectObject(DC, GetStockObject(int(h & 0x7FFFFFFF)));
        else if (h < made.size() && made[h]) SelectObject(DC, made[h]);
        break;
      }
      case EMR_DELETEOBJECT:
        break;   // (deleted below, once no longer selected)
      case EMR_SETTEXTCOLOR:
        SetTextColor(DC, reinterpret_cast<const EMRSETTEXTCOLOR*>(r)->crColor);
        break;
      case EMR_SETBKCOLOR:
        SetBkColor(DC, reinterpret_cast<const EMRSETBKCOLOR*>(r)->crColor);
        break;
      case EMR_SETBKMODE:
        SetBkMode(DC, int(reinterpret_cast<const EMRSETBKMODE*>(r)->iMode));
        break;
      case EMR_SAVEDC:
        SaveDC(DC);
        break;
      case EMR_RESTOREDC:
        RestoreDC(DC, reinterpret_cast<const EMRRESTOREDC*>(r)->iRelative);
        break;
    }
  }
  RestoreDC(DC, saved);
  for (HGDIOBJ o : made)
    if (o) DeleteObject(o);
}

}  // namespace

WORD RareCharGlyph(HDC DC, char32_t Char) {
  std::shared_ptr<const TGlyphGroups> groups = PlacesGlyphs(DC) ? GlyphGroupsOf(DC) : nullptr;
  return groups ? GlyphOf(*groups, Char) : 0;
}

bool HasRareChars(const String& s) {
  // Only a four-byte sequence makes a character beyond the basic plane.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
}

std::u16string ToDrawnUtf16(const String& s) {
  return HasRareChars(s) ? DrawnUtf16(Utf8ToUtf16(s)) : Utf8ToUtf16(s);
}

std::u16string DrawnUtf16(std::u16string s) {
  size_t out = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    s[out++] = s[i];
    if (IsFirstHalf(s[i]) && i + 1 < s.size() && IsSecondHalf(s[i + 1])) ++i;
  }
  s.resize(out);
  return s;
}

void DrawWholeChars(HDC DC, const String& Text, TDrawUnits Draw) {
  if (!HasRareChars(Text)) {
    Draw(DC, Utf8ToUtf16(Text));
    return;
  }
  const std::u16string units = Utf8ToUtf16(Text);
  std::shared_ptr<const TGlyphGroups> groups = PlacesGlyphs(DC) ? GlyphGroupsOf(DC) : nullptr;
  // The drawn text, where each character the font has a glyph for is
  // marked by a second half of its own (up to 1024 of them): the system
  // draws any half alone as the same missing-character box.
  std::u16string marked;
  std::vector<char32_t> chars;
  std::vector<WORD> glyphs;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (!IsFirstHalf(u) || i + 1 >= units.size() || !IsSecondHalf(units[i + 1])) {
      marked += u;
      continue;
    }
    const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[++i] - 0xDC00);
    const WORD glyph = groups ? GlyphOf(*groups, c) : 0;
    auto known = std::find(chars.begin(), chars.end(), c);
    if (glyph && known == chars.end() && chars.size() < 0x400) {
      chars.push_back(c);
      glyphs.push_back(glyph);
      known = chars.end() - 1;
    }
    marked += glyph && known != chars.end() ? char16_t(0xDC00 + (known - chars.begin())) : u;
  }
  if (glyphs.empty()) {
    Draw(DC, DrawnUtf16(units));
    return;
  }
  // The system lays the text out (lines, alignment, clipping, ellipses) on
  // a metafile; its texts are then drawn in those places with the glyphs.
  TRecording rec;
  if (HDC meta = CreateEnhMetaFileW(DC, nullptr, nullptr, nullptr)) {
    SelectObject(meta, GetCurrentObject(DC, OBJ_FONT));
    SetTextColor(meta, GetTextColor(DC));
    SetBkColor(meta, GetBkColor(DC));
    SetBkMode(meta, GetBkMode(DC));
    SetTextAlign(meta, GetTextAlign(DC));
    SetTextCharacterExtra(meta, GetTextCharacterExtra(DC));
    GdiComment(meta, sizeof kMarker, reinterpret_cast<const BYTE*>(kMarker));
    Draw(meta, marked);
    if (HENHMETAFILE emf = CloseEnhMetaFile(meta)) {
      EnumEnhMetaFile(nullptr, emf, &Collect, &rec, nullptr);
      DeleteEnhMetaFile(emf);
    }
  }
  if (rec.Started && rec.Plain) Replay(DC, rec, glyphs);
  else Draw(DC, DrawnUtf16(units));
}

int DrawTextWhole(HDC DC, const String& Text, RECT* Rect, UINT Format, DRAWTEXTPARAMS* Params) {
  int height = 0;
  auto draw = [&](HDC dc, const std::u16string& u) {
    // (The text goes by value: DT_MODIFYSTRING has a copy to change.)
    std::u16string copy = u;
    height = DrawTextExW(dc, W(copy), int(copy.size()), Rect, Format & ~UINT(DT_MODIFYSTRING), Params);
  };
  if (Format & DT_CALCRECT) draw(DC, ToDrawnUtf16(Text));
  else DrawWholeChars(DC, Text, draw);
  return height;
}

BOOL ExtTextOutWhole(HDC DC, int X, int Y, UINT Options, const RECT* Rect, const String& Text) {
  BOOL done = FALSE;
  DrawWholeChars(DC, Text, [&](HDC dc, const std::u16string& u) {
    done = ExtTextOutW(dc, X, Y, Options, Rect, W(u), UINT(u.size()), nullptr);
  });
  return done;
}

}  // namespace vcl
