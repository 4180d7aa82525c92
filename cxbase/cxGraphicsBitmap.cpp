// The bitmap half of the graphics unit: bitmaps with pixel operations, the
// compressed stream form, blending, Lanczos resampling and the glyph
// pipeline every button, check box and image list draws through.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImgList.h"
#include "Streaming.h"
#include "Streams.h"
#include "UnitFinalization.h"
#include "cxGraphics.h"

namespace {

// The pixels of a 32-bit DIB section, bottom row first (the layout of its
// bits), made current with the GDI's drawing first.
uint32_t* DibPixels(TBitmap* B) {
  // An empty bitmap has no rows to ask for, so it answers null and callers must test for that. In
  // a bottom-up section the last row lies at the lowest address, so Width * Height pixels can be
  // walked upward from it as one block.
  if (B->Empty() || B->Width() <= 0 || B->Height() <= 0) return nullptr;
  return static_cast<uint32_t*>(B->ScanLine(B->Height() - 1));
}

// ColorToRGB resolves system colours such as clBtnShadow first; the mask then drops the high byte,
// so the result can be compared with the low 24 bits of a pixel.
uint32_t ColorToPixelRGB(TColor C) { return uint32_t(ColorToRGB(C)) & 0xFFFFFF; }

// COLORREF (0x00BBGGRR) to the pixel layout (0x00RRGGBB).
uint32_t RGBOf(TColor C) {
  uint32_t c = ColorToPixelRGB(C);
  // Red and blue trade places and green stays: 0x00102030 gives 0x300000 | 0x2000 | 0x10 =
  // 0x00302010.
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Rounds and clamps before narrowing to a byte; without the clamp a sum of 260 would wrap to 4.
Byte ClampByte(double V) { return Byte(cxClampChannel(Integer(std::nearbyint(V)))); }

}  // namespace

RGBQUAD cxColorToRGBQuad(TColor AColor, Byte AAlpha) {
  return cxQuadFromValue(RGBOf(AColor) | uint32_t(AAlpha) << 24);
}

// ---------------------------------------------------------------------------
// TcxCustomBitmap

TOVANI_IMPLEMENT_CLASS(TcxCustomBitmap, TBitmap)

TcxCustomBitmap::TcxCustomBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat) {
  // The wrapper sits on the bitmap's own canvas, so both draw into the same image.
  FcxCanvas = std::make_unique<TcxCanvas>(Canvas());
  // Setting the format and the size under one hold lets listeners see a single change. The forced
  // EndChanges below reports it even if nothing was marked pending.
  BeginChanges();
  SetPixelFormat(APixelFormat);
  TBitmap::SetSize(AWidth, AHeight);
  EndChanges(true);
}

TcxCustomBitmap::TcxCustomBitmap(const TRect& R, TPixelFormat APixelFormat)
    : TcxCustomBitmap(R.Width(), R.Height(), APixelFormat) {}

TcxCustomBitmap::~TcxCustomBitmap() = default;

// Closes one level of a nested hold. The change is reported when the outermost level closes, and
// then only if one arrived during the hold or AForce is set. A call without an open hold does
// nothing, so the counter cannot fall below zero.
void TcxCustomBitmap::EndChanges(bool AForce) {
  if (FChangeHold == 0) return;
  --FChangeHold;
  if (FChangeHold == 0 && (AForce || FChangePending)) Changed(this);
}

// While a hold is open the change is just remembered, and however many arrive, EndChanges reports
// them once. Otherwise the base class is told first, then DoBitmapChanged, and the pending flag is
// cleared last.
void TcxCustomBitmap::Changed(TObject* Sender) {
  if (FChangeHold > 0) {
    FChangePending = true;
    return;
  }
  TBitmap::Changed(Sender);
  DoBitmapChanged();
  FChangePending = false;
}

void TcxCustomBitmap::SetSize(Integer AWidth, Integer AHeight) {
  BeginChanges();
  TBitmap::SetSize(AWidth, AHeight);
  EndChanges(false);
}

void TcxCustomBitmap::ClearImage() {
  if (Empty()) return;
  HDC dc = Canvas()->Handle();
  PatBlt(dc, 0, 0, Width(), Height(), BLACKNESS);
  NotifyChanged();
}

void TcxCustomBitmap::CopyBitmap(TBitmap* ASource, DWORD ARasterOp) {
  if (!ASource) return;
  CopyBitmapRect(ASource, ImageRect(), ARasterOp, TPoint());
}

// Copies without scaling: the size comes from ADestRect, and ASourceTopLeft says where reading
// starts in the source. A null or empty source leaves the image as it is and sends no
// notification.
void TcxCustomBitmap::CopyBitmapRect(TBitmap* ASource, const TRect& ADestRect, DWORD ARasterOp,
                                     TPoint ASourceTopLeft) {
  if (!ASource || ASource->Empty()) return;
  BitBlt(Canvas()->Handle(), ADestRect.Left, ADestRect.Top, ADestRect.Width(), ADestRect.Height(),
         ASource->Canvas()->Handle(), ASourceTopLeft.X, ASourceTopLeft.Y, ARasterOp);
  NotifyChanged();
}

