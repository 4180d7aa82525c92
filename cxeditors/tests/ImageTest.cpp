// PNG pictures over Wine's GDI+ and the image editor: alpha kept and
// drawn, pictures behind a header read whole, values from a SQLite BLOB
// column saved back byte for byte, painting and the clipboard.
#include <chrono>
#include <sqlite3.h>
#include <zlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ADODB.h"
#include "ChildTestRun.h"
#include "Clipbrd.h"
#include "FormFile.h"
#include "Forms.h"
#include "Jpeg.h"
#include "JpegCodec.h"
#include "JpegSamples.h"
#include "ProcessMemory.h"
#include "Streams.h"
#include "TestPng.h"
#include "TestWindows.h"
#include "Utf8.h"
#include "cxDropDownEdit.h"
#include "cxImage.h"
#include "dxGDIPlusClasses.h"
#include "gtest.h"

namespace {

// A w x h 32-bit bitmap: left half opaque red, right half half-transparent
// blue (premultiplied), with a green pixel at (1, 1).
std::unique_ptr<TBitmap> AlphaBitmap(Integer w, Integer h) {
  auto b = std::make_unique<TBitmap>(w, h, pf32bit);
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<uint32_t*>(b->ScanLine(y));
    for (Integer x = 0; x < w; ++x) row[x] = x < w / 2 ? 0xFFFF0000u : 0x80000080u;
  }
  static_cast<uint32_t*>(b->ScanLine(1))[1] = 0xFF00FF00u;
  return b;
}

String StreamBytes(TGraphic* g) {
  TMemoryStream ms;
  g->SaveToStream(&ms);
  return String(static_cast<const char*>(ms.Memory()), size_t(ms.Size()));
}

String PngBytes(Integer w, Integer h) {
  TdxPNGImage png;
  auto b = AlphaBitmap(w, h);
  png.Assign(b.get());
  return StreamBytes(&png);
}

String JpegBytes(Integer w, Integer h) {
  TBitmap b(w, h, pf24bit);
  b.Canvas()->Brush()->SetColor(clYellow);
  b.Canvas()->FillRect(TRect(0, 0, w, h));
  b.Canvas()->Brush()->SetColor(clNavy);
  b.Canvas()->FillRect(TRect(0, 0, w / 2, h / 2));
  TJPEGImage jpeg;
  jpeg.Assign(&b);
  jpeg.JPEGNeeded();
  return StreamBytes(&jpeg);
}

uint32_t PixelOf(TBitmap* b, Integer x, Integer y) { return static_cast<uint32_t*>(b->ScanLine(y))[x]; }

// The pixel format GDI+ keeps a picture in.
int GdiPixelFormat(TdxPNGImage& AImage) {
  using TGetFormat = int(WINAPI*)(dxgp::GpImage*, int*);
  static const auto get =
      reinterpret_cast<TGetFormat>(GetProcAddress(GetModuleHandleW(L"gdiplus.dll"), "GdipGetImagePixelFormat"));
  int format = 0;
  if (!get || !AImage.Image() || get(AImage.Image()->Handle(), &format) != 0) return -1;
  return format;
}

}  // namespace

TEST(GdiPlusBinding, LoadsWineGdiPlusAndBindsEveryFunction) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  EXPECT_EQ(dxGdiPlusFunctionNames().size(), 91u);
  for (const char* name : dxGdiPlusFunctionNames()) EXPECT_NE(dxGdiPlusProc(name), nullptr) << name;
  CLSID id{};
  EXPECT_EQ(FindEncoderClassId("IMAGE/PNG", id), 0);
  EXPECT_EQ(FindEncoderClassId("image/none", id), 1);
  // The picture unit registered PNG with the picture registry.
  cxImageUnitStartup();
  EXPECT_TRUE(dxImageClassIsGdiPlus());
  EXPECT_EQ(TPicture::FindGraphicClassForExtension("png"), TdxPNGImage::StaticClass());
  EXPECT_EQ(cxGetGraphicClassList().size(), 5u);
}

namespace {
std::vector<int> GSteps;
void StartA() { GSteps.push_back(1); }
void StopA() { GSteps.push_back(-1); }
void StartB() { GSteps.push_back(2); }
void StopB() { GSteps.push_back(-2); }
}  // namespace

TEST(GdiPlusBinding, UnitsLoaderRunsStepsInOrderAndShutsDownInReverse) {
  GSteps.clear();
  {
    TdxUnitsLoader loader;
    loader.AddUnit(&StartA, &StopA);   // a program runs start-up steps at once
    loader.AddUnit(&StartB, &StopB);
    loader.AddUnit(nullptr, nullptr);
    EXPECT_EQ(GSteps, (std::vector<int>{1, 2}));
    loader.RemoveUnit(&StopA);         // removed and run now
    loader.RemoveUnit(&StopA);         // no longer there: nothing
    EXPECT_EQ(GSteps, (std::vector<int>{1, 2, -1}));
    loader.AddUnit(&StartA, &StopA);
  }
  EXPECT_EQ(GSteps, (std::vector<int>{1, 2, -1, 1, -1, -2}));
}

TEST(PngImage, KeepsAlphaThroughPngAndDrawsBlended) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  String data = PngBytes(20, 10);
  ASSERT_GT(data.size(), 8u);
  EXPECT_EQ(data.substr(1, 3), "PNG");
  TdxPNGImage png;
  TMemoryStream ms;
  ms.WriteBuffer(data.data(), LongInt(data.size()));
  ms.SetPosition(0);
  png.LoadFromStream(&ms);
  ASSERT_EQ(png.Width(), 20);
  ASSERT_EQ(png.Height(), 10);
  std::unique_ptr<TBitmap> back(png.GetAsBitmap());
  EXPECT_EQ(back->PixelFormat(), pf32bit);
  EXPECT_EQ(PixelOf(back.get(), 1, 1), 0xFF00FF00u);
  EXPECT_EQ(PixelOf(back.get(), 15, 5) >> 24, 0x80u);
  // Drawn through GDI+ on white: red stays red, the blue half blends.
  TBitmap target(60, 30, pf24bit);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect(TRect(0, 0, 60, 30));
  target.Canvas()->StretchDraw(TRect(0, 0, 60, 30), &png);
  EXPECT_EQ(target.Canvas()->Pixels(5, 25), clRed);
  TColor blended = target.Canvas()->Pixels(50, 20);
  EXPECT_NEAR((blended >> 16) & 0xFF, 0xFF, 2);        // blue channel
  EXPECT_NEAR(blended & 0xFF, 0x7F, 3);                // red: half of the white
  WriteTestPng(&target, "dxPNGImage_alpha_on_white");
}

TEST(PngImage, StreamsBitmapsAndEmptyPictures) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  TdxPNGImage png;
  // 13 bytes are too few for any picture.
  TMemoryStream small;
  small.WriteBuffer("0123456789abc", 13);
  small.SetPosition(0);
  png.LoadFromStream(&small);
  EXPECT_TRUE(png.Empty());
  // A stream beginning with "BM" is read as a bitmap; 24-bit pixels become opaque.
  TBitmap b24(8, 6, pf24bit);
  b24.Canvas()->Brush()->SetColor(clBlue);
  b24.Canvas()->FillRect(TRect(0, 0, 8, 6));
  TMemoryStream bmp;
  b24.SaveToStream(&bmp);
  bmp.SetPosition(0);
  png.LoadFromStream(&bmp);
  ASSERT_EQ(png.Width(), 8);
  std::unique_ptr<TBitmap> back(png.GetAsBitmap());
  EXPECT_EQ(PixelOf(back.get(), 3, 3), 0xFF0000FFu);
  // A pf32bit bitmap keeps its alpha bytes.
  auto b32 = AlphaBitmap(4, 4);
  png.Assign(b32.get());
  back.reset(png.GetAsBitmap());
  EXPECT_EQ(PixelOf(back.get(), 3, 0) >> 24, 0x80u);
  // An empty PNG assigned to another empties it.
  TdxPNGImage empty;
  png.Assign(&empty);
  EXPECT_TRUE(png.Empty());
  TMemoryStream none;
  png.SaveToStream(&none);
  EXPECT_EQ(none.Size(), 0);
}

TEST(PngImage, PictureBehindAHeaderIsReadWhole) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  String data = PngBytes(12, 7);
  TMemoryStream ms;
  ms.WriteBuffer("HEADER!!", 8);
  ms.WriteBuffer(data.data(), LongInt(data.size()));
  ms.SetPosition(8);
  TdxPNGImage png;
  png.LoadFromStream(&ms);
  EXPECT_EQ(png.Width(), 12);
  EXPECT_EQ(png.Height(), 7);
  // Unchanged, it saves the very bytes it was read from.
  EXPECT_EQ(StreamBytes(&png), data);
}

// Damaged pictures end in a clear error or an empty picture, never a crash:
// a truncated file, a header followed by garbage, and a header claiming a
// picture of 2^31 - 1 pixels square.
TEST(PngImage, DamagedDataEndsInAnErrorOrNoPicture) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  String good = PngBytes(12, 7);
  String huge = good;
  // IHDR width and height (bytes 16..23) set to 0x7FFFFFFF.
  for (size_t i = 16; i < 24; ++i) huge[i] = (i % 4 == 0) ? char(0x7F) : char(0xFF);
  const String cases[] = {good.substr(0, good.size() / 2), good.substr(0, 8) + String(200, 'x'), huge};
  for (const String& data : cases) {
    TMemoryStream ms;
    ms.WriteBuffer(data.data(), LongInt(data.size()));
    ms.SetPosition(0);
    TdxPNGImage png;
    try {
      png.LoadFromStream(&ms);
      std::unique_ptr<TBitmap> drawn(png.Empty() ? nullptr : png.GetAsBitmap());
      if (drawn) {
        EXPECT_LE(Int64(drawn->Width()) * drawn->Height(), Int64(12 * 7));
      }
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty());
    }
  }
}

