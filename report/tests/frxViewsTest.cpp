// Report objects: frames, shadows and shapes drawn on a memory canvas, lines
// and their arrow heads, pictures recognised by their content, bands and
// report pages with their paper, and the difference texts prepared pages
// store. Each drawn object is also written as a PNG into the build tree.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ChildTestRun.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "JpegCodec.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxpngimage.h"
#include "frxUtils.h"
#include "ProcessMemory.h"
#include "gtest.h"

namespace {

// A white 24-bit canvas of the given size.
std::unique_ptr<TBitmap> WhiteViewCanvas(Integer w, Integer h) {
  auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
  bmp->Canvas()->Brush()->SetColor(clWhite);
  bmp->Canvas()->FillRect(TRect(0, 0, w, h));
  return bmp;
}

// The high byte is masked off so that a pixel compares directly with plain colour constants.
TColor At(TBitmap* bmp, Integer x, Integer y) { return bmp->Canvas()->Pixels(x, y) & 0xFFFFFF; }

// The files are for looking at; no test reads them back. The path gets drive Z: in front and
// backslashes throughout.
void WriteViewPng(TBitmap* bmp, const String& name) {
  TPNGObject png;
  png.Assign(bmp);
  String path = "Z:" + String(TOVANI_TEST_BINARY_DIR) + "/" + name;
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  png.SaveToFile(path);
}

// The report is declared first because the page is created in it and the band in the page. Page
// and band belong to the report, so tests must not delete them. Each test gets a fresh set.
struct ViewFixture : ::testing::Test {
  std::unique_ptr<TfrxReport> report = std::make_unique<TfrxReport>();
  TfrxReportPage* page = new TfrxReportPage(report.get());
  TfrxMasterData* band = new TfrxMasterData(page);
};

}  // namespace

// ---------------------------------------------------------------------------
// Frames and backgrounds

TEST(frxView, FrameSidesAndFillArePixelExact) {
  TfrxView v;
  // The rectangle runs from 10 to 50 across and from 10 to 30 down. The right and bottom sides lie
  // on 50 and 30 themselves.
  v.SetBounds(10, 10, 40, 20);
  v.SetColor(clYellow);
  v.Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  auto bmp = WhiteViewCanvas(80, 50);
  v.Draw(bmp->Canvas(), 1, 1, 0, 0);
  WriteViewPng(bmp.get(), "view-frame.png");
  EXPECT_EQ(At(bmp.get(), 10, 20), clBlack);   // left side
  EXPECT_EQ(At(bmp.get(), 50, 20), clBlack);   // right side at left + width
  EXPECT_EQ(At(bmp.get(), 30, 10), clBlack);   // top
  EXPECT_EQ(At(bmp.get(), 30, 30), clBlack);   // bottom
  EXPECT_EQ(At(bmp.get(), 30, 20), clYellow);  // fill
  EXPECT_EQ(At(bmp.get(), 55, 20), clWhite);
}

TEST(frxView, NoSidesWithoutTypeColourOrWidth) {
  // Variant 0 has no sides, 1 has no colour and 2 has no width. Each lack alone must suppress the
  // frame.
  for (int variant = 0; variant < 3; ++variant) {
    TfrxView v;
    v.SetBounds(10, 10, 40, 20);
    v.Frame()->SetTyp(variant == 0 ? TfrxFrameTypes() : TfrxFrameTypes{ftLeft, ftTop});
    if (variant == 1) v.Frame()->SetColor(frxclNone);
    if (variant == 2) v.Frame()->SetWidth(0);
    auto bmp = WhiteViewCanvas(80, 50);
    v.Draw(bmp->Canvas(), 1, 1, 0, 0);
    EXPECT_EQ(At(bmp.get(), 10, 20), clWhite) << variant;
    EXPECT_EQ(At(bmp.get(), 30, 10), clWhite) << variant;
  }
}

TEST(frxView, ShadowLiesInsideTheBounds) {
  TfrxView v;
  // The bounds end at 50 and 40, so fill and frame end at 46 and 36. The right strip begins at y =
  // 14 and the bottom strip at x = 14.
  v.SetBounds(10, 10, 40, 30);
  v.SetColor(clYellow);
  v.Frame()->SetDropShadow(true);
  v.Frame()->SetShadowColor(clBlue);
  auto bmp = WhiteViewCanvas(80, 60);
  v.Draw(bmp->Canvas(), 1, 1, 0, 0);
  WriteViewPng(bmp.get(), "view-shadow.png");
  // Fill and frame end 4 units before the right and bottom edge.
  EXPECT_EQ(At(bmp.get(), 45, 20), clYellow);
  EXPECT_EQ(At(bmp.get(), 47, 20), clBlue);    // shadow strip on the right
  EXPECT_EQ(At(bmp.get(), 47, 12), clWhite);   // starting a shadow width below the top
  EXPECT_EQ(At(bmp.get(), 30, 37), clBlue);    // bottom strip
  EXPECT_EQ(At(bmp.get(), 12, 37), clWhite);   // starting a shadow width right of the left
}

TEST(frxView, ThickSidesAreShortenedWithoutNeighbours) {
  // The view can go when the lambda returns, because the drawn pixels live in the bitmap.
  auto draw = [](TfrxFrameTypes typ) {
    TfrxView v;
    v.SetBounds(10, 10, 40, 20);
    // Half of 3 is 1.5 units, enough for a joined top side to cover x = 9 although the view starts
    // at 10.
    v.Frame()->SetWidth(3);
    v.Frame()->SetTyp(typ);
    auto bmp = WhiteViewCanvas(80, 50);
    v.Draw(bmp->Canvas(), 1, 1, 0, 0);
    return bmp;
  };
  auto alone = draw({ftTop});
  auto joined = draw({ftTop, ftLeft, ftRight});
  // A square cap of half the width sticks out only where a side continues it.
  EXPECT_EQ(At(alone.get(), 11, 10), clBlack);
  EXPECT_EQ(At(alone.get(), 9, 10), clWhite);
  EXPECT_EQ(At(joined.get(), 9, 10), clBlack);
}