// The angle is a code, not a count of quarter turns: 1 turns counterclockwise, 2 clockwise, 3 by a
// half turn, and other values mirror top to bottom. With AFlip the turned result is also mirrored
// top to bottom. Angle 0 without a flip returns at once.
void TcxCustomBitmap::RotateQuarter(Integer AAngle, bool AFlip) {
  if ((AAngle == 0 && !AFlip) || Empty()) return;
  const Integer w = Width(), h = Height();
  TRGBColors src;
  cxGetBitmapPixels(this, true, src);
  // Only the two quarter turns exchange width and height.
  const bool swaps = AAngle == 1 || AAngle == 2;
  const Integer nw = swaps ? h : w, nh = swaps ? w : h;
  TRGBColors dst(size_t(nw) * size_t(nh));
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      Integer dx = x, dy = y;
      // Maps a source pixel to its target, with row 0 at the top. In an image 3 wide and 2 high,
      // the pixel (0, 0) goes to (0, 2) for angle 1, to (1, 0) for angle 2 and to (2, 1) for angle
      // 3.
      switch (AAngle) {
        case 1:
          dx = y;
          dy = AFlip ? x : w - 1 - x;
          break;
        case 2:
          dx = h - 1 - y;
          dy = AFlip ? w - 1 - x : x;
          break;
        case 3:
          dx = w - 1 - x;
          dy = AFlip ? y : h - 1 - y;
          break;
        default:
          dy = h - 1 - y;   // angle 0: only the flip
          break;
      }
      dst[size_t(dy) * size_t(nw) + size_t(dx)] = src[size_t(y) * size_t(w) + size_t(x)];
    }
  // The pixels were copied out above, so the bitmap may be resized freely here. The hold joins the
  // resizing and the pixel write into one reported change.
  BeginChanges();
  if (swaps) {
    // Going through height 0 means the new width is set while there are no rows, so no bitmap of
    // mixed old and new dimensions is made on the way.
    TBitmap::SetHeight(0);
    TBitmap::SetWidth(nw);
    TBitmap::SetHeight(nh);
  }
  cxSetBitmapPixels(this, dst, true);
  EndChanges(true);
}

// ---------------------------------------------------------------------------
// Compressed stream form

namespace {
const uint8_t cxBitmapMagic[4] = {0x58, 0x44, 0x42, 0x4D};
// A run length has to fit the low seven bits of the control byte, whose top bit marks a literal
// run; 125 stays below that limit of 127.
constexpr size_t cxMaxRun = 125;
}  // namespace

// Writes a control byte before each run. With the top bit clear it is a repeat count followed by
// one value; with it set, the low bits count the literal bytes that follow. The bytes A A A B C C
// become 03 A, 81 B, 02 C. Empty input gives empty output.
std::vector<uint8_t> cxRLEEncode(const uint8_t* AData, size_t ASize) {
  std::vector<uint8_t> out;
  out.reserve(ASize / 2 + 16);
  size_t i = 0;
  while (i < ASize) {
    // Two equal bytes are enough for a repeat run. A longer stretch is split at cxMaxRun: 300
    // equal bytes become runs of 125, 125 and 50.
    if (i + 1 < ASize && AData[i + 1] == AData[i]) {
      size_t n = 1;
      while (i + n < ASize && n < cxMaxRun && AData[i + n] == AData[i]) ++n;
      out.push_back(uint8_t(n));
      out.push_back(AData[i]);
      i += n;
    } else {
      // A literal run ends before a byte that equals its predecessor: that
      // pair starts the next repeat run.
      size_t n = 1;
      while (i + n < ASize && n < cxMaxRun && !(i + n + 1 < ASize && AData[i + n + 1] == AData[i + n])) ++n;
      out.push_back(uint8_t(0x80 | n));
      out.insert(out.end(), AData + i, AData + i + n);
      i += n;
    }
  }
  return out;
}

// Reverses cxRLEEncode. A run that needs more input than is left raises EReadError before anything
// is read past the end. The decoded size is not known in advance, so the output grows run by run.
std::vector<uint8_t> cxRLEDecode(const uint8_t* AData, size_t ASize) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < ASize) {
    uint8_t control = AData[i++];
    size_t n = control & 0x7F;
    if (control & 0x80) {
      if (n > ASize - i) throw EReadError("Bitmap data is damaged");
      out.insert(out.end(), AData + i, AData + i + n);
      i += n;
    } else {
      if (i >= ASize) throw EReadError("Bitmap data is damaged");
      out.insert(out.end(), n, AData[i++]);
    }
  }
  return out;
}

// Without compression the plain bitmap stream is written with no header. Otherwise the bitmap is
// first saved to memory, because the header in front has to state the packed length.
void TcxCustomBitmap::WriteData(TStream* AStream) {
  if (!FCompressData) {
    SaveToStream(AStream);
    return;
  }
  TMemoryStream plain;
  SaveToStream(&plain);
  std::vector<uint8_t> packed =
      cxRLEEncode(static_cast<const uint8_t*>(plain.Memory()), size_t(plain.Size()));
  uint8_t header[10];
  uint32_t count = uint32_t(packed.size());
  // The count is stored lowest byte first, independent of the machine's byte order, and covers the
  // packed bytes without the ten header bytes. ReadData puts it together in the same order.
  for (int k = 0; k < 4; ++k) header[k] = uint8_t(count >> (8 * k));
  std::memcpy(header + 4, cxBitmapMagic, 4);
  header[8] = 1;
  header[9] = 0;
  AStream->WriteBuffer(header, 10);
  if (!packed.empty()) AStream->WriteBuffer(packed.data(), LongInt(packed.size()));
}

// Accepts both forms that WriteData produces and tells them apart by the four magic bytes after
// the count. The packed form is unpacked to memory and then loaded like a plain bitmap stream.
void TcxCustomBitmap::ReadData(TStream* AStream) {
  const Int64 start = AStream->Position();
  uint8_t header[10];
  if (AStream->Read(header, 10) != 10 || std::memcmp(header + 4, cxBitmapMagic, 4) != 0) {
    // A stream without the magic is taken as a plain bitmap. The bytes just read belong to it, so
    // reading must restart where it began.
    AStream->SetPosition(start);
    LoadFromStream(AStream);
    return;
  }
  uint32_t count = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                   uint32_t(header[3]) << 24;
  // The count must fit in what the stream still holds: a damaged count ends
  // in an error instead of a huge allocation.
  if (Int64(count) > AStream->Size() - AStream->Position()) throw EReadError("Bitmap data is damaged");
  std::vector<uint8_t> packed(count);
  if (count) AStream->ReadBuffer(packed.data(), LongInt(count));
  std::vector<uint8_t> plain = cxRLEDecode(packed.data(), packed.size());
  TMemoryStream ms;
  if (!plain.empty()) ms.WriteBuffer(plain.data(), LongInt(plain.size()));
  // Writing left the position at the end; LoadFromStream reads from the current position and would
  // find nothing there.
  ms.SetPosition(0);
  LoadFromStream(&ms);
}

