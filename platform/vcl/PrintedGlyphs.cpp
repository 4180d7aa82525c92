#include "PrintedGlyphs.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Utf8.h"

namespace {

// The map and the definefont wrapper that hands it to each font defined on
// the page (fonts that are read-only or in global memory, where the map
// may not be stored, are left as they are).
// The page's save and restore remove both again.
const char kPageProlog[] =
    "userdict begin\n"
    "/tovaniG2U 256 dict def\n"
    "/tovaniTakesMap { dup type /dicttype eq { dup wcheck exch gcheck not and } { pop false } ifelse } bind def\n"
    "/definefont {\n"
    " dup tovaniTakesMap {\n"
    "  dup /FontInfo known not { dup /FontInfo 2 dict put } if\n"
    "  dup /FontInfo get dup tovaniTakesMap { /GlyphNames2Unicode tovaniG2U put } { pop } ifelse\n"
    " } if\n"
    " systemdict /definefont get exec\n"
    "} bind def\n"
    "end\n";

// Wine's PostScript driver copies the font's whole glyph-location table
// (about 200 KB for the CJK font) into a new block of the process heap for
// every glyph it defines on a page, and frees it right after. Freed at the
// end of the heap, such a block gives its pages back to the system, so every
// glyph cost an unmapping (a TLB flush on every processor) and page faults
// for the next copy: most of a print's time. While a job prints, a free room
// inside the heap, held there by a block after it, takes these copies
// without system calls (the heap hands out free blocks inside it before the
// space at its end). The room stays below the size the heap serves from the
// system directly.
class THeapRoom {
 public:
  void Keep() {
    if (FKept) return;
    FKept = true;
    HANDLE heap = GetProcessHeap();
    void* room = HeapAlloc(heap, 0, kRoom);
    if (!room) return;
    // A room the heap had in use already has a block after it. Otherwise
    // blocks as large as the room are taken until one follows it: smaller
    // gaps cannot take them, and each other subheap's end takes one at most.
    std::vector<void*> blocks;
    void* next = nullptr;
    for (int i = 0; i < 8 && !(next = BusyBlockAfter(heap, room)); ++i) {
      void* block = HeapAlloc(heap, 0, kRoom);
      if (!block) break;
      blocks.push_back(block);
    }
    for (void* block : blocks) {
      if (block == next) {
        // Held as a small block; the rest of it goes back.
        FPin = block;
        HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 16);
      } else {
        HeapFree(heap, 0, block);
      }
    }
    HeapFree(heap, 0, room);
  }
  void Release() {
    if (FPin) HeapFree(GetProcessHeap(), 0, FPin);
    FPin = nullptr;
    FKept = false;
  }

 private:
  static constexpr size_t kRoom = 768 * 1024;

  // The data of the block in use right after Block's, if there is one.
  static void* BusyBlockAfter(HANDLE Heap, void* Block) {
    void* next = nullptr;
    if (!HeapLock(Heap)) return nullptr;
    PROCESS_HEAP_ENTRY entry{};
    bool found = false;
    while (HeapWalk(Heap, &entry)) {
      if (found) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) next = entry.lpData;
        break;
      }
      found = entry.lpData == Block;
    }
    HeapUnlock(Heap);
    return next;
  }

  bool FKept = false;
  void* FPin = nullptr;
};

struct TPrintedPage {
  void* DC = nullptr;
  bool PrologSent = false;
  std::unordered_set<uint16_t> Named;
  THeapRoom Room;
};

std::mutex& PageLock() {
  static std::mutex lock;
  return lock;
}

TPrintedPage& Page() {
  static TPrintedPage page;
  return page;
}

// The device context of the page being printed, read without the lock by
// the canvas's text output on every device.
std::atomic<void*> PrintingDC{nullptr};

// Whether the device takes PostScript passed through (a PostScript printer).
bool TakesPostScript(HDC dc) {
  if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER) return false;
  const int escape = PASSTHROUGH;
  return ExtEscape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), 0, nullptr) > 0;
}