TEST(frxView, ThickLineOffsets) {
  auto bmp = WhiteViewCanvas(40, 40);
  bmp->Canvas()->Pen()->SetColor(clBlack);
  // Width 4 around y = 20 covers rows 18 to 21: two above the line's own row, then that row and
  // one below.
  TfrxView::DrawThickLine(bmp->Canvas(), 5, 20, 30, 20, 4);
  EXPECT_EQ(At(bmp.get(), 10, 17), clWhite);
  for (int y = 18; y <= 21; ++y) EXPECT_EQ(At(bmp.get(), 10, y), clBlack) << y;
  EXPECT_EQ(At(bmp.get(), 10, 22), clWhite);
  auto one = WhiteViewCanvas(40, 40);
  one->Canvas()->Pen()->SetColor(clBlack);
  // Width 0 still draws a line one pixel wide, exactly on the given x.
  TfrxView::DrawThickLine(one->Canvas(), 20, 5, 20, 30, 0);
  EXPECT_EQ(At(one.get(), 20, 10), clBlack);
  EXPECT_EQ(At(one.get(), 19, 10), clWhite);
  EXPECT_EQ(At(one.get(), 21, 10), clWhite);
}

TEST(frxView, HatchesInTheFrameColourAndNoneForAClearBrush) {
  TfrxView v;
  v.SetBounds(0, 0, 40, 40);
  v.Frame()->SetColor(clRed);
  // No colour and no sides are set, so any red pixel can come only from the hatch.
  v.SetBrushStyle(bsCross);
  auto bmp = WhiteViewCanvas(50, 50);
  v.Draw(bmp->Canvas(), 1, 1, 0, 0);
  int red = 0;
  // Counting avoids fixing where the hatch lines fall; more than 100 of the 1600 pixels must be
  // red.
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) red += At(bmp.get(), x, y) == clRed;
  EXPECT_GT(red, 100);
  v.SetBrushStyle(bsClear);
  auto clear = WhiteViewCanvas(50, 50);
  v.Draw(clear->Canvas(), 1, 1, 0, 0);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(At(clear.get(), x, y), clWhite);
}

TEST(frxView, BracketsInTagAndUrlAreExpandedOncePerPrinting) {
  TfrxReport report;
  auto* page = new TfrxReportPage(&report);
  auto* v = new TfrxShapeView(page);
  // The bracketed expressions are evaluated by the report's script, which has to be prepared
  // first.
  ASSERT_TRUE(report.PrepareScript());
  v->SetTagStr("[1+2]x");
  v->SetURL("plain");
  // The order matters: BeforePrint keeps the original texts, GetData expands them, and AfterPrint
  // puts the originals back. Without the last step, the next row would print the value of this
  // one.
  v->BeforePrint();
  v->GetData();
  EXPECT_EQ(v->TagStr(), "3x");
  EXPECT_EQ(v->URL(), "plain");
  v->AfterPrint();
  EXPECT_EQ(v->TagStr(), "[1+2]x");
  // A value holding brackets is not expanded again.
  v->SetTagStr("a['[1+1]']b");
  v->GetData();
  EXPECT_EQ(v->TagStr(), "a[1+1]b");
}

TEST(frxView, DifferenceTextOfFramesWritesOnlyWhatDiffers) {
  // t stays at its defaults and is what the others are compared with.
  TfrxShapeView t, v;
  v.Frame()->SetColor(clRed);
  // The frame colour reaches every side: no side attribute.
  EXPECT_EQ(v.DifferenceText(&t), " Frame.Color=\"255\"");
  TfrxShapeView w;
  // This side now differs from the frame it belongs to, so it gets an attribute of its own, and
  // the frame gets none.
  w.Frame()->LeftLine()->SetStyle(fsDot);
  EXPECT_EQ(w.DifferenceText(&t), " Frame.LeftLine.Style=\"2\"");
  TfrxShapeView s;
  s.SetShape(skEllipse);
  s.Frame()->SetTyp({ftLeft, ftBottom});
  // The sides are stored as a bit set: left is 1 and bottom is 8, together 9.
  EXPECT_EQ(s.DifferenceText(&t), " Frame.Typ=\"9\" Shape=\"2\"");
}

TEST(frxView, StoredInFullOnlyAsAPlainView) {
  TfrxView v;
  TfrxShapeView s;
  TfrxMemoView m;
  TfrxLineView l;
  TfrxPictureView p;
  // The flag belongs to a plain TfrxView only. The four derived views must each remove it, which a
  // new view class could easily forget.
  EXPECT_TRUE(v.frComponentStyle().Contains(csDefaultDiff));
  for (TfrxComponent* c : std::initializer_list<TfrxComponent*>{&s, &m, &l, &p})
    EXPECT_FALSE(c->frComponentStyle().Contains(csDefaultDiff)) << c->ClassName();
}

// ---------------------------------------------------------------------------
// Shapes

TEST(frxShapeView, FiguresDrawInTheirRectangle) {
  const TfrxShapeKind kinds[] = {skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1,
                                 skDiagonal2};
  for (TfrxShapeKind kind : kinds) {
    TfrxShapeView s;
    // The figure spans 10 to 110 across and 10 to 50 down, with its centre at (60, 30). Pixel (5,
    // 5) lies outside for each kind.
    s.SetBounds(10, 10, 100, 40);
    s.SetShape(kind);
    s.SetColor(clLime);
    auto bmp = WhiteViewCanvas(130, 60);
    s.Draw(bmp->Canvas(), 1, 1, 0, 0);
    WriteViewPng(bmp.get(), "shape-" + IntToStr(Integer(kind)) + ".png");
    EXPECT_EQ(At(bmp.get(), 5, 5), clWhite) << kind;
    switch (kind) {
      case skRectangle:
        EXPECT_EQ(At(bmp.get(), 10, 10), clBlack);
        EXPECT_EQ(At(bmp.get(), 60, 30), clLime);
        break;
      case skRoundRectangle:
        // 100 x 40 with Curve 0: corners of 10 x 10, so the corner pixel stays white.
        EXPECT_EQ(At(bmp.get(), 10, 10), clWhite);
        EXPECT_EQ(At(bmp.get(), 60, 10), clBlack);
        break;
      case skEllipse:
      case skDiamond:
        // Both figures touch the middle of each side, so the corner stays white and the centre is
        // filled.
        EXPECT_EQ(At(bmp.get(), 11, 11), clWhite);
        EXPECT_EQ(At(bmp.get(), 60, 30), clLime);
        break;
      case skTriangle:
        // The tip is at the top: just above the base the middle is filled, while near the upper
        // left corner nothing is.
        EXPECT_EQ(At(bmp.get(), 60, 49), clLime);
        EXPECT_EQ(At(bmp.get(), 15, 12), clWhite);
        break;
      case skDiagonal1:
        // This diagonal starts at the bottom left corner; the next kind starts at the top left.
        // Checking both left corners tells them apart.
        EXPECT_EQ(At(bmp.get(), 10, 50), clBlack);
        EXPECT_EQ(At(bmp.get(), 10, 10), clWhite);
        break;
      case skDiagonal2:
        EXPECT_EQ(At(bmp.get(), 10, 10), clBlack);
        EXPECT_EQ(At(bmp.get(), 10, 50), clWhite);
        break;
    }
  }
}