// The lambdas route the property through ReadData and WriteData. The last argument keeps an empty
// bitmap from writing any data.
void TcxCustomBitmap::DefineProperties(TFiler* Filer) {
  TBitmap::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Data", [this](TStream* S) { ReadData(S); }, [this](TStream* S) { WriteData(S); }, !Empty());
}

// ---------------------------------------------------------------------------
// TcxBitmap

TOVANI_IMPLEMENT_CLASS(TcxBitmap, TcxCustomBitmap)

TcxBitmap::TcxBitmap(Integer AWidth, Integer AHeight) : TcxBitmap(AWidth, AHeight, 0) {}

// The fill has to wait for this body: while the base constructor runs, FBackground does not have
// its value yet.
TcxBitmap::TcxBitmap(Integer AWidth, Integer AHeight, uint32_t ABackground)
    : TcxCustomBitmap(AWidth, AHeight, pf32bit), FBackground(ABackground) {
  ClearImage();
}

// Fills with FBackground, alpha byte included, by writing the bits directly, so the filled pixels
// count as transparent in IsTransparentPixel.
void TcxBitmap::ClearImage() {
  if (uint32_t* p = DibPixels(this)) {
    std::fill(p, p + size_t(Width()) * size_t(Height()), FBackground);
    NotifyChanged();
  }
}

// The old content is not kept: after any call, even one with the same size, the bitmap holds just
// the background.
void TcxBitmap::SetSize(Integer AWidth, Integer AHeight) {
  TcxCustomBitmap::SetSize(AWidth, AHeight);
  ClearImage();
}

// Delivers the rows bottom first, as they lie in memory. SetPixels expects the same order, whereas
// cxGetBitmapPixels lets its caller choose. An empty bitmap gives an empty array.
void TcxBitmap::GetPixels(TRGBColors& AColors) {
  AColors.clear();
  if (uint32_t* p = DibPixels(this)) {
    size_t n = size_t(Width()) * size_t(Height());
    AColors.resize(n);
    std::memcpy(AColors.data(), p, n * 4);
  }
}

// Copies no more than the shorter of the two sizes, so a mismatched array cannot write past the
// bits. It sends no change notification; a caller that needs one must send it.
void TcxBitmap::SetPixels(const TRGBColors& AColors) {
  if (uint32_t* p = DibPixels(this)) {
    size_t n = std::min(AColors.size(), size_t(Width()) * size_t(Height()));
    std::memcpy(p, AColors.data(), n * 4);
  }
}

// The background must match in all 32 bits, while the listed colours are compared without alpha.
// With background 0, a pixel 0x00000000 is transparent but opaque black 0xFF000000 is not, unless
// black is in the list.
bool TcxBitmap::IsTransparentPixel(uint32_t APixel) const {
  if (APixel == FBackground) return true;
  uint32_t rgb = APixel & 0xFFFFFF;
  return std::find(FTransparentColors.begin(), FTransparentColors.end(), rgb) != FTransparentColors.end();
}

void TcxBitmap::AddTransparentColor(TColor AColor) { FTransparentColors.push_back(RGBOf(AColor)); }

// Replaces the earlier list and makes the colour, with alpha 0, the background. The pixel
// operation then raises zero alpha to 255 on the remaining pixels, so the others become opaque.
void TcxBitmap::SetTransparentColor(TColor AColor) {
  FTransparentColors.assign(1, RGBOf(AColor));
  FBackground = RGBOf(AColor);
  ApplyPixelOperation(pxoRecoverAlpha);
}

// A single nonzero alpha byte is enough. A 32-bit image whose alpha is zero throughout counts as
// having none.
bool TcxBitmap::HasAlphaChannel() {
  uint32_t* p = DibPixels(this);
  if (!p) return false;
  for (size_t i = 0, n = size_t(Width()) * size_t(Height()); i < n; ++i)
    if (p[i] >> 24) return true;
  return false;
}

// Works on the bits in place. Transparency is judged on the pixel's value before the change. A
// continue inside the switch goes on with the next pixel and skips the write of q below, so those
// cases either leave the pixel alone or store px themselves.
void TcxBitmap::ApplyPixelOperation(TcxPixelOperation AOperation) {
  uint32_t* p = DibPixels(this);
  if (!p) return;
  const RGBQUAD shadow = cxColorToRGBQuad(clBtnShadow, 192);
  for (size_t i = 0, n = size_t(Width()) * size_t(Height()); i < n; ++i) {
    uint32_t& px = p[i];
    RGBQUAD q = cxQuadFromValue(px);
    const bool transparent = IsTransparentPixel(px);
    auto gray = [&](float r, float g, float b) {
      Byte v = Byte(cxClampChannel(Integer(std::nearbyint(r * q.rgbRed + g * q.rgbGreen + b * q.rgbBlue))));
      q.rgbRed = q.rgbGreen = q.rgbBlue = v;
    };
    switch (AOperation) {
      case pxoLighten:
        if (transparent) continue;
        if (q.rgbReserved == 255) {
          // Opaque pixels move three tenths of the way to white: a channel of 55 gains 200 * 3 /
          // 10 = 60 and becomes 115.
          for (Byte* c : {&q.rgbRed, &q.rgbGreen, &q.rgbBlue}) *c = Byte(cxClampChannel(*c + cxMulDiv(255 - *c, 3, 10)));
        } else {
          // Here colour and alpha shrink by the same factor, which keeps the colour premultiplied:
          // colour 102 with alpha 204 becomes 80 with alpha 160.
          for (Byte* c : {&q.rgbRed, &q.rgbGreen, &q.rgbBlue, &q.rgbReserved})
            *c = Byte(cxClampChannel(cxMulDiv(*c, 200, 255)));
        }
        break;
      case pxoDisabledGray:
        if (transparent) continue;
        gray(0.299f, 0.587f, 0.114f);
        // The gray keeps about 30 percent of its value, 1 - (192 / 255) * (238 / 255), and the
        // shadow colour is added at 238 / 255 of its strength.
        cxBlendPixel(shadow, q, 238);
        break;
      case pxoAverageGray:
        if (transparent) continue;
        q.rgbRed = q.rgbGreen = q.rgbBlue = Byte((q.rgbRed + q.rgbGreen + q.rgbBlue) / 3);
        break;
      case pxoOpaque: q.rgbReserved = 255; break;
      // The result is white with full alpha, or all zero. Callers use it as a bit mask: and-ing
      // with its complement clears the transparent pixels and leaves the others unchanged.
      case pxoMask: px = transparent ? 0xFFFFFFFFu : 0; continue;
      case pxoFadeGray:
        if (transparent) continue;
        gray(0.299f, 0.587f, 0.114f);
        break;
      case pxoDisableGray:
        if (transparent) continue;
        gray(0.0729f, 0.7146f, 0.2125f);
        break;
      case pxoRecoverAlpha:
        // Pixels that already have some alpha keep it; just those with zero alpha that are not
        // transparent become opaque.
        if (!transparent && q.rgbReserved == 0) q.rgbReserved = 255;
        break;
      case pxoFillBackground: px = FBackground; continue;
      case pxoClearAlpha: q.rgbReserved = 0; break;
    }
    px = cxQuadValue(q);
  }
  NotifyChanged();
}