namespace {
String Le16s(uint32_t v) { return String{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
String Le32s(uint32_t v) { return Le16s(v & 0xFFFF) + Le16s(v >> 16); }
}  // namespace

// A picture declaring far more pixels than its data could hold is refused
// from its header, before GDI+ would set aside memory for it; as an edit
// value it simply gives no picture.
TEST(PngImage, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  String png = PngBytes(12, 7);
  for (size_t i : {16, 20}) png.replace(i, 4, String("\0\0\x4E\x20", 4));   // 20000 x 20000
  String jpeg = JpegBytes(16, 8);
  size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, String::npos);
  jpeg.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");                              // 65535 x 65535
  String bih = Le32s(40) + Le32s(30000) + Le32s(60000) + Le16s(1) + Le16s(32) + String(24, '\0');
  const struct {
    const char* Name;
    String Data;
  } cases[] = {
      {"png", png},
      {"jpeg", jpeg},
      {"gif screen", "GIF89a" + Le16s(40000) + Le16s(40000) + String(3, '\0') + ";" + String(8, '\0')},
      {"gif frame", "GIF89a" + Le16s(10) + Le16s(10) + String(3, '\0') + "," + Le32s(0) + Le16s(60000) +
                        Le16s(60000) + String(1, '\0') + "\x02" + String(1, '\0') + ";"},
      {"tiff", "II*" + String(1, '\0') + Le32s(8) + Le16s(2) + Le16s(256) + Le16s(3) + Le32s(1) + Le32s(50000) +
                   Le16s(257) + Le16s(3) + Le32s(1) + Le32s(50000) + Le32s(0)},
      {"icon", Le16s(0) + Le16s(1) + Le16s(1) + String(4, '\0') + Le16s(1) + Le16s(32) + Le32s(bih.size()) +
                   Le32s(22) + bih},
  };
  cxImageUnitStartup();
  for (const auto& c : cases) {
    TMemoryStream ms;
    ms.WriteBuffer(c.Data.data(), LongInt(c.Data.size()));
    ms.SetPosition(0);
    TdxPNGImage image;
    try {
      image.LoadFromStream(&ms);
      ADD_FAILURE() << c.Name << " was not refused";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "图片太大") << c.Name;
    }
    TPicture pic;
    cxLoadPicture(&pic, TdxPNGImage::StaticClass(), Variant(c.Data));
    EXPECT_TRUE(!pic.Graphic() || pic.Graphic()->Empty()) << c.Name;
  }
}

namespace {
String Be32s(uint32_t v) { return String{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
String Chunk(const String& type, const String& data) {
  String td = type + data;
  return Be32s(uint32_t(data.size())) + td + Be32s(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
}
}  // namespace

namespace {
// Reading the data as a GDI+ picture fails as damaged and leaves no picture.
void ExpectRefusedAsDamaged(const char* Name, const String& Data) {
  TMemoryStream ms;
  ms.WriteBuffer(Data.data(), LongInt(Data.size()));
  ms.SetPosition(0);
  std::unique_ptr<TdxGPImage> image(dxCreateGPImage());
  try {
    image->ReadImageStream(&ms);
    ADD_FAILURE() << Name << " was not refused";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "图片数据已损坏") << Name;
  }
  EXPECT_EQ(image->Handle(), nullptr) << Name;
}
}  // namespace

// Data whose structure does not hold together never reaches GDI+, and what
// GDI+ cannot read is an error too: each is refused as damaged, as the
// program's own PNG reader refuses the same PNG bytes.
TEST(PngImage, DamagedStructureIsRefusedBeforeGdiPlus) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  const String good = PngBytes(12, 7);
  const size_t iend = good.size() - 12;
  const size_t idat = good.find("IDAT") - 4;
  ASSERT_NE(good.find("IDAT"), String::npos);
  const uint32_t idatLen = uint32_t(uint8_t(good[idat])) << 24 | uint32_t(uint8_t(good[idat + 1])) << 16 |
                           uint32_t(uint8_t(good[idat + 2])) << 8 | uint8_t(good[idat + 3]);
  String badCrc = good;
  badCrc[idat + 8 + idatLen] ^= 1;
  String badZlib = good.substr(0, idat) + Chunk("IDAT", String(idatLen, 'z')) + good.substr(idat + 12 + idatLen);
  String bmp = "BM" + Le32s(54 + 30) + Le32s(0) + Le32s(54) + Le32s(40) + Le32s(100) + Le32s(100) + Le16s(1) +
               Le16s(24) + String(24, '\0') + String(30, '\x55');
  const struct {
    const char* Name;
    String Data;
  } cases[] = {
      {"chunk length 0x7FFFFF00 after the image data",
       good.substr(0, iend) + Be32s(0x7FFFFF00u) + "tEXt" + String(8, 'a') + good.substr(iend)},
      {"damage after the image data", good.substr(0, iend) + String(12, '\xA5')},
      {"no end chunk", good.substr(0, iend)},
      {"image data with a wrong CRC", badCrc},
      {"image data GDI+ cannot inflate", badZlib},
      {"bitmap rows past the end of the data", bmp},
  };
  for (const auto& c : cases) {
    ExpectRefusedAsDamaged(c.Name, c.Data);
  }
}

namespace {
// An uncompressed w x h RGB TIFF (one strip) of one colour, little-endian.
String TiffBytes(Integer w, Integer h, uint8_t r, uint8_t g, uint8_t b) {
  auto entry = [](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    return Le16s(tag) + Le16s(type) + Le32s(count) + (type == 3 && count == 1 ? Le16s(value) + Le16s(0) : Le32s(value));
  };
  const uint32_t bits = 8 + 2 + 10 * 12 + 4, pixels = bits + 6, size = uint32_t(w * h * 3);
  String t = "II*" + String(1, '\0') + Le32s(8) + Le16s(10);
  t += entry(256, 3, 1, uint32_t(w)) + entry(257, 3, 1, uint32_t(h)) + entry(258, 3, 3, bits) + entry(259, 3, 1, 1) +
       entry(262, 3, 1, 2) + entry(273, 4, 1, pixels) + entry(277, 3, 1, 3) + entry(278, 3, 1, uint32_t(h)) +
       entry(279, 4, 1, size) + entry(284, 3, 1, 1) + Le32s(0);
  t += Le16s(8) + Le16s(8) + Le16s(8);
  for (Integer i = 0; i < w * h; ++i) t += String{char(r), char(g), char(b)};
  return t;
}
}  // namespace

// GDI+ follows a TIFF's offsets unchecked: a first directory far outside the
// data ended the process, one a little past the end gave an empty picture.
// A TIFF whose directories, values or strips lie outside its data is refused
// as damaged before GDI+ sees it; a sound TIFF beside them still loads.
TEST(PngImage, TiffWithOffsetsOutsideItsDataIsRefused) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  const String good = TiffBytes(5, 3, 0x20, 0x90, 0xE0);
  {
    TMemoryStream ms;
    ms.WriteBuffer(good.data(), LongInt(good.size()));
    ms.SetPosition(0);
    TdxPNGImage image;
    image.LoadFromStream(&ms);
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 3);
    std::unique_ptr<TBitmap> drawn(image.GetAsBitmap());
    ASSERT_TRUE(drawn);
    EXPECT_EQ(GetPixel(drawn->Canvas()->Handle(), 4, 2), RGB(0x20, 0x90, 0xE0));
  }
  const String head = "II*" + String(1, '\0');
  String loop = good;
  loop.replace(8 + 2 + 10 * 12, 4, Le32s(8));   // the next directory is the first again
  String strip = good;
  strip.replace(8 + 2 + 5 * 12 + 8, 4, Le32s(uint32_t(good.size()) + 100));   // the strip after the end
  String bits = good;
  bits.replace(8 + 2 + 2 * 12 + 8, 4, Le32s(0xFFFFFFF0u));   // the bits per sample far away
  // Entry 5 holds the strip offsets, entry 8 their byte counts.
  auto entryAt = [](int i) { return size_t(8 + 2 + i * 12); };
  const uint32_t pixels = uint32_t(8 + 2 + 10 * 12 + 4 + 6);
  String noCounts = good;
  noCounts.replace(entryAt(8), 12, Le16s(305) + Le16s(2) + Le32s(4) + "abc" + String(1, '\0'));
  noCounts.replace(entryAt(5) + 8, 4, Le32s(0x7FFFFFF0u));
  String threeOffsets = good + Le32s(pixels) + Le32s(pixels) + Le32s(pixels);
  threeOffsets.replace(entryAt(5) + 4, 8, Le32s(3) + Le32s(uint32_t(good.size())));
  String wideTypes = good + Le32s(pixels) + Le32s(0) + Le32s(5 * 3 * 3) + Le32s(0);
  wideTypes.replace(entryAt(5) + 2, 10, Le16s(16) + Le32s(1) + Le32s(uint32_t(good.size())));
  wideTypes.replace(entryAt(8) + 2, 10, Le16s(16) + Le32s(1) + Le32s(uint32_t(good.size()) + 8));
  String noWidth = good;
  noWidth.replace(entryAt(0), 2, Le16s(305));
  String exif = good;   // an Exif directory far outside the data
  exif.replace(entryAt(9), 12, Le16s(34665) + Le16s(4) + Le32s(1) + Le32s(0x7FFFFFF0u));
  const struct {
    const char* Name;
    String Data;
  } cases[] = {
      {"first directory far outside 15 bytes", head + Le32s(0x7FFFFFF0u) + String(7, '\0')},
      {"first directory a little past the end", head + Le32s(19) + String(7, '\0')},
      {"first directory at the last byte", head + Le32s(14) + String(7, '\0')},
      {"big-endian, far outside", "MM" + String(1, '\0') + "*" + String("\x7F\xFF\xFF\xF0", 4) + String(7, '\0')},
      {"no directory", head + Le32s(0) + String(7, '\0')},
      {"entries past the end", good.substr(0, 8 + 2 + 5 * 12)},
      {"directories in a loop", loop},
      {"a strip past the end", strip},
      {"values far outside", bits},
      {"a strip far outside and no byte counts", noCounts},
      {"three strip offsets beside one byte count", threeOffsets},
      {"offsets and byte counts of 8-byte type", wideTypes},
      {"an image without its width", noWidth},
      {"a sub-directory far outside", exif},
      {"8-byte offsets throughout", "II+" + String(1, '\0') + Le16s(8) + Le16s(0) + Le32s(0x7FFFFFF0u) + Le32s(0)},
  };
  cxImageUnitStartup();
  for (const auto& c : cases) {
    ExpectRefusedAsDamaged(c.Name, c.Data);
    // As the picture editor's value it gives no picture.
    TPicture pic;
    cxLoadPicture(&pic, TdxPNGImage::StaticClass(), Variant(c.Data));
    EXPECT_TRUE(!pic.Graphic() || pic.Graphic()->Empty()) << c.Name;
  }
  cxImageUnitShutdown();
}

