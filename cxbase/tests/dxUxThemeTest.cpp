// Theme parts drawn through the library's forwarder come out as the theme
// service draws them, pixel for pixel: the parts it keeps (drawn once and
// copied or blended) and those it draws each time, over a background that
// varies from pixel to pixel, clipped or not, on 32-bit and 24-bit targets,
// the first time and again, and after the desktop's theme changed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dxUxTheme.h"
#include "gtest.h"

namespace {

// A top-down DIB of the given depth in a memory device context.
struct TTarget {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  uint8_t* Bits = nullptr;
  size_t Size = 0;
  TTarget(int W, int H, int Bpp) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = WORD(Bpp);
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    DC = CreateCompatibleDC(nullptr);
    Old = SelectObject(DC, Bitmap);
    Bits = static_cast<uint8_t*>(bits);
    Size = size_t(((W * Bpp + 31) / 32) * 4) * size_t(H);
    // A background of many colours: what shows through a part differs
    // from pixel to pixel.
    uint32_t seed = 12345;
    for (size_t i = 0; i < Size; ++i) {
      seed = seed * 1103515245 + 12345;
      Bits[i] = uint8_t(seed >> 16);
    }
  }
  ~TTarget() {
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
  // The colour bytes (a 32-bit pixel's fourth byte is no colour).
  std::vector<uint8_t> Colours(int Bpp) const {
    GdiFlush();
    std::vector<uint8_t> c;
    for (size_t i = 0; i < Size; ++i)
      if (Bpp != 32 || i % 4 != 3) c.push_back(Bits[i]);
    return c;
  }
};

struct TPartCase {
  const char16_t* Class;
  int Part, State, W, H;
};

const TPartCase Cases[] = {
    {u"HEADER", HP_HEADERITEM, HIS_NORMAL, 80, 18},      {u"HEADER", HP_HEADERITEM, HIS_HOT, 200, 18},
    {u"HEADER", HP_HEADERITEM, HIS_PRESSED, 61, 20},     {u"HEADER", HP_HEADERITEMRIGHT, HIS_NORMAL, 40, 18},
    {u"SCROLLBAR", SBP_ARROWBTN, ABS_UPNORMAL, 17, 17},   {u"SCROLLBAR", SBP_ARROWBTN, ABS_DOWNHOT, 17, 20},
    {u"SCROLLBAR", SBP_ARROWBTN, ABS_LEFTPRESSED, 16, 16}, {u"SCROLLBAR", SBP_THUMBBTNVERT, SCRBS_NORMAL, 17, 40},
    {u"SCROLLBAR", SBP_LOWERTRACKVERT, SCRBS_NORMAL, 17, 30}, {u"COMBOBOX", CP_DROPDOWNBUTTON, CBXS_NORMAL, 17, 20},
    {u"COMBOBOX", CP_DROPDOWNBUTTON, CBXS_HOT, 17, 20},   {u"BUTTON", BP_PUSHBUTTON, PBS_NORMAL, 75, 23},
    {u"BUTTON", BP_CHECKBOX, CBS_CHECKEDNORMAL, 13, 13},  {u"EDIT", EP_EDITTEXT, ETS_NORMAL, 121, 20},
    {u"TOOLBAR", TP_SPLITBUTTON, TS_HOT, 60, 22},
};

// Draws every case at a place of its own on two copies of one background:
// the service directly on the first, the forwarder on the second; the
// forwarder's drawing is made twice (kept the first time, copied the
// second), with and without a clip. Answers how many of the cases were kept
// (a drawing kept while their handle was open).
size_t ExpectDrawnAsTheServiceDraws(int Bpp, const char* When) {
  size_t kept = 0;
  for (const TPartCase& c : Cases) {
    HTHEME theme = dxUxTheme::OpenThemeData(nullptr, c.Class);
    if (!theme) continue;
    for (int round = 0; round < 2; ++round)
      for (bool clipped : {false, true}) {
        SCOPED_TRACE(std::string(When) + ": part " + std::to_string(c.Part) + " state " + std::to_string(c.State) +
                     " of " + std::to_string(c.W) + " x " + std::to_string(c.H) + (clipped ? ", clipped" : "") +
                     ", round " + std::to_string(round) + ", " + std::to_string(Bpp) + " bits");
        TTarget direct(c.W + 20, c.H + 20, Bpp), drawn(c.W + 20, c.H + 20, Bpp);
        const TRect r(7, 9, 7 + c.W, 9 + c.H);
        const TRect clip(9, 10, 7 + c.W / 2 + 1, 9 + c.H - 2);
        RECT wr{r.Left, r.Top, r.Right, r.Bottom}, wclip{clip.Left, clip.Top, clip.Right, clip.Bottom};
        ::DrawThemeBackground(theme, direct.DC, c.Part, c.State, &wr, clipped ? &wclip : nullptr);
        dxUxTheme::DrawThemeBackground(theme, drawn.DC, c.Part, c.State, r, clipped ? &clip : nullptr);
        EXPECT_TRUE(direct.Colours(Bpp) == drawn.Colours(Bpp));
      }
    kept += dxKeptThemeDrawings();
    // (Its drawings are forgotten with the handle.)
    dxUxTheme::CloseThemeData(theme);
    EXPECT_EQ(dxKeptThemeDrawings(), 0u);
  }
  return kept;
}

TEST(KeptThemeDrawings, PartsComeOutAsTheServiceDrawsThem) {
  if (!dxIsThemeLibraryLoaded() || !ThemeServices()->ThemesEnabled()) GTEST_SKIP() << "no visual styles here";
  // (The header items, arrow buttons and combo box buttons are kept.)
  EXPECT_GE(ExpectDrawnAsTheServiceDraws(32, "32 bits"), 8u);
  EXPECT_GE(ExpectDrawnAsTheServiceDraws(24, "24 bits"), 4u);
  // A change of the desktop's theme forgets what is kept of handles still
  // open.
  HTHEME header = dxUxTheme::OpenThemeData(nullptr, u"HEADER");
  ASSERT_TRUE(header);
  TTarget target(100, 40, 32);
  dxUxTheme::DrawThemeBackground(header, target.DC, HP_HEADERITEM, HIS_NORMAL, TRect(0, 0, 80, 18));
  EXPECT_EQ(dxKeptThemeDrawings(), 1u);
  SetThemesEnabledOverride(true);
  EXPECT_EQ(dxKeptThemeDrawings(), 0u);
  SetThemesEnabledOverride(std::nullopt);
  dxUxTheme::CloseThemeData(header);
}

}  // namespace