void TcxBitmap::AlphaBlendTo(TBitmap* ADest, const TRect& ADestRect, Byte AConstAlpha, bool ASmoothStretch) {
  if (!ADest || Empty()) return;
  cxBlendWithFallback(ADest->Canvas()->Handle(), Canvas()->Handle(), ADestRect, ImageRect(), AConstAlpha,
                      ASmoothStretch);
}

// ---------------------------------------------------------------------------
// Blending and copying

void cxBlendPixel(const RGBQUAD& ASource, RGBQUAD& ADest, Byte AConstAlpha) {
  const double s = AConstAlpha / 255.0;
  const double k = 1 - ASource.rgbReserved * s / 255.0;
  ADest.rgbBlue = ClampByte(ASource.rgbBlue * s + ADest.rgbBlue * k);
  ADest.rgbGreen = ClampByte(ASource.rgbGreen * s + ADest.rgbGreen * k);
  ADest.rgbRed = ClampByte(ASource.rgbRed * s + ADest.rgbRed * k);
  ADest.rgbReserved = ClampByte(ASource.rgbReserved * s + ADest.rgbReserved * k);
}

bool cxAlphaBlendRaw(HDC ADestDC, HDC ASrcDC, const TRect& ADestRect, Byte AConstAlpha, const TRect& ASrcRect) {
  // AC_SRC_ALPHA makes the GDI use the source's alpha channel, and it expects the colours to be
  // premultiplied by it. The result tells the caller whether the GDI did the blend.
  BLENDFUNCTION f{AC_SRC_OVER, 0, AConstAlpha, AC_SRC_ALPHA};
  return GdiAlphaBlend(ADestDC, ADestRect.Left, ADestRect.Top, ADestRect.Width(), ADestRect.Height(), ASrcDC,
                       ASrcRect.Left, ASrcRect.Top, ASrcRect.Width(), ASrcRect.Height(), f);
}

// Tries the GDI directly when no smooth stretch is wanted. Otherwise, or if that fails, it scales
// a copy of the source to the destination's size, blends it onto a copy of the destination and
// copies the result back.
void cxBlendWithFallback(HDC ADestDC, HDC ASrcDC, const TRect& ADestRect, const TRect& ASrcRect, Byte AConstAlpha,
                         bool ASmoothStretch) {
  if (IsRectEmpty(ADestRect) || IsRectEmpty(ASrcRect)) return;
  // Smoothing matters only when the sizes differ; at equal size the direct path gives the same
  // picture for less work.
  const bool smooth = ASmoothStretch && !cxRectsSameSize(ADestRect, ASrcRect);
  if (!cxPlatformIs9x && !smooth && cxAlphaBlendRaw(ADestDC, ASrcDC, ADestRect, AConstAlpha, ASrcRect)) return;
  std::unique_ptr<TBitmap> s(cxCopyDCToBitmap(ASrcDC, ASrcRect));
  std::unique_ptr<TBitmap> d(cxCopyDCToBitmap(ADestDC, ADestRect));
  TBitmap t(ADestRect.Width(), ADestRect.Height(), pf32bit);
  if (smooth)
    cxResampleBitmap(s.get(), &t, true);
  else
    cxStretchBitmapOver(&t, s.get());
  const TRect whole(0, 0, ADestRect.Width(), ADestRect.Height());
  // Both bitmaps now have the destination's size, so no scaling is left for the GDI. If it still
  // refuses, the loop blends pixel by pixel with the same formula.
  if (!cxAlphaBlendRaw(d->Canvas()->Handle(), t.Canvas()->Handle(), whole, AConstAlpha, whole)) {
    uint32_t* tp = DibPixels(&t);
    uint32_t* dp = DibPixels(d.get());
    for (size_t i = 0, n = size_t(whole.Width()) * size_t(whole.Height()); i < n; ++i) {
      RGBQUAD q = cxQuadFromValue(dp[i]);
      cxBlendPixel(cxQuadFromValue(tp[i]), q, AConstAlpha);
      dp[i] = cxQuadValue(q);
    }
  }
  BitBlt(ADestDC, ADestRect.Left, ADestRect.Top, whole.Width(), whole.Height(), d->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void cxPaintBitmap(HDC DC, TBitmap* ABitmap, const TRect& ADestRect, DWORD ARasterOp, TPoint ASourceTopLeft) {
  if (!ABitmap || ABitmap->Empty()) return;
  BitBlt(DC, ADestRect.Left, ADestRect.Top, ADestRect.Width(), ADestRect.Height(), ABitmap->Canvas()->Handle(),
         ASourceTopLeft.X, ASourceTopLeft.Y, ARasterOp);
}

void cxCopyRectBits(HDC ADestDC, HDC ASrcDC, const TRect& ADestRect, DWORD ARasterOp, TPoint ASrcTopLeft) {
  BitBlt(ADestDC, ADestRect.Left, ADestRect.Top, ADestRect.Width(), ADestRect.Height(), ASrcDC, ASrcTopLeft.X,
         ASrcTopLeft.Y, ARasterOp);
}

// The caller owns the returned bitmap. It is blackened first so that pixels the copy does not
// reach have a defined value.
TBitmap* cxCopyDCToBitmap(HDC DC, const TRect& R) {
  auto* b = new TBitmap(R.Width(), R.Height(), pf32bit);
  if (!b->Empty()) {
    HDC bdc = b->Canvas()->Handle();
    PatBlt(bdc, 0, 0, R.Width(), R.Height(), BLACKNESS);
    BitBlt(bdc, 0, 0, R.Width(), R.Height(), DC, R.Left, R.Top, SRCCOPY);
  }
  return b;
}

void cxStretchBitmapOver(TBitmap* ADest, TBitmap* ASource) {
  if (!ADest || !ASource || ADest->Empty() || ASource->Empty()) return;
  HDC dc = ADest->Canvas()->Handle();
  // COLORONCOLOR drops or repeats whole pixels instead of mixing them, so no new colours arise.
  // The old mode is put back because the device context outlives this call.
  int old = SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, ADest->Width(), ADest->Height(), ASource->Canvas()->Handle(), 0, 0, ASource->Width(),
             ASource->Height(), SRCCOPY);
  SetStretchBltMode(dc, old);
}

TBitmap* cxCreateBitmap(Integer AWidth, Integer AHeight, TPixelFormat APixelFormat) {
  return new TBitmap(AWidth, AHeight, APixelFormat);
}

TBitmap* cxCreateBitmapOfSize(const TSize& ASize, TPixelFormat APixelFormat) {
  return cxCreateBitmap(ASize.cx, ASize.cy, APixelFormat);
}

Integer cxBitsPerPixel(TBitmap* ABitmap) {
  switch (ABitmap->PixelFormat()) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // Fifteen-bit pixels are stored in sixteen bits, so both formats answer 16.
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    // Formats without a fixed depth answer the screen's.
    default: {
      HDC dc = GetDC(nullptr);
      Integer bits = GetDeviceCaps(dc, BITSPIXEL);
      ReleaseDC(nullptr, dc);
      return bits;
    }
  }
}