namespace {
// A 4 x 4 GIF89a of four colours, each row the one above turned by one
// pixel; its image data (ten bytes of codes) runs from byte 37 to 46.
String GifBytes() {
  static const unsigned char bytes[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x04, 0x00, 0x81, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
      0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00,
      0x00, 0x02, 0x0A, 0x44, 0xA8, 0x31, 0xE2, 0x40, 0x8D, 0x08, 0x07, 0x46, 0x05, 0x00, 0x3B};
  return String(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

String BmpBytes(Integer w, Integer h) {
  TBitmap b(w, h, pf24bit);
  b.Canvas()->Brush()->SetColor(clTeal);
  b.Canvas()->FillRect(TRect(0, 0, w, h));
  return StreamBytes(&b);
}
}  // namespace

// Whatever the editors' picture class reads it saves as a value that reads
// back as the same picture (or refuses to save, with a message): a picture
// GDI+ read but could not write as PNG was saved as nothing, without a
// word. Sound pictures of every kind the class reads, and pictures cut
// short, save as they load, or are not loaded at all.
TEST(PngImage, WhatLoadsSavesAsAPictureThatLoadsTheSame) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String gif = GifBytes(), jpeg = JpegBytes(48, 32), bmp = BmpBytes(9, 5), png = PngBytes(12, 7),
               tiff = TiffBytes(5, 3, 0x20, 0x90, 0xE0);
  const struct {
    const char* Name;
    String Data;
    bool Loads;
  } cases[] = {
      {"GIF", gif, true},
      {"GIF cut inside its image data", gif.substr(0, 41), false},
      {"GIF without its trailer", gif.substr(0, 48), true},
      {"JPEG", jpeg, true},
      {"JPEG cut short", jpeg.substr(0, jpeg.size() * 2 / 3), false},
      {"bitmap", bmp, true},
      {"bitmap cut short", bmp.substr(0, bmp.size() - 20), false},
      {"TIFF", tiff, true},
      {"TIFF cut short", tiff.substr(0, tiff.size() - 8), false},
      {"PNG", png, true},
      {"PNG cut short", png.substr(0, png.size() * 2 / 3), false},
  };
  for (const auto& c : cases) {
    TPicture loaded;
    cxLoadPicture(&loaded, TdxPNGImage::StaticClass(), Variant(c.Data));
    auto* picture = dynamic_cast<TdxPNGImage*>(loaded.Graphic());
    if (c.Loads) ASSERT_TRUE(picture && !picture->Empty()) << c.Name;
    if (!picture || picture->Empty()) continue;
    String saved;
    try {
      saved = cxSavePicture(&loaded);
    } catch (const Exception& e) {
      // Refused at the save, with a message, is sound too.
      EXPECT_FALSE(e.Message().empty()) << c.Name;
      continue;
    }
    TPicture again;
    cxLoadPicture(&again, TdxPNGImage::StaticClass(), Variant(saved));
    auto* read = dynamic_cast<TdxPNGImage*>(again.Graphic());
    ASSERT_TRUE(read && !read->Empty()) << c.Name << ": saved " << saved.size() << " bytes";
    EXPECT_TRUE(read->IsSamePicture(picture)) << c.Name;
  }
  cxImageUnitShutdown();
}

namespace {
// An icon of one w x h 32-bit entry of one colour, with its mask.
String IconBytes(Integer w, Integer h, uint32_t argb) {
  String img = Le32s(40) + Le32s(uint32_t(w)) + Le32s(uint32_t(h * 2)) + Le16s(1) + Le16s(32) + String(24, '\0');
  for (Integer i = 0; i < w * h; ++i) img += Le32s(argb);
  img += String(size_t((w + 31) / 32 * 4 * h), '\0');
  return Le16s(0) + Le16s(1) + Le16s(1) + String{char(w), char(h)} + String(2, '\0') + Le16s(1) + Le16s(32) +
         Le32s(uint32_t(img.size())) + Le32s(22) + img;
}
}  // namespace

// GDI+ reads every entry of an icon where the directory says: an icon
// without entries, or with an entry or a picture running past the data,
// ended the process. Such icons are damaged; a sound one loads.
TEST(PngImage, IconsWithoutSoundEntriesAreRefused) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String good = IconBytes(16, 16, 0xFF2090E0u);
  {
    TMemoryStream ms;
    ms.WriteBuffer(good.data(), LongInt(good.size()));
    ms.SetPosition(0);
    TdxPNGImage image;
    image.LoadFromStream(&ms);
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(image.Height(), 16);
  }
  String shortEntry = good;
  shortEntry.replace(6 + 8, 4, Le32s(uint32_t(good.size())));   // the picture runs past the data
  String noMask = good.substr(0, good.size() - 64);
  noMask.replace(6 + 8, 4, Le32s(uint32_t(noMask.size() - 22)));
  const struct {
    const char* Name;
    String Data;
  } cases[] = {
      {"no entries", Le16s(0) + Le16s(1) + Le16s(0) + String(16, '\0')},
      {"entries past the end", Le16s(0) + Le16s(1) + Le16s(3) + good.substr(6, 16)},
      {"an entry far outside", good.substr(0, 6 + 12) + Le32s(0x7FFFFFF0u) + good.substr(22)},
      {"a picture running past the data", shortEntry},
      {"pixels without their mask", noMask},
  };
  for (const auto& c : cases) {
    ExpectRefusedAsDamaged(c.Name, c.Data);
  }
  cxImageUnitShutdown();
}

namespace {
// A w x h JPEG of changing colours (so that its scans hold real data).
String PatternJpegBytes(Integer w, Integer h, bool progressive) {
  TBitmap b(w, h, pf24bit);
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (Integer x = 0; x < w; ++x) {
      row[x * 3] = uint8_t(x * 4);
      row[x * 3 + 1] = uint8_t(y * 5);
      row[x * 3 + 2] = uint8_t((x ^ y) * 4);
    }
  }
  TJPEGImage jpeg;
  jpeg.Assign(&b);
  jpeg.SetProgressiveEncoding(progressive);
  jpeg.JPEGNeeded();
  return StreamBytes(&jpeg);
}

// Where each marker of a JPEG starts, in order (the scans' data skipped).
std::vector<std::pair<size_t, uint8_t>> JpegMarkers(const String& d) {
  std::vector<std::pair<size_t, uint8_t>> found;
  for (size_t i = 2; i + 4 <= d.size();) {
    const uint8_t m = uint8_t(d[i + 1]);
    found.push_back({i, m});
    if (m == 0xD9) break;
    i += 2 + (size_t(uint8_t(d[i + 2])) << 8 | uint8_t(d[i + 3]));
    if (m != 0xDA) continue;
    while (i + 1 < d.size() && (uint8_t(d[i]) != 0xFF || d[i + 1] == 0 || (uint8_t(d[i + 1]) & 0xF8) == 0xD0)) ++i;
  }
  return found;
}

size_t MarkerAt(const String& d, uint8_t marker, int nth = 0) {
  for (auto [at, m] : JpegMarkers(d))
    if (m == marker && nth-- == 0) return at;
  ADD_FAILURE() << "no marker " << int(marker);
  return 0;
}

// Reading the data through GDI+ (the picture editor's PNG class) and as a
// JPEG picture both fail with Message, or both give a w x h picture.
void ExpectEveryPathGives(const char* Name, const String& Data, const String& Message, Integer w = 0, Integer h = 0) {
  auto stream = [&](TMemoryStream& ms) {
    ms.WriteBuffer(Data.data(), LongInt(Data.size()));
    ms.SetPosition(0);
  };
  {
    TMemoryStream ms;
    stream(ms);
    TdxPNGImage image;
    try {
      image.LoadFromStream(&ms);
      EXPECT_TRUE(Message.empty()) << Name << ": GDI+ read it";
      EXPECT_EQ(image.Width(), w) << Name;
      EXPECT_EQ(image.Height(), h) << Name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), Message.empty() ? "(read)" : Message) << Name << " through GDI+";
      EXPECT_TRUE(image.Empty()) << Name;
    }
  }
  {
    TMemoryStream ms;
    stream(ms);
    TJPEGImage jpeg;
    try {
      jpeg.LoadFromStream(&ms);
      jpeg.DIBNeeded();
      EXPECT_TRUE(Message.empty()) << Name << ": the JPEG reader read it";
      EXPECT_EQ(jpeg.Width(), w) << Name;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), Message.empty() ? "(read)" : Message) << Name << " as a JPEG picture";
    }
  }
}

// Data that ends early opens as a w x h JPEG picture, and the check in
// front of GDI+ lets it through; GDI+'s own decoder refuses data that ends
// before its end marker, as it did before that check was there.
void ExpectCutShortOpens(const char* Name, const String& Data, Integer w, Integer h) {
  EXPECT_NO_THROW(CheckJPEGData(reinterpret_cast<const uint8_t*>(Data.data()), Data.size())) << Name;
  TMemoryStream ms;
  ms.WriteBuffer(Data.data(), LongInt(Data.size()));
  ms.SetPosition(0);
  TdxPNGImage image;
  try {
    image.LoadFromStream(&ms);
    ADD_FAILURE() << Name << ": GDI+ read it";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "图片数据已损坏") << Name << " through GDI+";
  }
  TJPEGImage jpeg;
  jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
  EXPECT_NO_THROW(jpeg.DIBNeeded()) << Name;
  EXPECT_EQ(jpeg.Width(), w) << Name;
  EXPECT_EQ(jpeg.Height(), h) << Name;
}
}  // namespace

