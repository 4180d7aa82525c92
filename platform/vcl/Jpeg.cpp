#include "Jpeg.h"
#include <algorithm>
#include <cstring>
#include "JpegCodec.h"
#include "Streams.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TJPEGImage, TGraphic)
TOVANI_IMPLEMENT_CLASS(EJPEG, EInvalidGraphic)
TOVANI_IMPLEMENT_CLASS(EJPEGUnsupported, EJPEG)

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const { return FData.empty() && !FBitmap; }

Integer TJPEGImage::Width() const {
  if (FBitmap) return FBitmap->Width();
  return FWidth >> FScale;
}

Integer TJPEGImage::Height() const {
  if (FBitmap) return FBitmap->Height() + FRowsBelow;
  return FHeight >> FScale;
}

void TJPEGImage::FreeBitmap() {
  FBitmap.reset();
  FRowsBelow = 0;
  FLastRow.reset();
  for (TDrawnScale& d : FDrawn) d = TDrawnScale();
  FLastDrawn = -1;
  FDecodeError.clear();
}

namespace {
const int kScaleDenominators[] = {1, 2, 4, 8};

// What decoding the data (DIBNeeded) takes at its peak: libjpeg's buffers
// beside the decoded rows while it decodes, then the rows beside the 24-bit
// bitmap they are copied into.
int64_t DecodeMemory(const uint8_t* data, size_t size, int denominator, bool grayscale) {
  jpegcodec::DecodeSize d;
  std::string error;
  if (!jpegcodec::MeasureDecode(data, size, denominator, grayscale, d, error)) return 0;
  return d.PixelBytes() + std::max(d.DecoderBytes, DibImageBytes(d.Width, d.Height, 24));
}
}  // namespace

void TJPEGImage::LoadFromData(const uint8_t* data, size_t size) { SetData(data, size, nullptr); }

void TJPEGImage::SetData(const uint8_t* data, size_t size, std::vector<uint8_t>* Read) {
  int w = 0, h = 0, comps = 0;
  std::string error;
  bool unsupported = false;
  if (!jpegcodec::ReadInfo(data, size, w, h, comps, error, &unsupported)) {
    if (unsupported) throw EJPEGUnsupported(error);
    throw EJPEG(error);
  }
  // The picture is decoded when it is first drawn: what that takes is asked
  // now, while its data comes in, beside the copy of the data kept (data
  // read from a stream was asked for as it was read, and is kept as it is).
  if (GraphicMemoryScoped())
    GraphicMemoryRequest((Read ? 0 : int64_t(size)) +
                         DecodeMemory(data, size, kScaleDenominators[FScale], FGrayscale || FPixelFormat == jf8Bit));
  if (Read) FData = std::move(*Read);
  else FData.assign(data, data + size);
  FWidth = w;
  FHeight = h;
  FreeBitmap();
  Changed(this);
}

void CheckJPEGData(const uint8_t* data, size_t size) {
  // Decoded row by row: libjpeg's own buffers are what it takes.
  jpegcodec::DecodeSize d;
  std::string headerError;
  if (GraphicMemoryScoped() && jpegcodec::MeasureDecode(data, size, 1, false, d, headerError))
    GraphicMemoryRequest(d.DecoderBytes);
  std::string error;
  if (!jpegcodec::Check(data, size, error)) throw EJPEG(error.empty() ? "JPEG 图片数据已损坏" : error);
}

void TJPEGImage::LoadFromStream(TStream* stream) {
  int64_t available = stream->Size() - stream->Position();
  if (available <= 0) throw EJPEG("JPEG 图片数据为空或不完整");
  if (available > (int64_t(256) << 20)) throw EJPEG("JPEG 图片数据太大，无法读取");
  GraphicMemoryRequest(available);
  // Read once and kept as read: a photo of a few megabytes is not copied
  // again on its way in.
  std::vector<uint8_t> data(static_cast<size_t>(available));
  stream->ReadBuffer(data.data(), LongInt(data.size()));
  SetData(data.data(), data.size(), &data);
}

void TJPEGImage::SaveToStream(TStream* stream) {
  JPEGNeeded();
  if (!FData.empty()) stream->WriteBuffer(FData.data(), LongInt(FData.size()));
}

void TJPEGImage::DIBNeeded() {
  if (FBitmap || FData.empty()) return;
  TDecoded d;
  if (FDrawn[FScale].Decoded.Bitmap) {
    // A draw decoded the whole picture: that becomes the bitmap.
    d = std::move(FDrawn[FScale].Decoded);
  } else {
    Decode(kScaleDenominators[FScale], d);
  }
  // The bitmap serves every draw from now on.
  for (TDrawnScale& drawn : FDrawn) drawn.Decoded = TDecoded();
  FBitmap = std::move(d.Bitmap);
  FRowsBelow = d.RowsBelow;
  FLastRow = std::move(d.LastRow);
}