TEST(frxShapeView, DoubleFrameDrawsAnInnerCopyAndKeepsTheBounds) {
  TfrxShapeView s;
  s.SetBounds(10, 10, 60, 40);
  // With a frame 1 wide, the outer line lies on y = 10 and the inner one on y = 12, leaving y = 11
  // free.
  s.Frame()->SetStyle(fsDouble);
  auto bmp = WhiteViewCanvas(90, 60);
  s.Draw(bmp->Canvas(), 1, 1, 0, 0);
  EXPECT_EQ(At(bmp.get(), 40, 10), clBlack);
  EXPECT_EQ(At(bmp.get(), 40, 12), clBlack);  // the copy 2 frame widths inside
  EXPECT_EQ(At(bmp.get(), 40, 11), clWhite);
  // If the smaller rectangle of the inner copy stayed in the view, it would shrink a little with
  // each repaint.
  EXPECT_EQ(s.Left(), 10);
  EXPECT_EQ(s.Width(), 60);
  EXPECT_EQ(s.Frame()->Style(), fsDouble);
}

// ---------------------------------------------------------------------------
// Lines

TEST(frxLineView, StraightLinesCollapseToTheirLongerSide) {
  TfrxLineView h;
  // Wider than high, so drawing sets the height to 0 and leaves the top side as the line.
  h.SetBounds(0, 0, 100, 20);
  auto bmp = WhiteViewCanvas(120, 120);
  h.Draw(bmp->Canvas(), 1, 1, 0, 0);
  EXPECT_EQ(h.Height(), 0);
  EXPECT_TRUE(h.Frame()->Typ() == TfrxFrameTypes{ftTop});
  TfrxLineView v;
  // Higher than wide, so the width becomes 0 and the left side is the line. Drawing changes the
  // view itself, which the checks below read.
  v.SetBounds(0, 0, 20, 100);
  v.Draw(bmp->Canvas(), 1, 1, 0, 0);
  EXPECT_EQ(v.Width(), 0);
  EXPECT_TRUE(v.Frame()->Typ() == TfrxFrameTypes{ftLeft});
}

TEST(frxLineView, DiagonalWithoutColourDrawsNothingArrowsIncluded) {
  TfrxLineView l;
  l.Diagonal = true;
  l.ArrowEnd = l.ArrowStart = true;
  l.SetBounds(10, 10, 60, 60);
  l.Frame()->SetColor(frxclNone);
  auto bmp = WhiteViewCanvas(80, 80);
  l.Draw(bmp->Canvas(), 1, 1, 0, 0);
  // ASSERT ends the test at the first wrong pixel instead of reporting thousands.
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 80; ++y) ASSERT_EQ(At(bmp.get(), x, y), clWhite);
  // The canvas is still white, so the same view and bitmap serve for the visible case.
  l.Frame()->SetColor(clBlack);
  l.ArrowSolid = true;
  l.Draw(bmp->Canvas(), 1, 1, 0, 0);
  WriteViewPng(bmp.get(), "line-arrows.png");
  // The line runs from (10, 10) to (70, 70), so this is its middle, away from both arrow heads.
  EXPECT_EQ(At(bmp.get(), 40, 40), clBlack);
}

TEST(frxLineView, ArrowHeadCorners) {
  TfrxLineView l;
  TPoint c1, c2;
  // Vertical: a horizontal base 2 * width wide, a length before the tip.
  l.ArrowCorners(TPoint(50, 0), TPoint(50, 100), c1, c2);
  EXPECT_EQ(c1.X, 45);
  EXPECT_EQ(c2.X, 55);
  EXPECT_EQ(c1.Y, 80);
  EXPECT_EQ(c2.Y, 80);
  // Horizontal: a vertical base.
  l.ArrowCorners(TPoint(0, 50), TPoint(100, 50), c1, c2);
  EXPECT_EQ(c1.X, 80);
  EXPECT_EQ(c2.X, 80);
  EXPECT_EQ(c1.Y, 45);
  EXPECT_EQ(c2.Y, 55);
  // Diagonal at 45 degrees: the base point is the length back along the line.
  l.ArrowCorners(TPoint(0, 0), TPoint(100, 100), c1, c2);
  // 20 along a 45 degree line is about 14.14 on each axis, so the base point is near 85.86. The
  // corners are whole pixels, hence the tolerance of 1.
  EXPECT_NEAR((c1.X + c2.X) / 2.0, 100 - 20 / std::sqrt(2.0), 1);
}

TEST(frxLineView, DesignKinds) {
  // Kind 0 is straight and 1 a plain diagonal; 2 adds an arrow at the end, 3 at the start and 4 at
  // both.
  for (Word kind = 0; kind <= 4; ++kind) {
    TfrxLineView l;
    l.DesignCreate(nullptr, kind);
    EXPECT_EQ(l.Diagonal, kind != 0);
    EXPECT_EQ(l.ArrowEnd, kind == 2 || kind == 4);
    EXPECT_EQ(l.ArrowStart, kind == 3 || kind == 4);
  }
}

// ---------------------------------------------------------------------------
// Pictures