// GDI+'s JPEG decoder ended the process on a damaged JPEG, and read some
// that the program's own reader refuses. Through GDI+ a JPEG is decoded
// whole by that reader first: every way of reading a damaged file ends in
// the same error, and sound pictures, up to the largest GDI+ is given,
// still load.
TEST(PngImage, DamagedJpegIsRefusedOnEveryPath) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String good = PatternJpegBytes(64, 48, false), progressive = PatternJpegBytes(64, 48, true);
  ExpectEveryPathGives("sound", good, "", 64, 48);
  ExpectEveryPathGives("sound progressive", progressive, "", 64, 48);

  const size_t sos = MarkerAt(good, 0xDA), dht = MarkerAt(good, 0xC4), sof = MarkerAt(good, 0xC0);
  const size_t scanData = sos + 2 + 12;
  String badCounts = good;
  badCounts[dht + 5] = '\xFF';   // the first code length count
  String noQuantTable = good;
  noQuantTable[sof + 2 + 2 + 6 + 3] = 3;   // the first component's table
  String undefinedHuffman = good;
  undefinedHuffman[sos + 2 + 2 + 1 + 1] = '\x33';
  String badSpectrum = progressive;
  badSpectrum[MarkerAt(progressive, 0xDA, 1) + 2 + 2 + 1 + 2 + 1] = 0x40;   // Se of the second scan
  const String table = String("\xFF\xC4\x00\x05\x00\xFF\xFF", 7), frame = String("\xFF\xC0\x00\x03\x00", 5);
  const struct {
    const char* Name;
    String Data;
  } cases[] = {
      {"cut in the tables", good.substr(0, dht + 20)},
      {"cut before the scan", good.substr(0, sos)},
      {"cut in the frame header", good.substr(0, sof + 8)},
      {"Huffman table with bogus counts", badCounts},
      {"scan naming a Huffman table that is not there", undefinedHuffman},
      {"frame naming a quantization table that is not there", noQuantTable},
      {"scan data broken by a bad table marker", good.substr(0, scanData + 100) + table + good.substr(scanData + 100)},
      {"scan data broken by a frame marker", good.substr(0, scanData + 100) + frame + good.substr(scanData + 100)},
      {"progressive scan past the last coefficient", badSpectrum},
  };
  for (const auto& c : cases) {
    ExpectEveryPathGives(c.Name, c.Data, "JPEG 图片数据已损坏");
    TPicture pic;
    cxLoadPicture(&pic, TdxPNGImage::StaticClass(), Variant(c.Data));
    EXPECT_TRUE(!pic.Graphic() || pic.Graphic()->Empty()) << c.Name;
  }

  // The largest picture handed to GDI+ (2^26 pixels) loads; a row more is
  // too large before anything is decoded.
  std::vector<uint8_t> gray(size_t(8192) * 8192, 0x80);
  std::vector<uint8_t> largest;
  std::string error;
  ASSERT_TRUE(jpegcodec::Encode(8192, 8192, 1, gray.data(), 8192, 50, false, largest, error)) << error;
  gray = {};
  const String largestData(largest.begin(), largest.end());
  String tooLarge = largestData;
  tooLarge[MarkerAt(tooLarge, 0xC0) + 5 + 1] = 1;   // 8193 rows
  auto readThroughGdiPlus = [](const String& data, TdxPNGImage& image) {
    TMemoryStream ms;
    ms.WriteBuffer(data.data(), LongInt(data.size()));
    ms.SetPosition(0);
    image.LoadFromStream(&ms);
  };
  TdxPNGImage image, refused;
  readThroughGdiPlus(largestData, image);
  EXPECT_EQ(image.Width(), 8192);
  EXPECT_EQ(image.Height(), 8192);
  EXPECT_THROW(readThroughGdiPlus(tooLarge, refused), EInvalidGraphic);
  cxImageUnitShutdown();
}

namespace {
// A gray w x h JPEG of a diagonal ramp (or flat), in one scan or in the scans
// libjpeg's simple progression writes (DC, two AC bands, their
// refinements).
String GrayJpegBytes(int w, int h, bool progressive, bool flat = false) {
  std::vector<uint8_t> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = flat ? 0x80 : uint8_t((x + y) >> 2);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(jpegcodec::Encode(w, h, 1, pixels.data(), size_t(w), 75, progressive, out, error)) << error;
  return String(out.begin(), out.end());
}

// Where each scan of a JPEG starts (its SOS marker) and where the bytes
// that belong to it start: the tables written just before it.
struct TJpegScan {
  size_t Tables, Sos, End;
};
std::vector<TJpegScan> JpegScans(const String& d) {
  std::vector<TJpegScan> scans;
  size_t from = 0;
  auto markers = JpegMarkers(d);
  for (size_t i = 0; i < markers.size(); ++i) {
    if (markers[i].second == 0xDA) {
      // The last scan's data runs to the end marker, which JpegMarkers
      // leaves out.
      const size_t end = i + 1 < markers.size() ? markers[i + 1].first : d.size() - 2;
      scans.push_back({from ? from : markers[i].first, markers[i].first, end});
      from = end;
    } else if (markers[i].second != 0xC4) {
      from = 0;
    } else if (!from) {
      from = markers[i].first;
    }
  }
  return scans;
}

size_t ScanDataAt(const String& d, size_t sos) {
  return sos + 2 + (size_t(uint8_t(d[sos + 2])) << 8 | uint8_t(d[sos + 3]));
}

String Be16s(uint32_t v) { return String{char(v >> 8 & 0xFF), char(v & 0xFF)}; }

// The same JPEG claiming a picture of w x h.
String WithSize(String d, uint32_t w, uint32_t h) {
  const size_t sof = MarkerAt(d, 0xC0);
  d.replace(sof + 5, 4, Be16s(h) + Be16s(w));
  return d;
}
}  // namespace

// A picture in several scans is read whole before it is shown, and every
// scan walks the blocks of the picture however little data it holds. A
// scan that brings no coefficient bit the earlier ones did not bring is
// refused on every path; sound progressions of many scans (each
// coefficient in scans of its own, also with a refinement bit each: 128
// scans a component) and pictures up to the largest handed to GDI+ still
// load, and so does the largest one cut short.
TEST(PngImage, JpegScansAreBoundedByWhatTheyBring) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String largest = GrayJpegBytes(8192, 8192, true);
  ExpectEveryPathGives("largest progressive", largest, "", 8192, 8192);

  const auto scans = JpegScans(largest);
  ASSERT_EQ(scans.size(), 6u);
  const TJpegScan& dc = scans.front();
  const TJpegScan& refinement = scans.back();   // AC 1-63, bit 0
  const size_t refinementData = ScanDataAt(largest, refinement.Sos);
  ASSERT_GT(refinement.End - refinementData, 200u);
  const String eoi = "\xFF\xD9";
  // The first scan cut short, then a hundred copies of the start of the last.
  String cutThenRepeated = largest.substr(0, ScanDataAt(largest, dc.Sos) + 100);
  for (int i = 0; i < 100; ++i)
    cutThenRepeated += largest.substr(refinement.Tables, refinementData + 50 - refinement.Tables);
  cutThenRepeated += eoi;
  // The whole picture, then its last scan, whole, three times more.
  String repeated = largest.substr(0, refinement.End);
  for (int i = 0; i < 3; ++i) repeated += largest.substr(refinement.Tables, refinement.End - refinement.Tables);
  repeated += eoi;
  for (const auto& [name, data] : {std::pair<const char*, const String&>{"first scan cut short, then repeated refinements",
                                                                          cutThenRepeated},
                                   {"last scan repeated", repeated}})
    ExpectEveryPathGives(name, data, "JPEG 图片数据已损坏");

  // A flat picture's AC scans hold only runs of empty blocks, good for any
  // band: its DC scan and 63 scans of one coefficient each pass over the
  // blocks 64 times, the DC refinement once more.
  const String flat = GrayJpegBytes(256, 256, true, true);
  const auto flatScans = JpegScans(flat);
  ASSERT_EQ(flatScans.size(), 6u);
  String passes64 = flat.substr(0, flatScans[0].End);
  for (int k = 1; k < 64; ++k) {
    String scan = flat.substr(flatScans[1].Tables, flatScans[1].End - flatScans[1].Tables);
    const size_t sos = flatScans[1].Sos - flatScans[1].Tables;
    scan[sos + 7] = char(k);   // Ss
    scan[sos + 8] = char(k);   // Se
    passes64 += scan;
  }
  const String passes65 = passes64 + flat.substr(flatScans[4].Tables, flatScans[4].End - flatScans[4].Tables) + eoi;
  passes64 += eoi;
  ExpectEveryPathGives("one scan per coefficient", passes64, "", 256, 256);
  ExpectEveryPathGives("one scan per coefficient and the DC's last bit", passes65, "", 256, 256);
  // Each coefficient's bits in 14 scans of a few bytes each, all bringing
  // a bit: 883 walks over the blocks, past the 128 the most finely divided
  // progression below takes. The scans are refused once they have walked
  // the blocks 128 times, on every path.
  String bitPerScan = flat.substr(0, flatScans[0].End);
  const TJpegScan& acFirst = flatScans[1];
  const TJpegScan& acLastBit = flatScans[5];
  auto scanOf = [&](const TJpegScan& from, int k, int ah, int al) {
    String scan = flat.substr(from.Tables, from.End - from.Tables);
    const size_t sos = from.Sos - from.Tables;
    scan[sos + 7] = char(k);               // Ss
    scan[sos + 8] = char(k);               // Se
    scan[sos + 9] = char(ah << 4 | al);    // Ah, Al
    return scan;
  };
  for (int k = 1; k < 64; ++k) {
    bitPerScan += scanOf(acFirst, k, 0, 13);
    for (int bit = 12; bit >= 0; --bit) bitPerScan += scanOf(acLastBit, k, bit + 1, bit);
  }
  bitPerScan += eoi;
  const int64_t walksBefore = jpegcodec::ScanRowsDecoded();
  ExpectEveryPathGives("each bit of each coefficient in a scan", bitPerScan, "JPEG 图片的扫描过多，无法读取");
  // 32 rows of blocks a walk, on the two paths that decode.
  EXPECT_LE(jpegcodec::ScanRowsDecoded() - walksBefore, 2 * 128 * 32);
  // Each coefficient first without its last bit, then that bit: 128 scans
  // of the one component, in gray and in each component of a colour one.
  for (int components : {1, 3}) {
    const auto perBit = jpegsamples::ScanPerCoefficient(components, 1);
    ASSERT_EQ(perBit.size(), size_t(2 + 126 * components));
    const std::string data = jpegsamples::Progressive(256, 192, components, false, perBit);
    ExpectEveryPathGives(components == 1 ? "each coefficient and bit in a scan" : "the same in colour",
                         String(data.begin(), data.end()), "", 256, 192);
  }
  // Cut short without repeats, the largest picture still opens.
  ExpectCutShortOpens("cut in a scan", largest.substr(0, largest.size() * 3 / 5), 8192, 8192);
  cxImageUnitShutdown();
}

namespace {
// The rows of a gray JPEG as the JPEG picture shows them (one channel of
// its bitmap).
std::vector<std::vector<uint8_t>> GrayRowsOf(const String& data) {
  TJPEGImage jpeg;
  jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  TBitmap* b = jpeg.Bitmap();
  std::vector<std::vector<uint8_t>> rows(size_t(b->Height()));
  for (Integer y = 0; y < b->Height(); ++y) {
    const auto* p = static_cast<const uint8_t*>(b->ScanLine(y));
    for (Integer x = 0; x < b->Width(); ++x) rows[size_t(y)].push_back(p[x * 3]);
  }
  return rows;
}
}  // namespace