// Whether the selected font's glyph-name table holds no names (format 3).
bool FontWithoutGlyphNames(HDC dc) {
  unsigned char version[4];
  const DWORD tag = 't' << 24 | 's' << 16 | 'o' << 8 | 'p';   // 'post', in GetFontData's byte order
  if (GetFontData(dc, tag, 0, version, sizeof version) != sizeof version) return false;
  return version[0] == 0 && version[1] == 3 && version[2] == 0 && version[3] == 0;
}

bool PassThrough(HDC dc, const std::string& Code) {
  // The escape's data: the byte count as a WORD, then the bytes.
  constexpr size_t kMax = 0xFFFF;
  for (size_t at = 0; at < Code.size(); at += kMax) {
    const size_t n = std::min(kMax, Code.size() - at);
    std::string data(2 + n, '\0');
    data[0] = char(n & 0xFF);
    data[1] = char(n >> 8);
    data.replace(2, n, Code, at, n);
    if (ExtEscape(dc, PASSTHROUGH, int(data.size()), data.data(), 0, nullptr) <= 0) return false;
  }
  return true;
}

}  // namespace

void PrinterPageStarted(void* DC) {
  std::lock_guard<std::mutex> guard(PageLock());
  TPrintedPage& page = Page();
  page.DC = DC;
  page.PrologSent = false;
  page.Room.Keep();
  page.Named.clear();
  PrintingDC = DC;
}

void PrinterJobEnded(void* DC) {
  std::lock_guard<std::mutex> guard(PageLock());
  TPrintedPage& page = Page();
  if (page.DC != DC) return;
  page.Room.Release();
  page = TPrintedPage();
  PrintingDC = nullptr;
}

namespace {

// Control characters have no picture of their own: the glyph a font draws
// for them (its null glyph, its missing-glyph box) reads as a blank.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Names the glyphs not yet named on the page: Glyphs[k] shows Chars[k].
// The map goes to the job before the first text in a font without glyph
// names, also when that text names nothing (control characters, glyphs
// the font lacks): the driver defines a font on a page at its first text,
// and a font defined before the map stays without it for the whole page.
void NameGlyphs(HDC dc, TPrintedPage& page, const WORD* Glyphs, const char32_t* Chars, size_t Count) {
  std::string entries;
  char entry[48];
  for (size_t i = 0; i < Count; ++i) {
    const WORD g = Glyphs[i];
    char32_t c = Chars[i];
    if (g == 0xFFFF) continue;
    if (IsControl(c)) c = U' ';
    if (!page.Named.insert(g).second) continue;
    if (c > 0xFFFF)
      std::snprintf(entry, sizeof entry, "/g%04x <%04X%04X> def\n", unsigned(g), unsigned(0xD800 + ((c - 0x10000) >> 10)),
                    unsigned(0xDC00 + ((c - 0x10000) & 0x3FF)));
    else
      std::snprintf(entry, sizeof entry, "/g%04x <%04X> def\n", unsigned(g), unsigned(c));
    entries += entry;
  }
  if (entries.empty() && page.PrologSent) return;
  std::string code;
  if (!page.PrologSent) {
    if (!TakesPostScript(dc)) {
      // Not a PostScript device: nothing to do on this page.
      page.DC = nullptr;
      PrintingDC = nullptr;
      return;
    }
    code = kPageProlog;
    page.PrologSent = true;
  }
  if (!entries.empty()) code += "tovaniG2U begin\n" + entries + "end\n";
  PassThrough(dc, code);
}

}  // namespace