// Gives 32-bit pixels whatever the bitmap's format; other formats are first drawn into a 32-bit
// copy. ScanLine counts from the top, so with ATopDown false row 0 goes to the end of the array.
void cxGetBitmapPixels(TBitmap* ABitmap, bool ATopDown, TRGBColors& AColors) {
  AColors.clear();
  if (!ABitmap || ABitmap->Empty()) return;
  const Integer w = ABitmap->Width(), h = ABitmap->Height();
  std::unique_ptr<TBitmap> copy;
  TBitmap* src = ABitmap;
  if (ABitmap->PixelFormat() != pf32bit) {
    copy = std::make_unique<TBitmap>(w, h, pf32bit);
    BitBlt(copy->Canvas()->Handle(), 0, 0, w, h, ABitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    src = copy.get();
  }
  AColors.resize(size_t(w) * size_t(h));
  for (Integer row = 0; row < h; ++row) {
    Integer target = ATopDown ? row : h - 1 - row;
    std::memcpy(&AColors[size_t(target) * size_t(w)], src->ScanLine(row), size_t(w) * 4);
  }
}

// Consumes AColors: the array is empty afterwards even when the bitmap was null, empty or larger
// than the array and nothing was written. Read the array before the call if its content is still
// needed.
void cxSetBitmapPixels(TBitmap* ABitmap, TRGBColors& AColors, bool ATopDown) {
  if (ABitmap && !ABitmap->Empty() && AColors.size() >= size_t(ABitmap->Width()) * size_t(ABitmap->Height())) {
    const Integer w = ABitmap->Width(), h = ABitmap->Height();
    std::unique_ptr<TBitmap> copy;
    TBitmap* dst = ABitmap;
    if (ABitmap->PixelFormat() != pf32bit) {
      copy = std::make_unique<TBitmap>(w, h, pf32bit);
      dst = copy.get();
    }
    for (Integer row = 0; row < h; ++row) {
      Integer source = ATopDown ? row : h - 1 - row;
      std::memcpy(dst->ScanLine(row), &AColors[size_t(source) * size_t(w)], size_t(w) * 4);
    }
    if (copy) BitBlt(ABitmap->Canvas()->Handle(), 0, 0, w, h, copy->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (auto* cx = dynamic_cast<TcxCustomBitmap*>(ABitmap)) cx->NotifyChanged();
  }
  // Swapping with a temporary releases the memory at once, which clear() need not do.
  TRGBColors().swap(AColors);
}

// The caller owns the result, which is a bitmap even for a null source. Rows are read and written
// in the same order, so the image stays upright.
TcxBitmap* cxDuplicateBitmap(TBitmap* ASource) {
  if (!ASource) return new TcxBitmap;
  auto* b = new TcxBitmap(ASource->Width(), ASource->Height());
  TRGBColors px;
  cxGetBitmapPixels(ASource, true, px);
  cxSetBitmapPixels(b, px, true);
  return b;
}

void cxMakeGlyphMask(TBitmap* AGlyph, TBitmap* AMask) {
  if (!AGlyph || !AMask) return;
  std::unique_ptr<TcxBitmap> d(cxDuplicateBitmap(AGlyph));
  // With an alpha channel, only pixels that are zero in all 32 bits count as transparent, since
  // the copy's background is 0. Without one, the glyph's own transparent colour decides.
  if (!d->HasAlphaChannel()) d->SetTransparentColor(AGlyph->TransparentColor() & 0xFFFFFF);
  d->ApplyPixelOperation(pxoMask);
  AMask->SetSize(d->Width(), d->Height());
  BitBlt(AMask->Canvas()->Handle(), 0, 0, d->Width(), d->Height(), d->Canvas()->Handle(), 0, 0, SRCCOPY);
}

bool cxHasGlyph(TBitmap* ABitmap) { return ABitmap && !ABitmap->Empty(); }

bool cxHasImage(TCustomImageList* AImageList, Integer AIndex) {
  return AImageList && AIndex >= 0 && AIndex < AImageList->Count();
}

// AField is the caller's own field. The old list is released before the field is overwritten, and
// the change link fires last, when the field already shows the new list. Assigning the same list
// returns early, which avoids registering twice. Null detaches.
void cxAssignImageList(TCustomImageList* AValue, TCustomImageList*& AField, TChangeLink* AChangeLink,
                       TComponent* ANotifyComponent) {
  if (AValue == AField) return;
  if (AField) {
    if (ANotifyComponent) AField->RemoveFreeNotification(ANotifyComponent);
    if (AChangeLink) AField->UnRegisterChanges(AChangeLink);
  }
  AField = AValue;
  if (AField) {
    if (AChangeLink) AField->RegisterChanges(AChangeLink);
    if (ANotifyComponent) AField->FreeNotification(ANotifyComponent);
  }
  if (AChangeLink) AChangeLink->Change();
}

// ---------------------------------------------------------------------------
// Lanczos-3 resampling

namespace {
double Sinc(double x) {
  // The limit at zero; the formula below would divide zero by zero.
  if (x == 0) return 1;
  x *= M_PI;
  return std::sin(x) / x;
}
double Lanczos3(double x) { return std::fabs(x) >= 3 ? 0 : Sinc(x) * Sinc(x / 3); }

// One pass over rows of pixels: each output pixel sums its contributors.
uint32_t Contribute(const TContributors& c, const uint32_t* src, size_t stride) {
  int sum[4] = {0, 0, 0, 0};
  for (const TcxContributor& k : c) {
    uint32_t p = src[size_t(k.Pixel) * stride];
    for (int ch = 0; ch < 4; ++ch) sum[ch] += int(p >> (8 * ch) & 0xFF) * k.Weight;
  }
  uint32_t out = 0;
  // Weights are in units of 1/256, hence the division. The filter has negative lobes, so next to a
  // sharp edge a sum can fall below 0 or pass 255 and must be clamped before the channels are
  // packed together.
  for (int ch = 0; ch < 4; ++ch) out |= uint32_t(sum[ch] < 0 ? 0 : std::min(255, sum[ch] / 256)) << (8 * ch);
  return out;
}
}  // namespace

// Maps the first pixel to the first and the last to the last: from 4 to 7 pixels the scale is 6 /
// 3 = 2, and target 6 falls on source 3. A size of 1 needs its own formulas, since otherwise the
// scale would divide by zero or be 0, which cxBuildContributors rejects.
double cxResampleScale(Integer ASrcSize, Integer ADestSize) {
  if (ASrcSize == 1) return double(ADestSize) / ASrcSize;
  if (ADestSize == 1) return 1.0 / ASrcSize;
  return double(ADestSize - 1) / double(ASrcSize - 1);
}

// Lists for each target pixel the source pixels it draws on and their weights. A source size or
// scale that is not positive leaves the lists empty, and Contribute then yields zero.
void cxBuildContributors(Integer ASrcSize, Integer ADestSize, double AScale, TContributorList& AList) {
  AList.assign(size_t(std::max(ADestSize, 0)), TContributors());
  if (ASrcSize <= 0 || AScale <= 0) return;
  // When shrinking, the filter is widened so that no source pixels are skipped. At scale 0.5 the
  // factor is 2 and the support 6, so target 3, centred on source 6, looks at sources 0 to 12.
  const double f = AScale >= 1 ? 1 : 1 / AScale;
  const double support = 3 * f;
  for (Integer i = 0; i < ADestSize; ++i) {
    TContributors& c = AList[size_t(i)];
    c.reserve(size_t(2 * support + 1));
    const double centre = i / AScale;
    for (Integer j = Integer(std::floor(centre - support)); j <= Integer(std::ceil(centre + support)); ++j) {
      // Dividing by f offsets the wider reach, keeping the total near 256. At scale 2, target 1
      // lies at source 0.5: its two nearest neighbours weigh 156, the next two -35 and the outer
      // two 6.
      Integer weight = Integer(std::nearbyint(Lanczos3((centre - j) / f) / f * 256));
      if (weight == 0) continue;
      Integer pixel = j < 0 ? -j : j >= ASrcSize ? 2 * ASrcSize - 1 - j : j;
      // Mirroring a very small source can still fall outside it.
      pixel = std::clamp(pixel, 0, ASrcSize - 1);
      c.push_back({pixel, weight});
    }
  }
}

// Scales the whole source to the size ADest already has. The GDI's halftone stretch does it on NT4
// and later unless AForceLanczos is set; otherwise the filter runs along the rows first and the
// columns second.
void cxResampleBitmap(TBitmap* ASource, TBitmap* ADest, bool AForceLanczos) {
  if (!ASource || !ADest) return;
  const Integer sw = ASource->Width(), sh = ASource->Height(), dw = ADest->Width(), dh = ADest->Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  ASource->Canvas()->Lock();
  ADest->Canvas()->Lock();
  if (cxPlatformIsNT4Up && !AForceLanczos) {
    HDC dc = ADest->Canvas()->Handle();
    int old = SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, dw, dh, ASource->Canvas()->Handle(), 0, 0, sw, sh, SRCCOPY);
    SetStretchBltMode(dc, old);
  } else {
    TRGBColors src;
    cxGetBitmapPixels(ASource, false, src);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src.data());
    TContributorList list;
    cxBuildContributors(sw, dw, cxResampleScale(sw, dw), list);
    // The intermediate image has the new width but still the old height. Splitting the filter this
    // way costs the sum of the two supports per pixel rather than their product.
    std::vector<uint32_t> tmp(size_t(dw) * size_t(sh));
    for (Integer y = 0; y < sh; ++y)
      for (Integer x = 0; x < dw; ++x)
        tmp[size_t(y) * size_t(dw) + size_t(x)] = Contribute(list[size_t(x)], s + size_t(y) * size_t(sw), 1);
    cxBuildContributors(sh, dh, cxResampleScale(sh, dh), list);
    TRGBColors dst(size_t(dw) * size_t(dh));
    for (Integer x = 0; x < dw; ++x)
      for (Integer y = 0; y < dh; ++y)
        dst[size_t(y) * size_t(dw) + size_t(x)] = cxQuadFromValue(Contribute(list[size_t(y)], tmp.data() + x, size_t(dw)));
    cxSetBitmapPixels(ADest, dst, false);
  }
  ADest->Canvas()->Unlock();
  ASource->Canvas()->Unlock();
}