// A photo copied only in part, or with a damaged stretch in its data,
// opens as libjpeg reads it: what came before the damage is decoded as in
// the whole picture, and what is missing is filled as libjpeg fills it
// (gray where a single-scan picture lacks its blocks, the earlier scans'
// coarser picture where a progressive one lacks the last bits).
TEST(PngImage, JpegCutShortOrDamagedOpensWithWhatIsThere) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const size_t n = 256;
  const String baseline = GrayJpegBytes(int(n), int(n), false), progressive = GrayJpegBytes(int(n), int(n), true);
  const auto whole = GrayRowsOf(baseline), wholeProgressive = GrayRowsOf(progressive);
  const std::vector<std::vector<uint8_t>> gray(n, std::vector<uint8_t>(n, 0x80));
  // Half of the single scan's data; a place there not just after an 0xFF.
  const size_t data = ScanDataAt(baseline, MarkerAt(baseline, 0xDA));
  size_t middle = data + (baseline.size() - 2 - data) / 2;
  while (uint8_t(baseline[middle - 1]) == 0xFF) ++middle;
  const auto last = JpegScans(progressive).back();   // AC 1-63, bit 0
  const size_t lastData = ScanDataAt(progressive, last.Sos);

  const struct {
    const char* Name;
    String Data;
    bool EndsEarly;
    const std::vector<std::vector<uint8_t>>&Whole, &Rest;
    int Tolerance;
  } cases[] = {
      {"single scan cut short", baseline.substr(0, middle), true, whole, gray, 0},
      {"single scan broken by a stray marker", baseline.substr(0, middle) + "\xFF\xD3" + baseline.substr(middle),
       false, whole, gray, 0},
      {"progressive cut in its last scan", progressive.substr(0, lastData + (last.End - lastData) / 2), true,
       wholeProgressive, wholeProgressive, 4},
  };
  for (const auto& c : cases) {
    if (c.EndsEarly)
      ExpectCutShortOpens(c.Name, c.Data, Integer(n), Integer(n));
    else
      ExpectEveryPathGives(c.Name, c.Data, "", Integer(n), Integer(n));
    const auto rows = GrayRowsOf(c.Data);
    ASSERT_EQ(rows.size(), n) << c.Name;
    // The first row that differs from the whole picture: the data ends in
    // its middle.
    size_t cut = 0;
    while (cut < n && rows[cut] == c.Whole[cut]) ++cut;
    EXPECT_GE(cut, n / 4) << c.Name;
    EXPECT_LT(cut, n * 3 / 4) << c.Name;
    // Below the row of blocks where the data ends, what libjpeg fills in.
    int worst = 0;
    for (size_t y = (cut / 8 + 1) * 8; y < n; ++y)
      for (size_t x = 0; x < n; ++x) worst = std::max(worst, std::abs(int(rows[y][x]) - int(c.Rest[y][x])));
    EXPECT_LE(worst, c.Tolerance) << c.Name;
  }
  cxImageUnitShutdown();
}

namespace {
// What doing something takes at most in resident memory, in KB.
template <class F>
double PeakKb(F&& work) {
  ResetPeakMemory();
  const double before = StatusKb("VmRSS");
  work();
  return StatusKb("VmHWM") - before;
}

void ReadThroughGdiPlus(const String& data) {
  TMemoryStream ms;
  ms.WriteBuffer(data.data(), LongInt(data.size()));
  ms.SetPosition(0);
  TdxPNGImage image;
  image.LoadFromStream(&ms);
}

void ReadAsJpegPicture(const String& data) {
  TJPEGImage jpeg;
  jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  jpeg.DIBNeeded();
}
}  // namespace

// Data far too short for the picture its header claims, or a scan of
// nothing but restart markers, opens as the picture it claims with what is
// missing filled, and takes no more memory than the whole picture would:
// the picture's size, bounded before anything is decoded, bounds it.
TEST(PngImage, JpegDataShortOfItsPictureTakesNoMoreThanTheWholeOne) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String tiny = PatternJpegBytes(16, 16, false);
  const String small = GrayJpegBytes(512, 512, false);
  const size_t sos = MarkerAt(small, 0xDA);
  // Restart after every block, and no block: restart markers in turn.
  String restarts = small.substr(0, sos) + "\xFF\xDD" + Be16s(4) + Be16s(1) +
                    small.substr(sos, ScanDataAt(small, sos) - sos);
  for (int i = 0; i < 5000; ++i) restarts += String{'\xFF', char(0xD0 + i % 8)};
  restarts += "\xFF\xD9";
  ExpectEveryPathGives("largest size in a few bytes", WithSize(tiny, 8192, 8192), "", 8192, 8192);
  ExpectEveryPathGives("restart markers only", restarts, "", 512, 512);

  // The largest progressive picture handed to GDI+, whole, and with its
  // end marker a little into its first scan: the cut one takes no more on
  // either path.
  const String whole = GrayJpegBytes(8192, 8192, true);
  const String cut = whole.substr(0, ScanDataAt(whole, MarkerAt(whole, 0xDA)) + 100) + "\xFF\xD9";
  const double wholeAsJpeg = PeakKb([&] { ReadAsJpegPicture(whole); });
  const double cutAsJpeg = PeakKb([&] { ReadAsJpegPicture(cut); });
  const double wholeThroughGdiPlus = PeakKb([&] { ReadThroughGdiPlus(whole); });
  const double cutThroughGdiPlus = PeakKb([&] { ReadThroughGdiPlus(cut); });
  EXPECT_LE(cutAsJpeg, wholeAsJpeg + 16 * 1024);
  EXPECT_LE(cutThroughGdiPlus, wholeThroughGdiPlus + 16 * 1024);

  // The largest picture the JPEG class takes (2^28 pixels, 768 MB decoded)
  // in a few bytes opens and takes what the whole picture takes: its rows
  // and its bitmap. A header beyond it is refused before anything is decoded;
  // GDI+ is handed neither.
  const String largest = WithSize(tiny, 16384, 16384), beyond = WithSize(tiny, 65500, 65500);
  const double largestKb = PeakKb([&] { ReadAsJpegPicture(largest); });
  EXPECT_LE(largestKb, 2 * 768 * 1024 + 64 * 1024);
  const double beyondKb = PeakKb([&] {
    try {
      ReadAsJpegPicture(beyond);
      ADD_FAILURE() << "decoded";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), "JPEG 图片太大，无法读取");
    }
  });
  EXPECT_LT(beyondKb, 64 * 1024);
  for (const String* data : {&largest, &beyond}) EXPECT_THROW(ReadThroughGdiPlus(*data), EInvalidGraphic);
  cxImageUnitShutdown();
}


// A colour picture of 190 scans (its DC, then each AC coefficient of each
// component in a scan of its own), as a photo editor writes one of a flat
// picture, whose first scan is cut short: its 189 AC scans, each a few runs
// of empty blocks, walked the whole picture each, though the data reached
// only its first rows (a file of 15 KB kept the JPEG picture and the check
// in front of GDI+ busy for seconds). Each scan now walks the rows whose DC
// the data brought: the JPEG picture opens as the data has it, and GDI+,
// whose decoder would walk them all, is not handed the damaged data. The
// whole picture still opens on every path, walking every row of every scan.
TEST(PngImage, JpegScansWalkOnlyTheRowsTheirDataReaches) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const auto perCoefficient = jpegsamples::ScanPerCoefficient(3, 0);
  ASSERT_EQ(perCoefficient.size(), 190u);
  const std::string made = jpegsamples::Progressive(2048, 2048, 3, true, perCoefficient);
  const String whole(made.begin(), made.end());
  const auto scans = JpegScans(whole);
  ASSERT_EQ(scans.size(), 190u);
  const size_t dcData = ScanDataAt(whole, scans[0].Sos);
  const String cut = whole.substr(0, dcData + 100) + whole.substr(scans[0].End);
  ExpectEveryPathGives("190 scans", whole, "", 2048, 2048);
  // 128 rows of blocks (16 pixels each) in each scan, on each of the two
  // paths.
  int64_t before = jpegcodec::ScanRowsDecoded();
  ReadAsJpegPicture(whole);
  EXPECT_EQ(jpegcodec::ScanRowsDecoded() - before, 190 * 128);
  before = jpegcodec::ScanRowsDecoded();
  TJPEGImage jpeg;
  jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  EXPECT_NO_THROW(jpeg.DIBNeeded());
  EXPECT_EQ(jpeg.Width(), 2048);
  EXPECT_EQ(jpeg.Height(), 2048);
  try {
    CheckJPEGData(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    ADD_FAILURE() << "the check let it through";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG 图片数据已损坏");
  }
  EXPECT_LE(jpegcodec::ScanRowsDecoded() - before, 2 * 190 * 2);
  EXPECT_THROW(ReadThroughGdiPlus(cut), EInvalidGraphic);
  cxImageUnitShutdown();
}