void NamePrintedGlyphs(void* DC, const char16_t* Text, size_t Count) {
  if (!DC || PrintingDC.load(std::memory_order_relaxed) != DC) return;
  std::lock_guard<std::mutex> guard(PageLock());
  TPrintedPage& page = Page();
  if (!DC || page.DC != DC || Count == 0) return;
  HDC dc = static_cast<HDC>(DC);
  if (!FontWithoutGlyphNames(dc)) return;
  std::vector<WORD> glyphs(Count);
  if (GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(Text), int(Count), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
      GDI_ERROR)
    return;
  // A control character the font lacks is drawn as the font's default
  // glyph, which is named a blank; other missing characters are left
  // unnamed (the system's text output may take them from other fonts).
  std::vector<WORD> drawn;
  for (size_t i = 0; i < Count && drawn.empty(); ++i)
    if (glyphs[i] == 0xFFFF && IsControl(Text[i])) {
      drawn.resize(Count);
      if (GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(Text), int(Count), drawn.data(), 0) == GDI_ERROR)
        std::fill(drawn.begin(), drawn.end(), WORD(0xFFFF));
    }
  std::vector<char32_t> chars(Count);
  for (size_t i = 0; i < Count; ++i) {
    // Halves of surrogate pairs are drawn from glyphs of their own, which
    // GetGlyphIndicesW cannot name.
    const char16_t c = Text[i];
    if (glyphs[i] == 0xFFFF && !drawn.empty() && IsControl(c)) glyphs[i] = drawn[i];
    else if (glyphs[i] == 0 || (c >= 0xD800 && c <= 0xDFFF)) glyphs[i] = 0xFFFF;
    chars[i] = c;
  }
  NameGlyphs(dc, page, glyphs.data(), chars.data(), Count);
}

void NamePrintedGlyphIndices(void* DC, const unsigned short* Glyphs, const char32_t* Chars, size_t Count) {
  if (!DC || PrintingDC.load(std::memory_order_relaxed) != DC) return;
  std::lock_guard<std::mutex> guard(PageLock());
  TPrintedPage& page = Page();
  if (!DC || page.DC != DC || Count == 0) return;
  HDC dc = static_cast<HDC>(DC);
  if (!FontWithoutGlyphNames(dc)) return;
  std::vector<char32_t> chars(Chars, Chars + Count);
  for (size_t i = 0; i < Count; ++i)
    if (Glyphs[i] == 0) chars[i] = 0xFFFD;
  NameGlyphs(dc, page, Glyphs, chars.data(), Count);
}

bool PrintsNoText(void* DC) {
  if (!DC || PrintingDC.load(std::memory_order_relaxed) != DC) return false;
  HGDIOBJ font = GetCurrentObject(static_cast<HDC>(DC), OBJ_FONT);
  LOGFONTW lf{};
  return font && GetObjectW(font, sizeof lf, &lf) == sizeof lf && lf.lfHeight == 0;
}

std::u16string PrintedDocumentName(void* DC, const std::string& Title) {
  const std::u16string title = Utf8ToUtf16(Title);
  const bool ascii = std::all_of(title.begin(), title.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; });
  if (ascii || !DC || !TakesPostScript(static_cast<HDC>(DC))) return title;
  constexpr size_t kKept = 128;
  auto escaped = [](std::string& Out, unsigned char B) {
    if (B > 0x20 && B < 0x7F && B != '\\' && B != '(' && B != ')' && B != '%') {
      Out += char(B);
    } else {
      Out += '\\';
      Out += char('0' + (B >> 6));
      Out += char('0' + ((B >> 3) & 7));
      Out += char('0' + (B & 7));
    }
  };
  std::string name;
  escaped(name, 0xFE);
  escaped(name, 0xFF);
  for (size_t i = 0; i < title.size();) {
    // A surrogate pair stays whole.
    const size_t n = i + 1 < title.size() && title[i] >= 0xD800 && title[i] <= 0xDBFF ? 2 : 1;
    std::string character;
    for (size_t k = i; k < i + n; ++k) {
      escaped(character, title[k] >> 8);
      escaped(character, title[k] & 0xFF);
    }
    if (name.size() + character.size() > kKept) break;
    name += character;
    i += n;
  }
  return std::u16string(name.begin(), name.end());
}