// ---------------------------------------------------------------------------
// Glyph drawing

namespace {

// The three scratch bitmaps of the glyph pipeline: composition, image, mask.
// (Made at their first use; freed by the units' finalization.)
TcxBitmap* ScratchBitmaps[3] = {};
// Returns a shared bitmap that the caller must not free and that stays valid until the next call
// with the same index. It comes back cleared to zero and without transparent colours, whatever the
// previous drawing left there.
TcxBitmap* Scratch(int Index, Integer AWidth, Integer AHeight) {
  TcxBitmap*& b = ScratchBitmaps[Index];
  if (!b) {
    b = new TcxBitmap(AWidth, AHeight);
    FreeAtUnitFinalization(b);
  } else {
    b->ClearTransparentColors();
    // The background has to be reset before SetSize or ClearImage, because both fill with it.
    b->SetTransparentBackground(0);
    if (b->Width() != AWidth || b->Height() != AHeight)
      b->SetSize(AWidth, AHeight);
    else
      b->ClearImage();
  }
  return b;
}

// Both bitmaps should have the same size: the pixels are copied as one run without regard to row
// width.
void CopyPixels(TcxBitmap* ADest, TcxBitmap* ASource) {
  TRGBColors px;
  ASource->GetPixels(px);
  ADest->SetPixels(px);
}

// Copies image AIndex (or the mask) of a system image list into the bitmap,
// which gets the image's size. Answers whether the list's bitmap has 32 bits.
bool ExtractFromImageList(HIMAGELIST AList, Integer AIndex, bool AMask, TcxBitmap* ADest) {
  IMAGEINFO info{};
  // On failure, or when the list has no such bitmap, ADest keeps its size and content.
  if (!ImageList_GetImageInfo(AList, AIndex, &info)) return false;
  HBITMAP source = AMask ? info.hbmMask : info.hbmImage;
  if (!source) return false;
  BITMAP bm{};
  bool has32 = cxReadBitmapInfo(source, bm) && bm.bmBitsPixel == 32;
  // The list keeps its bitmaps selected: work on a copy of them.
  HBITMAP copy = HBITMAP(CopyImage(source, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!copy) return has32;
  // The list keeps its images together in one bitmap; this rectangle is where the wanted one lies.
  const TRect& r = *reinterpret_cast<const TRect*>(&info.rcImage);
  ADest->SetSize(r.Width(), r.Height());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, copy);
  BitBlt(ADest->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), dc, r.Left, r.Top, SRCCOPY);
  // The copy must be deselected before it can be deleted, hence the order of these three calls.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(copy);
  ADest->NotifyChanged();
  return has32;
}