// A picture whose first scan ends early and whose later scans were passed
// over where its data did not reach holds a few rows of data in a large
// frame (a 15 KB file of 8192 x 8192). The check in front of GDI+ refuses
// it once its scans are read, making no row; the JPEG picture makes and
// keeps the rows the data reached and a few more, and draws the last of
// them over the rest of the frame, whose rows no data reached and which
// all come out alike: each path decoded and converted every row of the
// frame before, and then filled a bitmap of its size with them (seconds in
// the product window and in a report). What arrived is shown as in the
// whole picture; the whole bitmap is made only when it is asked for.
TEST(PngImage, JpegWhoseScansWerePassedOverMakesOnlyTheRowsItsDataReached) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const auto perCoefficient = jpegsamples::ScanPerCoefficient(3, 0);
  auto cutInItsFirstScan = [](const String& Whole, size_t Keep) {
    const auto scans = JpegScans(Whole);
    const size_t data = ScanDataAt(Whole, scans[0].Sos);
    return Whole.substr(0, data + std::min(Keep, (scans[0].End - data) / 2)) + Whole.substr(scans[0].End);
  };
  {
    const std::string made = jpegsamples::Progressive(4096, 4096, 3, true, perCoefficient);
    const String large = cutInItsFirstScan(String(made.begin(), made.end()), 100);
    ASSERT_LT(large.size(), size_t(20) << 10);
    int64_t rows = jpegcodec::OutputRowsMade();
    try {
      CheckJPEGData(reinterpret_cast<const uint8_t*>(large.data()), large.size());
      ADD_FAILURE() << "the check let it through";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), "JPEG 图片数据已损坏");
    }
    EXPECT_EQ(jpegcodec::OutputRowsMade() - rows, 0);
    rows = jpegcodec::OutputRowsMade();
    // Decoded and drawn, as the product window and a report show it, it
    // takes a few megabytes: the frame's rows and bitmap took 96.
    TJPEGImage jpeg;
    TBitmap shown(400, 400, pf24bit);
    const double kb = PeakKb([&] {
      jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(large.data()), large.size());
      ASSERT_NO_THROW(jpeg.DIBNeeded());
      shown.Canvas()->StretchDraw(TRect(0, 0, 400, 400), &jpeg);
    });
    EXPECT_LT(kb, 16 * 1024);
    EXPECT_EQ(jpeg.Width(), 4096);
    EXPECT_EQ(jpeg.Height(), 4096);
    EXPECT_LE(jpegcodec::OutputRowsMade() - rows, 256);
  }
  // A picture of changing colours cut in the middle of its first scan: its
  // upper rows as in the whole picture, its lower rows all alike.
  const std::string made = jpegsamples::Progressive(256, 256, 3, false, perCoefficient);
  const String whole(made.begin(), made.end());
  const String cut = cutInItsFirstScan(whole, whole.size());
  auto rowsOf = [](const String& Data) {
    TJPEGImage jpeg;
    jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    TBitmap* b = jpeg.Bitmap();
    std::vector<std::vector<uint8_t>> rows;
    for (Integer y = 0; y < b->Height(); ++y) {
      const auto* p = static_cast<const uint8_t*>(b->ScanLine(y));
      rows.emplace_back(p, p + b->Width() * 3);
    }
    return rows;
  };
  const auto wholeRows = rowsOf(whole), cutRows = rowsOf(cut);
  ASSERT_EQ(cutRows.size(), 256u);
  for (size_t y = 0; y < 256 / 4; ++y) EXPECT_EQ(cutRows[y], wholeRows[y]) << "row " << y;
  for (size_t y = 256 * 3 / 4; y < 256; ++y) EXPECT_EQ(cutRows[y], cutRows.back()) << "row " << y;
  EXPECT_NE(cutRows.front(), cutRows.back());
  // Drawn at its size, and twice as high, the picture is its whole bitmap.
  for (Integer scale : {1, 2}) {
    TJPEGImage jpeg;
    jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    TBitmap drawn(256, 256 * scale, pf24bit);
    drawn.Canvas()->StretchDraw(TRect(0, 0, 256, 256 * scale), &jpeg);
    for (Integer y = 0; y < 256 * scale; ++y) {
      const auto* p = static_cast<const uint8_t*>(drawn.ScanLine(y));
      ASSERT_EQ(std::vector<uint8_t>(p, p + 256 * 3), cutRows[size_t(y / scale)]) << "row " << y << " of " << scale;
    }
  }
  cxImageUnitShutdown();
}

// JPEG pictures of a kind the program's decoder does not read, 12-bit
// samples and lossless coding, are legal pictures: every path says what is
// not supported, not that the data is damaged.
TEST(PngImage, JpegOfAKindNotReadSaysSo) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  const String baseline = GrayJpegBytes(64, 48, false);
  const size_t sof = MarkerAt(baseline, 0xC0);
  String twelveBits = baseline, lossless = baseline;
  twelveBits[sof + 1] = '\xC1';   // extended sequential
  twelveBits[sof + 4] = 12;       // sample precision
  lossless[sof + 1] = '\xC3';
  ExpectEveryPathGives("12-bit", twelveBits, "不支持 12 位精度的 JPEG 图片");
  ExpectEveryPathGives("lossless", lossless, "不支持无损压缩的 JPEG 图片");
  TJPEGImage jpeg;
  EXPECT_THROW(jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(lossless.data()), lossless.size()), EJPEGUnsupported);
  cxImageUnitShutdown();
}

// Pictures of printing inks, CMYK and YCCK with Adobe's marker as photo
// editors write them, open through the program's own decoder (a product's
// photo, a report picture) as they do through GDI+, in the colours GDI+
// shows.
TEST(PngImage, JpegOfPrintingInksOpensOnEveryPath) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  // Inks as stored: inverted, 255 is no ink. White, cyan, black, orange.
  const uint8_t quarters[4][4] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 0}, {255, 128, 0, 255}};
  for (bool ycck : {false, true}) {
    const char* what = ycck ? "YCCK" : "CMYK";
    const std::string made = jpegsamples::Inks(64, 64, quarters, ycck);
    const String data(made.begin(), made.end());
    ExpectEveryPathGives(what, data, "", 64, 64);
    TJPEGImage jpeg;
    jpeg.LoadFromData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    TBitmap* ours = jpeg.Bitmap();
    TdxPNGImage image;
    TMemoryStream ms;
    ms.WriteBuffer(data.data(), LongInt(data.size()));
    ms.SetPosition(0);
    image.LoadFromStream(&ms);
    // GDI+ keeps it in screen colours without alpha, as an RGB JPEG: with
    // alpha the whole picture was blended again at every paint (a fifth of
    // a second for a tall one).
    EXPECT_EQ(GdiPixelFormat(image), dxgp::PixelFormat24bppRGB) << what;
    std::unique_ptr<TBitmap> theirs(image.GetAsBitmap());
    for (const auto& [x, y] : {std::pair<int, int>{16, 16}, {48, 16}, {16, 48}, {48, 48}}) {
      const auto* mine = static_cast<const uint8_t*>(ours->ScanLine(y)) + x * 3;
      const uint32_t gdi = PixelOf(theirs.get(), x, y);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(int(mine[c]), int(gdi >> (8 * c) & 0xFF), 6) << what << " at " << x << "," << y << " channel " << c;
    }
  }
  cxImageUnitShutdown();
}

// A caller that bounds its memory (a report script's run) opens a scope
// around what may decode pictures: GDI+ pictures ask it for what decoding
// takes, read from the header, before GDI+ sees the data. A PNG of 8000 x
// 8000 in 250 KB and a JPEG declaring 8192 x 8192 in a few hundred bytes,
// each within the pixel limit, are refused with the scope's message under
// a bound of 64 MB, and the process grows by little; a picture of about
// half the bound loads under the same scope.
TEST(PngImage, PicturesAskTheCallersBoundBeforeGdiPlusDecodesThem) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  constexpr int64_t kBound = int64_t(64) << 20;
  auto read = [](const String& data) {
    auto image = std::make_unique<TdxPNGImage>();
    TMemoryStream ms;
    ms.WriteBuffer(data.data(), LongInt(data.size()));
    ms.SetPosition(0);
    image->LoadFromStream(&ms);
    return image;
  };
  TGraphicMemoryScope scope([](int64_t bytes) {
    if (bytes > kBound) throw EInvalidGraphic("refused " + std::to_string(bytes >> 20) + " MB");
  });
  const struct {
    const char* Name;
    String Data;
  } hostile[] = {
      {"png", ZeroPng(8000, 8000, 6, 4)},
      {"jpeg", WithSize(PatternJpegBytes(16, 16, false), 8192, 8192)},
  };
  for (const auto& c : hostile) {
    ASSERT_LT(c.Data.size(), size_t(300) << 10) << c.Name;
    const double kb = PeakKb([&] {
      try {
        read(c.Data);
        ADD_FAILURE() << c.Name << " was decoded";
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message().rfind("refused ", 0), 0u) << c.Name << ": " << e.Message();
      }
    });
    EXPECT_LT(kb, 32 * 1024) << c.Name;
  }
  EXPECT_TRUE(scope.Refusal().rfind("refused ", 0) == 0) << scope.Refusal();
  const auto sound = read(ZeroPng(2048, 2048, 6, 4));   // 32 MB asked
  EXPECT_EQ(sound->Width(), 2048);
  EXPECT_EQ(sound->Height(), 2048);
  cxImageUnitShutdown();
}