namespace {

// The bytes are copied out because the stream and its memory end with this function.
std::string PictureBytes(TGraphic* g) {
  TMemoryStream s;
  g->SaveToStream(&s);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

std::unique_ptr<TBitmap> Sample(Integer w, Integer h) {
  auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
  bmp->Canvas()->Brush()->SetColor(clRed);
  bmp->Canvas()->FillRect(TRect(0, 0, w, h));
  return bmp;
}

}  // namespace

TEST(frxPictureView, RecognisesPicturesByContent) {
  auto bmp = Sample(20, 10);
  TPNGObject png;
  png.Assign(bmp.get());
  TJPEGImage jpg;
  jpg.Assign(bmp.get());
  struct {
    std::string bytes;
    const char* cls;
  } cases[] = {{PictureBytes(bmp.get()), "TBitmap"}, {PictureBytes(&png), "TPNGObject"},
               {PictureBytes(&jpg), "TJPEGImage"}};
  for (auto& c : cases) {
    // Each format is loaded bare and behind an 8-byte header whose second half is the data size,
    // lowest byte first. A size of 654, for example, is stored as 8E 02 00 00.
    for (bool header : {false, true}) {
      TfrxPictureView p;
      TMemoryStream s;
      if (header) {
        const uint32_t size = uint32_t(c.bytes.size());
        const uint8_t h[8] = {1, 0, 0, 1, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        s.WriteBuffer(h, 8);
      }
      s.WriteBuffer(c.bytes.data(), Integer(c.bytes.size()));
      // The stream is not rewound after writing, so loading must not depend on its position.
      EXPECT_EQ(p.LoadPictureFromStream(&s), 0) << c.cls;
      ASSERT_TRUE(p.Picture()->Graphic()) << c.cls;
      EXPECT_STREQ(p.Picture()->Graphic()->ClassName().c_str(), c.cls);
      EXPECT_EQ(p.Picture()->Width(), 20);
    }
  }
  TfrxPictureView p;
  TMemoryStream junk;
  junk.WriteBuffer("not a picture at all, really", 28);
  // The result is a signed Integer, negative for this error, so it is cast before comparing with
  // the hex code.
  EXPECT_EQ(uint32_t(p.LoadPictureFromStream(&junk)), 0x80070057u);
  // No graphic object and an empty one both count as no picture.
  EXPECT_TRUE(!p.Picture()->Graphic() || p.Picture()->Graphic()->Empty());
}

// A program whose report picture objects read PNG pictures (from data and
// from a linked file) ends cleanly. The first test is what the process does;
// the second runs it and reads what the process printed while it ended.
TEST(frxPictureView, ReadsPngPicturesThenTheProcessEnds) {
  // In an ordinary run this test is skipped; it works only inside the child process started by the
  // next one.
  if (!IsChildTestRun()) GTEST_SKIP() << "run by frxPictureView.AProgramThatReadPngPicturesEndsCleanly";
  TPNGObject png;
  // The temporary bitmap lives until the end of this statement, long enough for Assign.
  png.Assign(Sample(20, 10).get());
  const String file = String(TOVANI_TEST_BINARY_DIR) + "/exit-check.png";
  png.SaveToFile("Z:" + file);
  // These views are destroyed at the end of the test, so what the parent checks is the ending of a
  // process that has used and freed them.
  TfrxPictureView fromData, fromFile;
  TMemoryStream s;
  png.SaveToStream(&s);
  EXPECT_EQ(fromData.LoadPictureFromStream(&s), 0);
  fromFile.LoadFromFile("Z:" + file);
  EXPECT_EQ(fromFile.Picture()->Width(), 20);
  std::remove(file.c_str());
}

TEST(frxPictureView, AProgramThatReadPngPicturesEndsCleanly) {
  // The name must match the test above exactly, or the child would find nothing to run.
  TChildTestRun run = RunTestInChildProcess("frxPictureView.ReadsPngPicturesThenTheProcessEnds");
  // Output and exit code mean something only once the child has started and finished, so these two
  // checks stop the test.
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(run.Finished) << run.Output;
  // A skipped test does not count as passed, so this line also proves that the child really ran
  // the body.
  EXPECT_NE(run.Output.find("[  PASSED  ] 1 test."), std::string::npos) << run.Output;
  // Anything printed after the test summary comes from the process shutting down.
  EXPECT_EQ(run.AfterSummary(), "") << run.Output;
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
}

TEST(frxPictureView, StretchedKeepingTheAspectRatioAndCentred) {
  TfrxPictureView p;
  auto src = Sample(200, 100);
  p.Picture()->SetGraphic(src.get());
  // 200 x 100 is halved to 100 x 50 to fit the width. Centred, it covers rows 25 to 75, so rows 20
  // and 80 show the background.
  p.SetBounds(0, 0, 100, 100);
  p.Center = true;
  p.SetColor(clWhite);
  auto bmp = WhiteViewCanvas(110, 110);
  p.Draw(bmp->Canvas(), 1, 1, 0, 0);
  WriteViewPng(bmp.get(), "picture-centred.png");
  EXPECT_EQ(At(bmp.get(), 50, 20), clWhite);
  EXPECT_EQ(At(bmp.get(), 50, 30), clRed);
  EXPECT_EQ(At(bmp.get(), 50, 70), clRed);
  EXPECT_EQ(At(bmp.get(), 50, 80), clWhite);
}

TEST(frxPictureView, MissingFileLinkClearsThePicture) {
  TfrxReport report;
  auto* page = new TfrxReportPage(&report);
  auto* p = new TfrxPictureView(page);
  auto src = Sample(4, 4);
  // The view starts with a picture, so an empty result proves that it was cleared. Otherwise a row
  // could print the picture of the row before.
  p->Picture()->SetGraphic(src.get());
  p->FileLink = "Z:\\no\\such\\picture.bmp";
  p->GetData();
  EXPECT_TRUE(!p->Picture()->Graphic() || p->Picture()->Graphic()->Empty());
}

// A picture file that is there but that another program holds so that it
// cannot be read is not taken for a missing one: the load's error names it
// (the report ends with it) rather than the row showing no picture. Once
// the file is free it shows.
TEST(frxPictureView, AFileLinkThatCannotBeReadIsAnErrorNotAMissingPicture) {
  // An unset and an empty variable both lead to /tmp.
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-held-picture.bmp";
  Sample(6, 4)->SaveToFile(file);
  TfrxReport report;
  auto* page = new TfrxReportPage(&report);
  auto* p = new TfrxPictureView(page);
  p->FileLink = file;
  const std::u16string wide = Utf8ToUtf16(file);
  // Share mode 0 keeps others from opening the file while this handle is open, although the file
  // is there to be found.
  HANDLE held = CreateFileW(reinterpret_cast<LPCWSTR>(wide.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    p->GetData();
    ADD_FAILURE() << "no error for a file that cannot be read";
  } catch (const Exception& e) {
    // The message must name the file, so that a user can tell which picture stopped the report.
    EXPECT_NE(e.Message().find("tovani-held-picture.bmp"), String::npos) << e.Message();
  }
  CloseHandle(held);
  // The same view with the same link loads now, so a failed attempt is not remembered.
  p->GetData();
  ASSERT_TRUE(p->Picture()->Graphic());
  EXPECT_EQ(p->Picture()->Width(), 6);
  std::remove(file.c_str());
}

// A JPEG of a kind the decoder does not read (12-bit samples, lossless
// coding) is a legal picture the report cannot show: a picture view that
// loads one from its file or its blob field is left empty, as for a missing
// file, and the report goes on (the error ended the whole preparation).
TEST(frxPictureView, AJpegOfAKindNotReadLeavesThePictureEmpty) {
  std::vector<uint8_t> gray(64 * 48, 0x80), jpeg;
  std::string error;
  ASSERT_TRUE(jpegcodec::Encode(64, 48, 1, gray.data(), 64, 75, false, jpeg, error)) << error;
  String twelveBits(jpeg.begin(), jpeg.end());
  // FF C0 starts the frame header of a baseline JPEG. Two length bytes follow, then the sample
  // precision, which is why offset 4 is changed.
  const size_t sof = twelveBits.find("\xFF\xC0");
  ASSERT_NE(sof, String::npos);
  // Baseline coding allows 8-bit samples only, so the marker becomes C1, extended sequential,
  // along with the 12. The coded data stays as it was; the header alone decides here.
  twelveBits[sof + 1] = '\xC1';
  twelveBits[sof + 4] = 12;
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-twelve-bits.jpg";
  {
    // The block closes the file before the view opens it.
    TFileStream f(file, fmCreate);
    f.WriteBuffer(twelveBits.data(), LongInt(twelveBits.size()));
  }
  TfrxReport report;
  auto* page = new TfrxReportPage(&report);
  auto* p = new TfrxPictureView(page);
  auto src = Sample(4, 4);
  p->Picture()->SetGraphic(src.get());
  p->FileLink = file;
  // With a file link the failure is swallowed and the report goes on.
  EXPECT_NO_THROW(p->GetData());
  EXPECT_TRUE(!p->Picture()->Graphic() || p->Picture()->Graphic()->Empty());
  // The view gets a picture again, so that the stream path also has something to clear.
  p->Picture()->SetGraphic(src.get());
  TMemoryStream blob;
  blob.WriteBuffer(twelveBits.data(), LongInt(twelveBits.size()));
  // With a stream the failure is reported by the return code, not by an exception.
  EXPECT_EQ(p->LoadPictureFromStream(&blob), Integer(0x80070057));
  EXPECT_TRUE(!p->Picture()->Graphic() || p->Picture()->Graphic()->Empty());
  std::remove(file.c_str());
}

namespace {
// A w x h JPEG of a diagonal ramp in gray, in one scan or in the scans of
// libjpeg's simple progression.
String RampJpeg(int w, int h, bool progressive) {
  std::vector<uint8_t> gray(size_t(w) * size_t(h)), jpeg;
  // The brightness rises along the diagonal: at 300 x 200 it runs from 0 to 498 * 255 / 500, which
  // is 253. Neighbouring rows therefore differ, which the comparison of rows below relies on.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) gray[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x + y) * 255 / (w + h));
  std::string error;
  // This is EXPECT because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(jpegcodec::Encode(w, h, 1, gray.data(), size_t(w), 75, progressive, jpeg, error)) << error;
  return String(jpeg.begin(), jpeg.end());
}

// Each row of the bitmap, as 32-bit pixels.
std::vector<std::vector<uint32_t>> RowsOf(TBitmap* b) {
  // The conversion to 32 bits works on a copy, so the caller's bitmap keeps its pixel format.
  TBitmap copy;
  copy.Assign(b);
  copy.SetPixelFormat(pf32bit);
  std::vector<std::vector<uint32_t>> rows;
  for (Integer y = 0; y < copy.Height(); ++y) {
    const auto* p = static_cast<const uint32_t*>(copy.ScanLine(y));
    rows.emplace_back(p, p + copy.Width());
    // The fourth byte is no colour and could differ between two equal pictures.
    for (uint32_t& px : rows.back()) px &= 0xFFFFFF;
  }
  return rows;
}
}  // namespace

// A printed picture (or one of high quality) is stretched smoothly from a
// bitmap of its own size. A JPEG is stretched from its decoded rows as
// they are, as smoothly as through a copy; a damaged one whose first scan
// ended early, of which only the rows its data reached are kept, shows
// those and its last row over the rest of its frame, without a bitmap of
// the frame (128 MB for 4096 x 4096, and the whole frame decoded).
TEST(frxPictureView, APrintedJpegIsStretchedFromItsOwnRows) {
  const String sound = RampJpeg(300, 200, false);
  const String progressive = RampJpeg(4096, 4096, true);
  // The first scan cut after a sixteenth of its data, the later scans whole.
  const size_t sos = progressive.find("\xFF\xDA");
  // The scan header's length is stored high byte first and counts its own two bytes. With 00 08,
  // for example, the coded data begins 10 bytes after the marker.
  const size_t data = sos + 2 + (size_t(uint8_t(progressive[sos + 2])) << 8 | uint8_t(progressive[sos + 3]));
  // The first scan ends at the next Huffman table or scan header. Within coded data an FF is
  // followed by 00 or a restart marker, so neither search stops too early. A marker not found
  // gives npos, the largest value, and min then takes the other.
  const size_t next = std::min(progressive.find("\xFF\xC4", data), progressive.find("\xFF\xDA", data));
  const String damaged = progressive.substr(0, data + (next - data) / 16) + progressive.substr(next);
  for (const String* d : {&sound, &damaged}) {
    // Two objects read the same data: one is painted directly, the other supplies its full bitmap.
    // Asking the first for its bitmap would build the very frame whose memory is measured.
    TJPEGImage jpeg, whole;
    jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(d->data()), d->size());
    whole.LoadFromData(reinterpret_cast<const uint8_t*>(d->data()), d->size());
    const TRect r(0, 0, 150, 400);
    auto drawn = WhiteViewCanvas(150, 400), expected = WhiteViewCanvas(150, 400);
    // Both canvases and the loaded data exist by now, so the peak counts what painting itself
    // adds.
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    frxPaintGraphic(drawn->Canvas(), r, &jpeg, true);
    // The values are in KB, so the limit is 16 MB.
    if (d == &damaged) EXPECT_LT(StatusKb("VmHWM") - before, 16 * 1024);
    // Although few rows were kept, the damaged picture still reports its full size.
    EXPECT_EQ(jpeg.Width(), whole.Width());
    EXPECT_EQ(jpeg.Height(), whole.Height());
    // As a bitmap picture of the JPEG's whole bitmap prints: through a copy
    // of its size.
    frxPaintGraphic(expected->Canvas(), r, whole.Bitmap(), true);
    const auto got = RowsOf(drawn.get()), want = RowsOf(expected.get());
    if (d == &sound) {
      // For the intact picture both ways must agree in each pixel.
      EXPECT_EQ(got, want);
      continue;
    }
    // The rows kept of the damaged picture and the rows below them are
    // stretched apart: their shares of the rectangle are whole rows, and
    // the rows where they meet are not blended.
    int blended = 0, shown = 0;
    for (size_t y = 0; y < got.size(); ++y) {
      int worst = 0;
      for (size_t x = 0; x < got[y].size(); ++x)
        worst = std::max(worst, std::abs(int(got[y][x] & 0xFF) - int(want[y][x] & 0xFF)));
      // A row counts as different when a pixel is off by more than 1, which leaves room for
      // rounding. At most two such rows may occur where the parts meet.
      blended += worst > 1;
      // Rows unlike the last one show real picture content. Without this check, one row repeated
      // over the whole rectangle could go unnoticed.
      shown += got[y] != got.back();
    }
    EXPECT_LE(blended, 2);
    EXPECT_GT(shown, 10);
  }
}

TEST(frxPictureView, AutoSizeFollowsThePicture) {
  TfrxPictureView p;
  // Auto size is switched on before the picture is set, so the view has to resize when the graphic
  // arrives.
  p.SetAutoSize(true);
  auto src = Sample(30, 12);
  p.Picture()->SetGraphic(src.get());
  EXPECT_EQ(p.Width(), 30);
  EXPECT_EQ(p.Height(), 12);
  EXPECT_TRUE(p.PictureChanged);
}

// ---------------------------------------------------------------------------
// Bands

TEST_F(ViewFixture, ChildChainsMustNotComeBack) {
  auto* a = new TfrxChild(page);
  auto* b = new TfrxChild(page);
  auto* c = new TfrxChild(page);
  a->SetName("Child1");
  b->SetName("Child2");
  c->SetName("Child3");
  // The chain is now Child2, Child3, Child1. Linking Child1 to Child2 would close it, and
  // following the children would never end.
  b->SetChild(c);
  c->SetChild(a);
  // The refusal names the chain that would come back.
  auto refusal = [](TfrxBand* band, TfrxChild* child) {
    try {
      band->SetChild(child);
    } catch (const Exception& e) {
      return e.Message();
    }
    return String("(taken)");
  };
  EXPECT_EQ(refusal(a, b), "不允许循环的子带引用: Child1 → Child2 → Child3 → Child1");
  // The refusal comes before anything is stored, so the band keeps the child it had, here none.
  EXPECT_EQ(a->Child(), nullptr);
  EXPECT_EQ(refusal(a, a), "不允许循环的子带引用: Child1 → Child1");
  // Deleting a child band clears the reference to it, so b is not left pointing at freed memory.
  delete c;
  EXPECT_EQ(b->Child(), nullptr);
  b->SetChild(a);
  delete a;
  EXPECT_EQ(b->Child(), nullptr);
}

TEST_F(ViewFixture, BandKindsAndColumns) {
  auto* detail = new TfrxDetailData(page);
  auto* null = new TfrxNullBand(page);
  EXPECT_EQ(detail->KindIndex(), 7);
  EXPECT_EQ(band->KindIndex(), 6);
  EXPECT_EQ(null->KindIndex(), 0);
  EXPECT_EQ((new TfrxOverlay(page))->KindIndex(), 17);
  band->Columns = 3;
  band->ColumnWidth = 50;
  band->ColumnGap = 5;
  // Column numbers start at 1, so column 2 lies at 1 * (50 + 5) = 55.
  band->SetCurrentColumn(2);
  EXPECT_EQ(band->Left(), 55);
  // Past the last of the three columns the number wraps to 1, and the band goes back to the left
  // edge.
  band->SetCurrentColumn(4);
  EXPECT_EQ(band->CurrentColumn(), 1);
  EXPECT_EQ(band->Left(), 0);
}

TEST_F(ViewFixture, DataBandWithoutDatasetRunsRowCountTimes) {
  band->SetRowCount(5);
  TfrxUserDataSet* rows = band->VirtualDataSet();
  EXPECT_EQ(rows->RangeEnd(), reCount);
  rows->Open();
  rows->First();
  int n = 0;
  // The limit of 100 keeps a dataset that never reaches its end from hanging the test.
  while (!rows->Eof() && n < 100) {
    ++n;
    rows->Next();
  }
  EXPECT_EQ(n, 5);
}

TEST_F(ViewFixture, SubreportMarksItsPage) {
  auto* inner = new TfrxReportPage(report.get());
  auto* sub = new TfrxSubreport(band);
  sub->SetPage(inner);
  EXPECT_TRUE(inner->IsSubreportPage());
  EXPECT_FALSE(page->IsSubreportPage());
  EXPECT_FALSE(sub->frComponentStyle().Contains(csPreviewVisible));
  // Removing the subreport takes the mark off the page, which itself stays in the report.
  delete sub;
  EXPECT_FALSE(inner->IsSubreportPage());
}

TEST_F(ViewFixture, BandsAndObjectsSurviveTheReportFile) {
  // The names are what FindObject looks for after loading.
  page->SetName("Page1");
  band->SetName("MasterData1");
  band->SetRowCount(3);
  band->SetHeight(30);
  auto* memo = new TfrxMemoView(band);
  memo->SetName("Memo1");
  memo->SetTextUtf8("客户名称 [Line]");
  memo->Frame()->SetTyp({ftBottom});
  memo->HAlign = haRight;
  auto* footer = new TfrxPageFooter(page);
  footer->SetName("PageFooter1");
  // One flag is changed and its neighbour is left alone, so a mix-up of the two or a lost default
  // would show.
  footer->PrintOnLastPage = false;
  TMemoryStream s;
  report->SaveToStream(&s);
  // Writing left the position at the end, so the stream is rewound before loading.
  s.SetPosition(0);
  TfrxReport back;
  back.LoadFromStream(&s);
  // The cast also checks that the object came back as its own class, not just under its name.
  auto* m = dynamic_cast<TfrxMemoView*>(back.FindObject("Memo1"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->TextUtf8(), "客户名称 [Line]");
  EXPECT_EQ(m->HAlign, haRight);
  EXPECT_TRUE(m->Frame()->Typ() == TfrxFrameTypes{ftBottom});
  auto* b = dynamic_cast<TfrxMasterData*>(back.FindObject("MasterData1"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->RowCount(), 3);
  auto* f = dynamic_cast<TfrxPageFooter*>(back.FindObject("PageFooter1"));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->PrintOnFirstPage);
  EXPECT_FALSE(f->PrintOnLastPage);
  auto* p = dynamic_cast<TfrxReportPage*>(back.FindObject("Page1"));
  ASSERT_NE(p, nullptr);
  // The page's paper size and margin were never changed, so they must come back as a new page has
  // them.
  EXPECT_EQ(p->PaperSize(), 9);
  EXPECT_EQ(p->LeftMargin, 10);
}

// ---------------------------------------------------------------------------
// Pages

TEST(frxReportPage, NewPageIsA4PortraitWithMargins) {
  TfrxReportPage p;
  EXPECT_EQ(p.PaperSize(), 9);
  EXPECT_EQ(p.PaperWidth(), 210);
  EXPECT_EQ(p.PaperHeight(), 297);
  // Page sizes are in pixels at 96 per inch: 210 / 25.4 * 96 is 793.7, rounded to 794, and 297
  // gives 1122.5, rounded to 1123.
  EXPECT_EQ(p.Width(), 794);
  EXPECT_EQ(p.Height(), 1123);
  EXPECT_EQ(p.LeftMargin, 10);
  EXPECT_EQ(p.BottomMargin, 10);
  EXPECT_EQ(p.Bin, 7);
}

TEST(frxReportPage, PaperSizesAndCustomSizes) {
  TfrxReportPage p;
  // The width is rounded to eight decimals, and setting it by hand turns the paper size into 256,
  // the custom one.
  p.SetPaperWidth(100.123456789);
  EXPECT_DOUBLE_EQ(p.PaperWidth(), 100.12345679);
  EXPECT_EQ(p.PaperSize(), 256);
  p.SetOrientation(poLandscape);
  // The size is looked up upright as 210 x 297 and swapped because the page already lies in
  // landscape.
  p.SetPaperSize(9);
  EXPECT_EQ(p.PaperWidth(), 297);
  EXPECT_EQ(p.PaperHeight(), 210);
  // A code not in the table keeps the size.
  p.SetPaperSize(48);
  EXPECT_EQ(p.PaperWidth(), 297);
  Extended w = 0, h = 0;
  // 256 has no fixed measures, so the lookup fails and the caller must keep its own.
  EXPECT_FALSE(frxLookupPaperSize(256, w, h));
  EXPECT_TRUE(frxLookupPaperSize(11, w, h));
  EXPECT_EQ(w, 148);
}

TEST(frxReportPage, OrientationTurnsPaperAndMargins) {
  TfrxReportPage p;
  // Four different margins make it visible where each one goes.
  p.LeftMargin = 10, p.RightMargin = 20, p.TopMargin = 30, p.BottomMargin = 40;
  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.PaperWidth(), 297);
  EXPECT_EQ(p.PaperHeight(), 210);
  // Turning to landscape moves top to left, bottom to right, right to top and left to bottom.
  EXPECT_EQ(p.LeftMargin, 30);
  EXPECT_EQ(p.RightMargin, 40);
  EXPECT_EQ(p.TopMargin, 20);
  EXPECT_EQ(p.BottomMargin, 10);
  EXPECT_EQ(p.Width(), 1123);
  p.SetOrientation(poPortrait);
  // Turning back has to apply the inverse moves. Repeating the same ones would put 20 on the left
  // instead of 10.
  EXPECT_EQ(p.LeftMargin, 10);
  EXPECT_EQ(p.RightMargin, 20);
  EXPECT_EQ(p.TopMargin, 30);
  EXPECT_EQ(p.BottomMargin, 40);
}

TEST(frxReportPage, ColumnsAndPageCount) {
  TfrxReportPage p;
  p.SetColumns(3);
  // The printable width is 210 - 10 - 10 = 190, and a third of it is 63.33.
  EXPECT_NEAR(p.ColumnWidth, 63.3333, 1e-3);
  ASSERT_EQ(p.ColumnPositions()->Count(), 3);
  EXPECT_EQ((*p.ColumnPositions())[0], "0");
  // Positions are stored as text, so just the leading digits are compared.
  EXPECT_EQ((*p.ColumnPositions())[1].substr(0, 5), "63.33");
  EXPECT_EQ((*p.ColumnPositions())[2].substr(0, 6), "126.66");
  p.SetPageCount(3);
  // A count of 0 is ignored and the former value stays.
  p.SetPageCount(0);
  EXPECT_EQ(p.PageCount(), 3);
}

TEST(frxReportPage, PrinterDefaultsComeFromThePrinterLayer) {
  TfrxReportPage p;
  p.LeftMargin = 0;
  // The hook is global. It is set for this one call and cleared at once, so that other tests do
  // not see this printer.
  frxCurrentPrinterPaper = [] { return TfrxPrinterPaper{1, 215.9, 279.4, poPortrait}; };
  p.ResetToPrinterDefaults();
  frxCurrentPrinterPaper = nullptr;
  // The margin was 0 before, so the reset restores margins as well as paper. The width of 215.9
  // gives 816 pixels.
  EXPECT_EQ(p.LeftMargin, 10);
  EXPECT_EQ(p.PaperSize(), 1);
  EXPECT_EQ(p.Width(), 816);
}

TEST_F(ViewFixture, AlignChildrenFitsBandsToThePrintableArea) {
  band->SetLeft(0);
  page->AlignChildren();
  // The margins of 10 on each side leave 190 of the page's 210; fr01cm converts that into the
  // band's units.
  EXPECT_NEAR(band->Width(), (210 - 20) * fr01cm, 1e-6);
  EXPECT_EQ(page->Width(), 794);
  // Asking for a base class finds a derived band: the master data band counts as a data band.
  EXPECT_EQ(page->FirstBandOfClass(TfrxDataBand::StaticClass()), band);
  EXPECT_EQ(page->FirstBandOfClass(TfrxPageFooter::StaticClass()), nullptr);
}

TEST_F(ViewFixture, BackgroundOnPaperOnlyWhenPrintable) {
  page->SetColor(clAqua);
  page->BackPicturePrintable = false;
  auto bmp = WhiteViewCanvas(100, 100);
  // At a tenth of its size the page is about 79 x 112 pixels, so pixel (10, 10) lies well inside
  // it.
  page->DrawBackground(bmp->Canvas(), 0.1, 0.1, 0, 0);
  EXPECT_EQ(At(bmp.get(), 10, 10), clAqua);
  auto paper = WhiteViewCanvas(100, 100);
  // With the printing flag set, BackPicturePrintable = false holds back the page colour too, not
  // just a picture. The flag is taken off again after the drawing.
  page->SetIsPrinting(true);
  page->DrawBackground(paper->Canvas(), 0.1, 0.1, 0, 0);
  page->SetIsPrinting(false);
  EXPECT_EQ(At(paper.get(), 10, 10), clWhite);
}

// ---------------------------------------------------------------------------
// Templates kept in a window's form file

#include "Forms.h"

TEST(frxTemplate, ReportObjectsLoadFromAFormFile) {
  // PaperSize = 256 stands after width and height and must leave the given 210 x 148 as they are.
  // Texts in Chinese are written as character codes, such as #23435#20307 for the font name.
  const String text =
      "object SaleForm: TComponent\n"
      "  object frxReport1: TfrxReport\n"
      "    object Page1: TfrxReportPage\n"
      "      PaperWidth = 210.000000000000000000\n"
      "      PaperHeight = 148.000000000000000000\n"
      "      PaperSize = 256\n"
      "      LeftMargin = 15.000000000000000000\n"
      "      RightMargin = 10.000000000000000000\n"
      "      TopMargin = 10.000000000000000000\n"
      "      BottomMargin = 10.000000000000000000\n"
      "      object ReportTitle1: TfrxReportTitle\n"
      "        Height = 30.236240000000000000\n"
      "        Top = 18.897650000000000000\n"
      "        Width = 718.110700000000000000\n"
      "        object Memo1: TfrxMemoView\n"
      "          Width = 300.000000000000000000\n"
      "          Height = 26.456710000000000000\n"
      "          Font.Charset = GB2312_CHARSET\n"
      "          Font.Color = clBlack\n"
      "          Font.Height = -21\n"
      "          Font.Name = #23435#20307\n"
      "          Font.Style = [fsBold]\n"
      "          HAlign = haCenter\n"
      "          Memo.UTF8 = (\n"
      "            #38144#21806#21333)\n"
      "          ParentFont = False\n"
      "        end\n"
      "      end\n"
      "      object MasterData1: TfrxMasterData\n"
      "        Height = 22.677180000000000000\n"
      "        Top = 102.047310000000000000\n"
      "        Width = 718.110700000000000000\n"
      "        RowCount = 0\n"
      "        object Memo2: TfrxMemoView\n"
      "          Width = 120.000000000000000000\n"
      "          Height = 22.677180000000000000\n"
      "          DisplayFormat.FormatStr = '%2.2n'\n"
      "          DisplayFormat.Kind = fkNumeric\n"
      "          Frame.Typ = [ftLeft, ftRight, ftTop, ftBottom]\n"
      "          Memo.UTF8 = (\n"
      "            '[Line]')\n"
      "        end\n"
      "        object Line1: TfrxLineView\n"
      "          Top = 22.000000000000000000\n"
      "          Width = 718.000000000000000000\n"
      "          Frame.Typ = [ftTop]\n"
      "        end\n"
      "      end\n"
      "    end\n"
      "  end\n"
      "end\n";
  TComponent form;
  ReadFormText(&form, text);
  // The report is found through the form that owns it, while the objects within are found through
  // the report.
  auto* report = dynamic_cast<TfrxReport*>(form.FindComponent("frxReport1"));
  ASSERT_NE(report, nullptr);
  auto* page = dynamic_cast<TfrxReportPage*>(report->FindObject("Page1"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->PaperSize(), 256);
  EXPECT_EQ(page->PaperHeight(), 148);
  EXPECT_EQ(page->LeftMargin, 15);
  // 148 / 25.4 * 96 is 559.4, so the height read from the file has also reached the pixel size.
  EXPECT_EQ(page->Height(), 559);
  auto* title = dynamic_cast<TfrxMemoView*>(report->FindObject("Memo1"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->TextUtf8(), "销售单");
  EXPECT_EQ(title->HAlign, haCenter);
  EXPECT_EQ(title->Font()->Name(), "宋体");
  EXPECT_TRUE(title->Font()->Style().Contains(fsBold));
  // Nesting in the form text decides the parent: Memo1 is written inside ReportTitle1.
  EXPECT_EQ(title->Parent()->Name(), "ReportTitle1");
  auto* cell = dynamic_cast<TfrxMemoView*>(report->FindObject("Memo2"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->DisplayFormat()->Kind, fkNumeric);
  EXPECT_EQ(cell->DisplayFormat()->FormatStr, "%2.2n");
  EXPECT_TRUE(cell->Frame()->Typ() == (TfrxFrameTypes{ftLeft, ftRight, ftTop, ftBottom}));
  // Memo2 has no ParentFont entry, so the default of true must remain; Memo1 switches it off
  // explicitly.
  EXPECT_TRUE(cell->ParentFont());
  auto* band = dynamic_cast<TfrxMasterData*>(report->FindObject("MasterData1"));
  ASSERT_NE(band, nullptr);
  // Memo2 and Line1 both belong to the band, although just one of them is a memo.
  EXPECT_EQ(band->Objects()->Count(), 2);
  ASSERT_NE(dynamic_cast<TfrxLineView*>(report->FindObject("Line1")), nullptr);
}

TEST(frxPictureView, ThePictureIsKeptInTheReportFile) {
  TfrxReport report;
  auto* page = new TfrxReportPage(&report);
  auto* p = new TfrxPictureView(page);
  p->SetName("Picture1");
  auto src = Sample(5, 3);
  p->Picture()->SetGraphic(src.get());
  TStringStream s;
  report.SaveToStream(&s);
  // The picture is embedded in the report's XML as an attribute, so the file needs no separate
  // image.
  EXPECT_NE(s.DataString().find("Picture.PropData=\""), String::npos);

  TfrxReport copy;
  s.SetPosition(0);
  copy.LoadFromStream(&s);
  auto* read = dynamic_cast<TfrxPictureView*>(copy.FindObject("Picture1"));
  ASSERT_NE(read, nullptr);
  // The stored data must also say which kind of graphic it holds, since the copy has to come back
  // as a TBitmap.
  auto* bmp = dynamic_cast<TBitmap*>(read->Picture()->Graphic());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Width(), 5);
  EXPECT_EQ(bmp->Height(), 3);
  // The last pixel of the 5 x 3 picture shows that its data was read to the end.
  EXPECT_EQ(bmp->Canvas()->Pixels(4, 2), clRed);
}