// Paints AColor where the mask is transparent and the pixel AOffset up and
// left of it is not (a shadow or highlight beside the glyph); with AGrow the
// image grows by AOffset at right and bottom to hold it.
void Emboss(TcxBitmap* AImage, TcxBitmap* AMask, Integer AOffset, bool AGrow, TColor AColor) {
  const Integer w = AImage->Width(), h = AImage->Height();
  // Works from copies of the pixels, so growing the image below, which clears it, loses nothing.
  // The mask must have the image's size before growth.
  TRGBColors img, mask;
  AImage->GetPixels(img);
  AMask->GetPixels(mask);
  // The arrays run bottom row first, while x and y here count from the top left.
  auto at = [&](const TRGBColors& v, Integer x, Integer y) { return cxQuadValue(v[size_t(h - 1 - y) * size_t(w) + size_t(x)]); };
  auto opaqueAt = [&](Integer x, Integer y) {
    return x >= 0 && y >= 0 && x < w && y < h && at(mask, x, y) != 0xFFFFFFFFu;
  };
  const Integer nw = AGrow ? w + AOffset : w, nh = AGrow ? h + AOffset : h;
  const uint32_t color = cxQuadValue(cxColorToRGBQuad(AColor, 255));
  TRGBColors out(size_t(nw) * size_t(nh));
  for (Integer y = 0; y < nh; ++y)
    for (Integer x = 0; x < nw; ++x) {
      const bool inside = x < w && y < h;
      uint32_t v = inside ? at(img, x, y) : 0;
      // With offset 1, an opaque pixel at (4, 4) colours (5, 5) if that one is transparent. Or-ing
      // the colour in works because the caller has already zeroed the transparent pixels.
      if ((!inside || !opaqueAt(x, y)) && opaqueAt(x - AOffset, y - AOffset)) v |= color;
      out[size_t(nh - 1 - y) * size_t(nw) + size_t(x)] = cxQuadFromValue(v);
    }
  if (AGrow) AImage->SetSize(nw, nh);
  AImage->SetPixels(out);
}

}  // namespace