TEST(PngImage, SourceRectangleAndSamePicture) {
  struct Case {
    TRect Dest, Source, Expected;
  } cases[] = {
      {TRect(0, 0, 20, 20), TRect(0, 0, 10, 10), TRect(0, 0, 9, 9)},
      {TRect(0, 0, 5, 5), TRect(0, 0, 10, 10), TRect(0, 0, 10, 10)},
      {TRect(0, 0, 20, 5), TRect(0, 0, 10, 10), TRect(0, 0, 9, 10)},
      {TRect(0, 0, 20, 20), TRect(0, 0, 1, 1), TRect(0, 0, 1, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(TdxPNGImage::AdjustedSourceRect(c.Dest, c.Source), c.Expected);

  ASSERT_TRUE(IsGdiPlusAvailable());
  TdxPNGImage a, b, e1, e2;
  EXPECT_TRUE(e1.IsSamePicture(&e2));
  auto bits = AlphaBitmap(6, 6);
  a.Assign(bits.get());
  b.Assign(bits.get());
  EXPECT_TRUE(a.IsSamePicture(&b));
  static_cast<uint32_t*>(bits->ScanLine(5))[5] = 0xFF123456u;
  b.Assign(bits.get());
  EXPECT_FALSE(a.IsSamePicture(&b));
  EXPECT_FALSE(a.IsSamePicture(&e1));
}

// ---------------------------------------------------------------------------
// Picture values

TEST(ImageValue, LoadsByClassOrRegistryAndSkipsTheGraphicHeader) {
  cxImageUnitStartup();
  String png = PngBytes(10, 5);
  String jpeg = JpegBytes(16, 8);
  String header(8, '\0');
  uint16_t one = 1, type = 0x0100;
  uint32_t size = uint32_t(png.size());
  std::memcpy(&header[0], &one, 2);
  std::memcpy(&header[2], &type, 2);
  std::memcpy(&header[4], &size, 4);
  struct Case {
    const char* Name;
    Variant Value;
    TClass Class;
    TClass Expected;
    Integer Width;
  } cases[] = {
      {"png by registry", Variant(png), nullptr, TdxPNGImage::StaticClass(), 10},
      {"jpeg by registry", Variant(jpeg), nullptr, TJPEGImage::StaticClass(), 16},
      {"jpeg by class", Variant(jpeg), TJPEGImage::StaticClass(), TJPEGImage::StaticClass(), 16},
      {"png behind the header", Variant(header + png), TdxPNGImage::StaticClass(), TdxPNGImage::StaticClass(), 10},
      {"six bytes", Variant(String("abcdef")), nullptr, nullptr, 0},
      {"not a picture", Variant(String("not a picture at all")), TBitmap::StaticClass(), nullptr, 0},
      {"jpeg read as bitmap", Variant(jpeg), TBitmap::StaticClass(), nullptr, 0},
      {"a number", Variant(12), nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    TPicture pic;
    TBitmap seed(3, 3);
    pic.SetGraphic(&seed);
    cxLoadPicture(&pic, c.Class, c.Value);
    if (!c.Expected) {
      EXPECT_TRUE(!pic.Graphic() || pic.Graphic()->Empty()) << c.Name;
      EXPECT_EQ(cxSavePicture(&pic), "") << c.Name;
      continue;
    }
    ASSERT_NE(pic.Graphic(), nullptr) << c.Name;
    EXPECT_EQ(pic.Graphic()->ClassType(), c.Expected) << c.Name;
    EXPECT_EQ(pic.Width(), c.Width) << c.Name;
  }
}

// A program that has read PNG pictures through GDI+ ends cleanly: the
// picture unit's and the binding's shut-down steps never run on registries
// that the ending process has already destroyed ("double free" at exit).
// The first test is what the process does; the second runs it and reads
// what the process printed while it ended.
TEST(ImageValue, ReadsPngPicturesThenTheProcessEnds) {
  if (!IsChildTestRun()) GTEST_SKIP() << "run by ImageValue.AProgramThatReadPngPicturesEndsCleanly";
  cxImageUnitStartup();
  const String png = PngBytes(10, 5);
  TPicture byValue;
  cxLoadPicture(&byValue, nullptr, Variant(png));
  ASSERT_NE(byValue.Graphic(), nullptr);
  EXPECT_EQ(byValue.Graphic()->ClassType(), TdxPNGImage::StaticClass());
  const String file = String(TOVANI_TEST_BINARY_DIR) + "/exit-check.png";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  TPicture byFile;
  byFile.LoadFromFile("Z:" + file);
  EXPECT_EQ(byFile.Width(), 10);
  std::remove(file.c_str());
  // A step that would show a shut-down run while the process ends.
  GetUnitsLoader()->AddUnit(nullptr, [] { std::printf("a GDI+ shut-down step ran at exit\n"); });
}

TEST(ImageValue, AProgramThatReadPngPicturesEndsCleanly) {
  TChildTestRun run = RunTestInChildProcess("ImageValue.ReadsPngPicturesThenTheProcessEnds");
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(run.Finished) << run.Output;
  EXPECT_NE(run.Output.find("[  PASSED  ] 1 test."), std::string::npos) << run.Output;
  EXPECT_EQ(run.AfterSummary(), "") << run.Output;
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
}

TEST(ImageValue, ProportionalFitAndGraphicClassNames) {
  struct Case {
    TRect Client;
    Integer W, H;
    TRect Expected;
  } cases[] = {
      {TRect(0, 0, 40, 40), 100, 50, TRect(0, 0, 40, 20)},
      {TRect(0, 0, 40, 40), 50, 100, TRect(0, 0, 20, 40)},
      {TRect(5, 5, 45, 25), 10, 10, TRect(5, 5, 25, 25)},   // small pictures grow
      {TRect(0, 0, 0, 10), 10, 10, TRect(0, 0, 0, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(cxGetProportionalRect(c.Client, c.W, c.H), c.Expected);

  TcxImageProperties p;
  EXPECT_EQ(p.GraphicClass(), TBitmap::StaticClass());
  EXPECT_FALSE(p.IsGraphicClassNameStored());
  p.SetGraphicClassName("tjpegimage");
  EXPECT_EQ(p.GraphicClass(), TJPEGImage::StaticClass());
  p.SetGraphicClassName("TNoSuchGraphic");
  EXPECT_EQ(p.GraphicClass(), TJPEGImage::StaticClass());
  p.SetGraphicClassName("");
  EXPECT_EQ(p.GraphicClass(), nullptr);
  EXPECT_EQ(p.GetGraphicClass(nullptr, -1, true), TBitmap::StaticClass());
  EXPECT_EQ(p.GetGraphicClass(nullptr, -1, false), nullptr);
  EXPECT_EQ(p.GetDisplayText(Null()), "");
}

// ---------------------------------------------------------------------------
// The editor

namespace {
struct ImageFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  TcxImage* E = nullptr;
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(60, 60, 320, 240);
    E = new TcxImage(Form.get());
    E->SetBounds(10, 10, 140, 100);
    E->SetParent(Form.get());
    Form->Show();
    PumpMessages(1);
  }
  void TearDown() override { Form.reset(); }
  // A blue 300 x 200 picture with a yellow first column of 8 pixels, larger
  // than the editor, drawn from its top-left corner.
  void ShowLargePicture() {
    TBitmap b(300, 200, pf24bit);
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(TRect(0, 0, 300, 200));
    b.Canvas()->Brush()->SetColor(clYellow);
    b.Canvas()->FillRect(TRect(0, 0, 8, 200));
    E->Properties()->SetCenter(false);
    E->Properties()->SetShowFocusRect(false);
    E->Picture()->SetGraphic(&b);
    PumpMessages(1);
  }
};
}  // namespace

TEST_F(ImageFixture, JpegAndPngFromASqliteBlobSaveBackByteIdentical) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-cxeditors-tests";
  ::mkdir(dir.c_str(), 0755);
  std::string path = dir + "/pictures.mdb";
  std::remove(path.c_str());
  String pictures[2] = {JpegBytes(48, 32), PngBytes(40, 30)};
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE Pictures (PP_ID INTEGER PRIMARY KEY, PP_Picture BLOB, PP_Copy BLOB)", nullptr,
                 nullptr, nullptr);
    for (int i = 0; i < 2; ++i) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO Pictures (PP_ID, PP_Picture) VALUES (?, ?)", -1, &st, nullptr);
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_blob(st, 2, pictures[i].data(), int(pictures[i].size()), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  }
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  conn.Open();
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL()->SetText("select * from Pictures order by PP_ID");
  q.Open();
  E->Properties()->SetGraphicClass(nullptr);   // the data tells the format
  const TClass classes[2] = {TJPEGImage::StaticClass(), TdxPNGImage::StaticClass()};
  const char* names[2] = {"cxImage_jpeg_from_blob", "cxImage_png_from_blob"};
  for (int i = 0; i < 2; ++i) {
    E->SetEditValue(q.FieldByName("PP_Picture")->AsVariant());
    PumpMessages(1);
    ASSERT_NE(E->Picture()->Graphic(), nullptr);
    EXPECT_EQ(E->Picture()->Graphic()->ClassType(), classes[i]);
    EXPECT_FALSE(E->Modified());
    WriteWindowPng(E, names[i]);
    Variant v;
    E->GetEditValue(v);
    EXPECT_EQ(v.AsString(), pictures[i]);
    q.Edit();
    q.FieldByName("PP_Copy")->SetAsVariant(v);
    q.Post();
    q.Next();
  }
  q.Close();
  conn.Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT PP_Picture, PP_Copy FROM Pictures ORDER BY PP_ID", -1, &st, nullptr);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    String a(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
    String b(static_cast<const char*>(sqlite3_column_blob(st, 1)), size_t(sqlite3_column_bytes(st, 1)));
    EXPECT_EQ(a, b);
    ++rows;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows, 2);
  std::remove(path.c_str());
}

TEST_F(ImageFixture, PaintsCentredStretchedAndTheCaption) {
  TBitmap b(100, 50, pf24bit);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(TRect(0, 0, 100, 50));
  E->Properties()->SetShowFocusRect(false);
  E->Properties()->SetStretch(true);
  E->Style()->SetColor(clWhite);
  E->SetBounds(10, 10, 44, 44);   // 40 x 40 inside the 3D border
  E->Picture()->SetGraphic(&b);
  PumpMessages(2);
  TRect c = E->GetViewInfo()->ClientRect;
  ASSERT_EQ(c.Width(), 40);
  auto* vi = static_cast<TcxImageViewInfo*>(E->GetViewInfo());
  EXPECT_EQ(vi->PictureRect(c), TRect(c.Left, c.Top + 10, c.Left + 40, c.Top + 30));
  EXPECT_EQ(ColorToRGB(TColor(ClientPixel(E, c.Left + 20, c.Top + 20))), ColorToRGB(clRed));
  EXPECT_EQ(ColorToRGB(TColor(ClientPixel(E, c.Left + 20, c.Top + 3))), ColorToRGB(clWhite));
  WriteWindowPng(E, "cxImage_stretched_centred");
  // Without a picture the caption shows.
  E->Properties()->SetCaption("无图片");
  E->Picture()->Assign(nullptr);
  E->SetBounds(10, 10, 140, 100);
  PumpMessages(2);
  EXPECT_TRUE(E->EditValue().IsNull());
  WriteWindowPng(E, "cxImage_caption");
}

TEST_F(ImageFixture, ClipboardKeysAndMenuStates) {
  TBitmap b(30, 20, pf24bit);
  b.Canvas()->Brush()->SetColor(clGreen);
  b.Canvas()->FillRect(TRect(0, 0, 30, 20));
  E->Picture()->SetGraphic(&b);
  bool changed = false;
  E->Properties()->OnChange = [&](TObject*) { changed = true; };
  Word key = VK_INSERT;
  E->DoKeyDown(key, TShiftState{ssCtrl});      // copy
  ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  key = VK_DELETE;
  E->DoKeyDown(key, TShiftState{ssShift});     // cut
  EXPECT_TRUE(E->EditValue().IsNull());
  EXPECT_TRUE(changed);
  EXPECT_TRUE(E->EditModified());
  char32_t ch = 22;                            // Ctrl+V
  E->DoKeyPress(ch);
  ASSERT_NE(E->Picture()->Graphic(), nullptr);
  EXPECT_EQ(E->Picture()->Width(), 30);
  EXPECT_EQ(E->Picture()->Bitmap()->Canvas()->Pixels(5, 5), clGreen);
  EXPECT_FALSE(E->EditValue().IsNull());
  // An editor that keeps JPEG pictures makes one of the pasted bitmap.
  E->Properties()->SetGraphicClass(TJPEGImage::StaticClass());
  E->DoKeyPress(ch);
  ASSERT_NE(dynamic_cast<TJPEGImage*>(E->Picture()->Graphic()), nullptr);
  EXPECT_EQ(E->Picture()->Width(), 30);
  EXPECT_EQ(E->Picture()->Height(), 20);

  struct Case {
    TClass Class;
    bool Cut, Copy, Paste;
  } cases[] = {
      {TBitmap::StaticClass(), true, true, true},
      {TIcon::StaticClass(), false, false, false},
  };
  for (const Case& c : cases) {
    E->Properties()->SetGraphicClass(c.Class);
    TMenuItem* items = E->PrepareContextMenu()->Items();
    ASSERT_EQ(items->Count(), 9);
    EXPECT_EQ(items->Items(0)->Enabled(), c.Cut);
    EXPECT_EQ(items->Items(1)->Enabled(), c.Copy);
    EXPECT_EQ(items->Items(2)->Enabled(), c.Paste);
    EXPECT_EQ(items->Items(6)->Caption(), "Save &As...");
    EXPECT_FALSE(items->Items(8)->Visible());   // no custom item by default
  }
  E->Properties()->SetReadOnly(true);
  TMenuItem* items = E->PrepareContextMenu()->Items();
  EXPECT_FALSE(items->Items(3)->Enabled());   // Delete
  EXPECT_FALSE(items->Items(5)->Enabled());   // Load...
  EXPECT_TRUE(items->Items(6)->Enabled());    // Save As...
}

TEST_F(ImageFixture, ALargePictureScrollsInEightPixelSteps) {
  ShowLargePicture();
  TRect c = E->GetViewInfo()->ClientRect;
  EXPECT_TRUE(E->HScrollBarVisible());
  EXPECT_TRUE(E->VScrollBarVisible());
  Integer pos = 0;
  E->ScrollPicture(sbHorizontal, scLineDown, pos);
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(E->TopLeft().X, 8);
  pos = 100000;
  E->ScrollPicture(sbVertical, scPosition, pos);
  EXPECT_EQ(pos, 200 - c.Height());   // limited to what is left below the page
  PumpMessages(2);
  // The yellow first column has scrolled out of view.
  EXPECT_EQ(ClientPixel(E, c.Left + 2, c.Top + 10), ColorToRGB(clBlue));
  WriteWindowPng(E, "cxImage_scrolled");
  E->ScrollPicture(sbHorizontal, scLineUp, pos);
  EXPECT_EQ(pos, 0);
}

// A picture with transparency (GDI+'s) is composed on the background
// before it is shown: shown at its size, only the part the editor shows.
// A bitmap of the whole picture (16 MB for 256 x 16000) was filled and
// drawn at every paint. Scrolled, the part shown follows.
TEST_F(ImageFixture, ATransparentPictureLargerThanItsEditorIsComposedAsFarAsShown) {
  ASSERT_TRUE(IsGdiPlusAvailable());
  cxImageUnitStartup();
  {
    TBitmap b(256, 16000, pf24bit);
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(TRect(0, 0, 256, 16000));
    b.Canvas()->Brush()->SetColor(clYellow);
    b.Canvas()->FillRect(TRect(0, 0, 8, 16000));
    TdxPNGImage png;
    png.SetBitmap(&b);
    E->Properties()->SetCenter(false);
    E->Properties()->SetShowFocusRect(false);
    E->Picture()->SetGraphic(&png);
  }
  PumpMessages(1);
  const TRect c = E->GetViewInfo()->ClientRect;
  const double kb = PeakKb([&] {
    E->Repaint();
    PumpMessages(1);
  });
  EXPECT_LT(kb, 8 * 1024);
  EXPECT_EQ(ClientPixel(E, c.Left + 2, c.Top + 10), ColorToRGB(clYellow));
  EXPECT_EQ(ClientPixel(E, c.Left + 20, c.Top + 10), ColorToRGB(clBlue));
  Integer pos = 0;
  E->ScrollPicture(sbHorizontal, scLineDown, pos);
  pos = 8000;
  E->ScrollPicture(sbVertical, scPosition, pos);
  PumpMessages(2);
  EXPECT_EQ(ClientPixel(E, c.Left + 2, c.Top + 10), ColorToRGB(clBlue));
  E->Picture()->Assign(nullptr);
  cxImageUnitShutdown();
}

// Scrolled away from its corner, a picture that comes to fit its editor is
// drawn from the corner again, and a grown page keeps the offset within the
// picture.
TEST_F(ImageFixture, ScrollOffsetFollowsTheShownBars) {
  ShowLargePicture();
  Integer pos = 100000;
  E->ScrollPicture(sbHorizontal, scPosition, pos);
  EXPECT_EQ(pos, 300 - E->GetViewInfo()->ClientRect.Width());
  E->SetBounds(10, 10, 240, 100);             // a wider page: the offset shrinks with it
  PumpMessages(1);
  ASSERT_TRUE(E->HScrollBarVisible());
  EXPECT_EQ(E->TopLeft().X, 300 - E->GetViewInfo()->ClientRect.Width());
  E->SetBounds(10, 10, 310, 215);             // the whole picture fits
  PumpMessages(2);
  EXPECT_FALSE(E->HScrollBarVisible());
  EXPECT_EQ(E->TopLeft(), TPoint(0, 0));
  TRect c = E->GetViewInfo()->ClientRect;
  EXPECT_EQ(ClientPixel(E, c.Left + 2, c.Top + 10), ColorToRGB(clYellow));
}

namespace {
void CALLBACK CloseMenuSoon(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  EndMenu();
}
}  // namespace

TEST_F(ImageFixture, KeyboardContextMenuOpensAtTenTenOfTheClientArea) {
  TPopupMenu* menu = E->PrepareContextMenu();
  TPoint at(-1, -1);
  menu->OnPopup = [&](TObject*) {
    at = menu->PopupPoint();
    SetTimer(nullptr, 0, 20, CloseMenuSoon);
  };
  SendMessageW(E->Handle(), WM_CONTEXTMENU, WPARAM(E->Handle()), LPARAM(-1));
  EXPECT_EQ(at, E->ClientToScreen(TPoint(10, 10)));
  // With a popup menu of its own the editor leaves the menu to the platform.
  TPopupMenu own(Form.get());
  E->AssignPopupMenu(&own);
  at = TPoint(-1, -1);
  bool ownShown = false;
  own.OnPopup = [&](TObject*) {
    ownShown = true;
    SetTimer(nullptr, 0, 20, CloseMenuSoon);
  };
  SendMessageW(E->Handle(), WM_CONTEXTMENU, WPARAM(E->Handle()), LPARAM(-1));
  EXPECT_TRUE(ownShown);
  EXPECT_EQ(at, TPoint(-1, -1));
  E->AssignPopupMenu(nullptr);
}

TEST(ImageProperties, SettingsAndMenuLayoutStreamWithARepositoryItem) {
  TcxEditRepositoryImageItem a;
  a.SetName("Photo");
  TcxImageProperties* p = a.Properties();
  p->SetStretch(true);
  p->SetCaption("无图片");
  p->SetGraphicClassName("");
  p->PopupMenuLayout()->SetMenuItems(TcxPopupMenuItems{pmiCopy, pmiCustom});
  p->PopupMenuLayout()->SetCustomMenuItemCaption("扫描...");
  String text = ComponentToText(&a);
  EXPECT_NE(text.find("IsGraphicClassNameEmpty = True"), String::npos) << text;
  TcxEditRepositoryImageItem b;
  ReadComponentFromText(text, &b);
  TcxImageProperties* q = b.Properties();
  EXPECT_TRUE(q->Stretch());
  EXPECT_EQ(q->Caption(), "无图片");
  EXPECT_EQ(q->GraphicClass(), nullptr);
  EXPECT_EQ(q->PopupMenuLayout()->MenuItems(), (TcxPopupMenuItems{pmiCopy, pmiCustom}));
  EXPECT_EQ(q->PopupMenuLayout()->CustomMenuItemCaption(), "扫描...");
  // Defaults are not written.
  String plain = ComponentToText(std::make_unique<TcxEditRepositoryImageItem>().get());
  EXPECT_EQ(plain.find("MenuItems"), String::npos) << plain;
}

namespace {
// Answers the picture dialog once it shows: notes whether the editor counts
// as focused meanwhile, then opens the given file or cancels. Any further
// dialog (a message about the file) is cancelled, so that nothing waits.
struct TDialogAnswer {
  TcxCustomImage* Editor = nullptr;
  std::u16string FileName;   // empty: cancel
  HWND Answered = nullptr;
  bool FocusedMeanwhile = false;
};
TDialogAnswer GAnswer;

BOOL CALLBACK FindDialog(HWND AWnd, LPARAM AResult) {
  WCHAR cls[16] = {};
  GetClassNameW(AWnd, cls, 16);
  if (IsWindowVisible(AWnd) && lstrcmpW(cls, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(AResult) = AWnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog) return;
  if (GAnswer.Answered || GAnswer.FileName.empty()) {
    if (!GAnswer.Answered) GAnswer.FocusedMeanwhile = GAnswer.Editor->Focused();
    GAnswer.Answered = dialog;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  GAnswer.Answered = dialog;
  GAnswer.FocusedMeanwhile = GAnswer.Editor->Focused();
  SetDlgItemTextW(dialog, 0x47c, reinterpret_cast<const WCHAR*>(GAnswer.FileName.c_str()));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

void RunLoad(TcxCustomImage* AEditor, const std::u16string& AFileName) {
  GAnswer = TDialogAnswer{AEditor, AFileName};
  UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerDialog);
  AEditor->ExecuteMenuCommand(pmiLoad);
  KillTimer(nullptr, timer);
}
}  // namespace

// Load... through the open dialog: the editor counts as focused while it
// runs; a cancelled dialog changes nothing and reports a cancel; an
// accepted one loads the file as the user's change.
TEST_F(ImageFixture, LoadThroughTheOpenDialog) {
  std::vector<Integer> reasons;
  E->Properties()->OnClosePopup = [&](TObject*, Integer AReason) { reasons.push_back(AReason); };
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-cxeditors-tests";
  ::mkdir(dir.c_str(), 0755);
  String data = PngBytes(24, 16);
  std::string path = dir + "/load.png";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  RunLoad(E, u"");
  ASSERT_NE(GAnswer.Answered, nullptr);
  EXPECT_TRUE(GAnswer.FocusedMeanwhile);
  EXPECT_TRUE(E->EditValue().IsNull());
  std::string windowsPath = "Z:" + path;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  RunLoad(E, Utf8ToUtf16(windowsPath));
  ASSERT_NE(E->Picture()->Graphic(), nullptr);
  EXPECT_EQ(E->Picture()->Graphic()->ClassType(), TdxPNGImage::StaticClass());
  EXPECT_EQ(E->EditValue().AsString(), data);
  EXPECT_TRUE(E->EditModified());
  EXPECT_EQ(reasons, (std::vector<Integer>{pcrCancel, pcrAccept}));
  WriteWindowPng(E, "cxImage_loaded_png");
  std::remove(path.c_str());
}