void TJPEGImage::Decode(int Denominator, TDecoded& Into) {
  if (!FDecodeError.empty()) throw EJPEG(FDecodeError);
  const bool grayscale = FGrayscale || FPixelFormat == jf8Bit;
  if (GraphicMemoryScoped()) GraphicMemoryRequest(DecodeMemory(FData.data(), FData.size(), Denominator, grayscale));
  jpegcodec::Image img;
  std::string error;
  if (!jpegcodec::Decode(FData.data(), FData.size(), Denominator, grayscale, FPerformance == jpBestSpeed, img, error)) {
    // (Data that cannot be decoded at one scale cannot be at any: the
    // scales differ only in the last steps, which refuse nothing.)
    FDecodeError = error.empty() ? "JPEG 图片数据已损坏" : error;
    throw EJPEG(FDecodeError);
  }
  // A damaged picture whose data reached only its first rows (a frame of
  // 8192 x 8192 in a file of 15 KB) keeps those: the rows below, which no
  // data reached, are all like the last of them, and neither making them
  // nor drawing them needs hundreds of megabytes of the same row.
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(img.Width, img.Rows);
  size_t srcStride = size_t(img.Width) * size_t(img.Components);
  for (int y = 0; y < img.Rows; ++y) {
    auto* dst = static_cast<uint8_t*>(bmp->ScanLine(y));
    const uint8_t* src = img.Pixels.data() + srcStride * size_t(y);
    if (img.Components == 3) {
      std::memcpy(dst, src, srcStride);
    } else {
      for (int x = 0; x < img.Width; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = src[x];
    }
  }
  Into.RowsBelow = img.Height - img.Rows;
  Into.LastRow.reset();
  if (Into.RowsBelow > 0) {
    Into.LastRow = std::make_unique<TBitmap>();
    Into.LastRow->SetPixelFormat(pf24bit);
    Into.LastRow->SetSize(img.Width, 1);
    std::memcpy(Into.LastRow->ScanLine(0), bmp->ScanLine(img.Rows - 1), size_t(img.Width) * 3);
  }
  Into.Bitmap = std::move(bmp);
}

TBitmap* TJPEGImage::Bitmap() {
  DIBNeeded();
  if (FBitmap && FRowsBelow > 0) {
    // The whole bitmap is asked for (its pixels read or changed): the rows
    // below those the data reached are made now.
    const Integer held = FBitmap->Height(), width = FBitmap->Width();
    GraphicMemoryRequest(DibImageBytes(width, held + FRowsBelow, 24));
    FBitmap->SetHeight(held + FRowsBelow);
    const size_t rowBytes = size_t(width) * 3;
    const auto* last = static_cast<const uint8_t*>(FBitmap->ScanLine(held - 1));
    for (Integer y = held; y < held + FRowsBelow; ++y) std::memcpy(FBitmap->ScanLine(y), last, rowBytes);
    FRowsBelow = 0;
    FLastRow.reset();
  }
  return FBitmap.get();
}

void TJPEGImage::JPEGNeeded() {
  if (!FData.empty() || !FBitmap || FBitmap->Empty()) return;
  // Compress a 24-bit copy of the bitmap.
  TBitmap copy;
  copy.Assign(FBitmap.get());
  copy.SetPixelFormat(pf24bit);
  int w = copy.Width(), h = copy.Height();
  std::vector<uint8_t> rows;
  int comps = FGrayscale ? 1 : 3;
  rows.resize(size_t(w) * size_t(comps) * size_t(h));
  for (int y = 0; y < h; ++y) {
    auto* src = static_cast<const uint8_t*>(copy.ScanLine(y));
    uint8_t* dst = rows.data() + size_t(w) * size_t(comps) * size_t(y);
    if (comps == 3) {
      std::memcpy(dst, src, size_t(w) * 3);
    } else {
      for (int x = 0; x < w; ++x) dst[x] = uint8_t((src[x * 3] * 29 + src[x * 3 + 1] * 150 + src[x * 3 + 2] * 77) >> 8);
    }
  }
  std::string error;
  std::vector<uint8_t> out;
  if (!jpegcodec::Encode(w, h, comps, rows.data(), size_t(w) * size_t(comps), FQuality, FProgressive, out, error))
    throw EJPEG(error);
  FData = std::move(out);
  FWidth = w;
  FHeight = h;
}

void TJPEGImage::SetGrayscale(bool v) {
  if (v == FGrayscale) return;
  JPEGNeeded();
  FGrayscale = v;
  if (!FData.empty()) FreeBitmap();
  Changed(this);
}

void TJPEGImage::SetScale(TJPEGScale v) {
  if (v == FScale) return;
  JPEGNeeded();
  FScale = v;
  if (!FData.empty()) FreeBitmap();
  Changed(this);
}

void TJPEGImage::SetPerformance(TJPEGPerformance v) {
  if (v == FPerformance) return;
  JPEGNeeded();
  FPerformance = v;
  if (!FData.empty()) FreeBitmap();
  Changed(this);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat v) {
  if (v == FPixelFormat) return;
  JPEGNeeded();
  FPixelFormat = v;
  if (!FData.empty()) FreeBitmap();
  Changed(this);
}

const TJPEGImage::TDecoded* TJPEGImage::Drawn(Integer Width, Integer Height) {
  if (FData.empty()) {
    // A picture assigned from a bitmap is that bitmap until it is compressed.
    return nullptr;
  }
  // The smallest scale that still has a pixel for each pixel drawn (libjpeg
  // rounds a scaled size up). The picture's own scale comes first: a scale
  // asked for the picture is never undone by drawing it larger.
  const int own = kScaleDenominators[FScale];
  int wanted = own;
  for (int d = own * 2; d <= 8; d *= 2) {
    const int64_t w = (int64_t(FWidth) + d - 1) / d, h = (int64_t(FHeight) + d - 1) / d;
    if (w < std::abs(int64_t(Width)) || h < std::abs(int64_t(Height))) break;
    wanted = d;
  }
  // The whole picture, once asked for (its pixels read or changed), serves
  // every draw. Otherwise what the last draw at each scale decoded is kept
  // for the next draw at that scale, as far as the sizes stay in use: when
  // the picture is drawn at another scale, a larger decoding that served
  // one run of draws only (a print or a zoom at full size, once) is let go
  // rather than held beside the smaller one; one the picture came back to
  // (a preview and its print, a page at 200% and its thumbnail, in turn)
  // is kept, so that every turn does not decode it again. Smaller ones
  // take a quarter of the next larger at most: all of them together hold
  // a third more than the largest.
  if (FBitmap) return nullptr;
  int scale = 0;
  while (kScaleDenominators[scale] != wanted) ++scale;
  if (scale != FLastDrawn) {
    for (int larger = 0; larger < scale; ++larger)
      if (FDrawn[larger].Runs < 2) FDrawn[larger].Decoded = TDecoded();
    ++FDrawn[scale].Runs;
    FLastDrawn = scale;
  }
  TDecoded& kept = FDrawn[scale].Decoded;
  if (!kept.Bitmap) {
    TDecoded decoded;
    Decode(wanted, decoded);
    kept = std::move(decoded);
  }
  return &kept;
}

void TJPEGImage::DrawNeeded(Integer Width, Integer Height) { Drawn(Width, Height); }

void TJPEGImage::StretchDrawWith(const TRect& rect, const TStretchBitmap& Stretch) {
  // A picture that cannot be decoded paints nothing: an error raised out of
  // a paint would come back with every repaint its own message box caused.
  // Those who need the pixels learn why from DIBNeeded or Bitmap.
  const TDecoded* reduced = nullptr;
  try {
    reduced = Drawn(rect.Width(), rect.Height());
  } catch (const EJPEG&) {
    return;
  }
  TBitmap* bitmap = reduced ? reduced->Bitmap.get() : FBitmap.get();
  const Integer rowsBelow = reduced ? reduced->RowsBelow : FRowsBelow;
  TBitmap* lastRow = reduced ? reduced->LastRow.get() : FLastRow.get();
  if (!bitmap) return;
  if (rowsBelow == 0) {
    Stretch(rect, bitmap);
    return;
  }
  // The rows kept take their share of the rectangle; the rows below them,
  // all alike, are the last row kept stretched over the rest.
  const Integer held = bitmap->Height();
  const Integer split = rect.Top + Integer(int64_t(rect.Height()) * held / (held + rowsBelow));
  Stretch(TRect(rect.Left, rect.Top, rect.Right, split), bitmap);
  Stretch(TRect(rect.Left, split, rect.Right, rect.Bottom), lastRow);
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect) {
  StretchDrawWith(rect, [canvas](const TRect& r, TBitmap* b) { canvas->StretchDraw(r, b); });
}

void TJPEGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    FData = j->FData;
    FWidth = j->FWidth;
    FHeight = j->FHeight;
    FQuality = j->FQuality;
    FGrayscale = j->FGrayscale;
    FScale = j->FScale;
    FPerformance = j->FPerformance;
    FPixelFormat = j->FPixelFormat;
    FProgressive = j->FProgressive;
    FreeBitmap();
    if (FData.empty() && j->FBitmap) {
      FBitmap = std::make_unique<TBitmap>();
      FBitmap->Assign(j->FBitmap.get());
    }
    Changed(this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    // Compressed when the data is first needed (SaveToStream).
    FData.clear();
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->Assign(b);
    FWidth = b->Width();
    FHeight = b->Height();
    FScale = jsFullSize;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->Assign(Bitmap());
    return;
  }
  TGraphic::AssignTo(dest);
}