// Builds the picture off screen: background, image and mask go into the scratch bitmaps, the
// effect is applied to the image, and the finished composition is copied to DC in one step. A
// glyph takes precedence over the image list. Parts of the glyph outside ADestRect are cut off.
void cxDrawGlyphOrImage(HDC DC, TRect AGlyphRect, const TRect& ADestRect, TBitmap* AGlyph,
                        TCustomImageList* AImageList, Integer AImageIndex, TcxGlyphEffectMode ADrawMode,
                        bool AUseGlyphTransparentColor, TColor ATransparentColor, TBrush* ABackgroundBrush,
                        bool ASmoothStretch) {
  const bool useGlyph = cxHasGlyph(AGlyph);
  if (!useGlyph && !cxHasImage(AImageList, AImageIndex)) return;
  if (IsRectEmpty(ADestRect)) return;

  // Composition: the background the glyph is blended onto.
  TcxBitmap* comp = Scratch(0, ADestRect.Width(), ADestRect.Height());
  HDC cdc = comp->Canvas()->Handle();
  if (ABackgroundBrush) {
    RECT r{0, 0, ADestRect.Width(), ADestRect.Height()};
    ::FillRect(cdc, &r, ABackgroundBrush->Handle());
  } else {
    BitBlt(cdc, 0, 0, ADestRect.Width(), ADestRect.Height(), DC, ADestRect.Left, ADestRect.Top, SRCCOPY);
  }
  // From here on the rectangle is relative to the composition bitmap: a glyph at 14 in a
  // destination starting at 10 is drawn at 4.
  OffsetRect(AGlyphRect, -ADestRect.Left, -ADestRect.Top);

  // The image, with alpha only when some pixel has it.
  TcxBitmap* image;
  bool hasAlpha;
  if (useGlyph) {
    image = Scratch(1, AGlyph->Width(), AGlyph->Height());
    TRGBColors px;
    cxGetBitmapPixels(AGlyph, true, px);
    cxSetBitmapPixels(image, px, true);
    hasAlpha = AGlyph->PixelFormat() == pf32bit;
  } else {
    image = Scratch(1, AImageList->Width(), AImageList->Height());
    auto* cxList = dynamic_cast<TcxImageList*>(AImageList);
    // Stays null for another kind of list or an index beyond the stored items; the system image
    // list is then the source.
    TcxImageInfoItem* stored = cxList && AImageIndex < cxList->ImageInfos()->Count()
                                   ? cxList->ImageInfos()->Info(AImageIndex)
                                   : nullptr;
    if (stored && stored->Image()->PixelFormat() == pf32bit) {
      // The image as it was added, alpha and all.
      TRGBColors px;
      cxGetBitmapPixels(stored->Image(), true, px);
      image->SetSize(stored->Image()->Width(), stored->Image()->Height());
      cxSetBitmapPixels(image, px, true);
      hasAlpha = true;
    } else {
      hasAlpha = ExtractFromImageList(AImageList->Handle(), AImageIndex, false, image);
    }
  }
  // A 32-bit image with zero alpha throughout would blend to nothing, so it is treated as opaque
  // and masked by colour instead.
  hasAlpha = hasAlpha && image->HasAlphaChannel();
  if (!hasAlpha) image->ApplyPixelOperation(pxoOpaque);

  // The mask: white where transparent.
  TcxBitmap* mask = Scratch(2, image->Width(), image->Height());
  // Copied after the opaque step, so without an alpha channel each pixel has alpha 255 here.
  // Opaque black thus differs from the mask's background of 0 and is not mistaken for transparent.
  CopyPixels(mask, image);
  if (!hasAlpha) {
    if (!useGlyph) {
      TcxBitmap listMask(image->Width(), image->Height());
      ExtractFromImageList(AImageList->Handle(), AImageIndex, true, &listMask);
      // Turns the list mask's white into 0xFFFFFFFF and leaves black at 0, so that the complement
      // below clears whole pixels, alpha included.
      listMask.ApplyPixelOperation(pxoRecoverAlpha);
      // M := M and not the list's mask: the list's transparent pixels become
      // all zero, which is the mask's background.
      TRGBColors m, lm;
      mask->GetPixels(m);
      listMask.GetPixels(lm);
      for (size_t i = 0; i < m.size() && i < lm.size(); ++i) m[i] = cxQuadFromValue(cxQuadValue(m[i]) & ~cxQuadValue(lm[i]));
      mask->SetPixels(m);
    }
    if (ATransparentColor != clNone) mask->AddTransparentColor(ATransparentColor);
    if (AUseGlyphTransparentColor && useGlyph) mask->AddTransparentColor(AGlyph->TransparentColor() & 0xFFFFFF);
  }
  mask->ApplyPixelOperation(pxoMask);
  {
    // I := I and not M: transparent pixels become all zero.
    TRGBColors i, m;
    image->GetPixels(i);
    mask->GetPixels(m);
    // The zeroed pixels equal the image's background, so the gray and lighten effects below skip
    // them, and Emboss can or its colour into them.
    for (size_t k = 0; k < i.size(); ++k) i[k] = cxQuadFromValue(cxQuadValue(i[k]) & ~cxQuadValue(m[k]));
    image->SetPixels(i);
  }

  Byte constAlpha = 255;
  switch (ADrawMode) {
    case gemNormal: break;
    case gemDisabled:
      if (hasAlpha) {
        image->ApplyPixelOperation(pxoDisableGray);
        // Fades the whole image to 151 / 255, about 59 percent, on top of its own alpha.
        constAlpha = 151;
      } else {
        image->ApplyPixelOperation(pxoDisabledGray);
        // The highlight comes after the graying, which would otherwise change its colour too.
        Emboss(image, mask, 1, false, clBtnHighlight);
      }
      break;
    case gemFaded:
      image->ApplyPixelOperation(pxoFadeGray);
      constAlpha = 64;
      break;
    case gemGray: image->ApplyPixelOperation(pxoAverageGray); break;
    case gemDimmed: image->ApplyPixelOperation(pxoLighten); break;
    case gemShadow:
      Emboss(image, mask, 2, true, clBtnShadow);
      // The rectangle grows with the image so that the shadow causes no extra scaling, then moves
      // up and left by one to keep the pair centred: 0..16 becomes -1..17.
      AGlyphRect.Right += 2;
      AGlyphRect.Bottom += 2;
      OffsetRect(AGlyphRect, -1, -1);
      break;
  }
  image->AlphaBlendTo(comp, AGlyphRect, constAlpha, ASmoothStretch);
  cxPaintBitmap(DC, comp, ADestRect, SRCCOPY);
}
