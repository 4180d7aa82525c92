// JPEG pictures: TJPEGImage keeps the compressed data and decodes it into a
// bitmap when it is drawn (libjpeg through JpegCodec.h).
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "Graphics.h"

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGPixelFormat { jf24Bit, jf8Bit };
using TJPEGQualityRange = Integer;   // 1..100

class TJPEGImage : public TGraphic {
  TOVANI_CLASS(TJPEGImage, TGraphic)
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  void Assign(TPersistent* source) override;

  bool Empty() const override;
  Integer Width() const override;
  Integer Height() const override;
  // The size of a JPEG follows its data.
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}

  // Reads the JPEG from the stream's position to its end (EJPEG, with a
  // Chinese text for the user, for data that is not a sound JPEG).
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void LoadFromData(const uint8_t* data, size_t size);
  void ReadData(TStream* stream) override;
  void WriteData(TStream* stream) override;

  // Decoded picture, made on demand (EJPEG for data that cannot be decoded;
  // a picture that failed once is not decoded again until its data changes).
  // Damaged data whose rows below what arrived are all alike keeps only the
  // rows down to there: drawing stretches the last of them over the rest,
  // and Bitmap makes the rest only when asked for the whole bitmap.
  void DIBNeeded();
  // Compressed data, made from the bitmap of an assigned picture on demand.
  void JPEGNeeded();
  void Compress() { JPEGNeeded(); }
  TBitmap* Bitmap();
  const std::vector<uint8_t>& Data() const { return FData; }
  // Draws the picture into rect through Stretch, which draws a whole bitmap
  // stretched into a rectangle (Draw uses the canvas's own stretching, a
  // printed report a smoother one): the decoded bitmap, or, when only the
  // rows the data reached were kept, those in their share of rect and the
  // last of them over the rest. Nothing for data that cannot be decoded.
  // A picture drawn smaller than it is (a photo in a page a few hundred
  // pixels wide) is decoded at the smallest of libjpeg's scales (1/2, 1/4,
  // 1/8 of the picture's size) that still has a pixel for each pixel drawn,
  // and what was decoded is kept for the next draw; Bitmap and the
  // picture's size stay those of the whole picture.
  using TStretchBitmap = std::function<void(const TRect& Rect, TBitmap* Bitmap)>;
  void StretchDrawWith(const TRect& rect, const TStretchBitmap& Stretch);
  // Decodes what drawing the picture into a rectangle of Width x Height
  // takes, as StretchDrawWith will (EJPEG for data that cannot be decoded:
  // a reader can learn that before the picture is shown).
  void DrawNeeded(Integer Width, Integer Height);

  TJPEGQualityRange CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(TJPEGQualityRange v) { FQuality = v < 1 ? 1 : v > 100 ? 100 : v; }
  bool Grayscale() const { return FGrayscale; }
  void SetGrayscale(bool v);
  TJPEGScale Scale() const { return FScale; }
  void SetScale(TJPEGScale v);
  TJPEGPerformance Performance() const { return FPerformance; }
  void SetPerformance(TJPEGPerformance v);
  TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TJPEGPixelFormat v);
  bool ProgressiveEncoding() const { return FProgressive; }
  void SetProgressiveEncoding(bool v) { FProgressive = v; }
  bool Smoothing() const { return FSmoothing; }
  void SetSmoothing(bool v) { FSmoothing = v; }

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void AssignTo(TPersistent* dest) override;

 private:
  // A decoded picture: the rows the data reached, and the count of rows
  // below them, each like the last row kept, which LastRow holds (see
  // DIBNeeded); RowsBelow is 0 when Bitmap holds the whole picture.
  struct TDecoded {
    std::unique_ptr<TBitmap> Bitmap;
    Integer RowsBelow = 0;
    std::unique_ptr<TBitmap> LastRow;
  };
  void FreeBitmap();
  // Takes JPEG data once its header is read; data read from a stream (Read,
  // holding the same bytes) is kept without a copy.
  void SetData(const uint8_t* data, size_t size, std::vector<uint8_t>* Read);
  // Decodes the data at 1/Denominator of its size into Into.
  void Decode(int Denominator, TDecoded& Into);
  // The decoded picture a draw into Width x Height uses (made when needed).
  const TDecoded* Drawn(Integer Width, Integer Height);
  std::vector<uint8_t> FData;
  std::unique_ptr<TBitmap> FBitmap;
  Integer FRowsBelow = 0;
  std::unique_ptr<TBitmap> FLastRow;
  // The picture decoded for drawing, at each of libjpeg's scales (1/1,
  // 1/2, 1/4 and 1/8 of the data's size; no Bitmap: none kept), with the
  // count of the runs of draws that used it, and the scale of the last
  // draw (-1: none since the data came).
  struct TDrawnScale {
    TDecoded Decoded;
    int Runs = 0;
  };
  TDrawnScale FDrawn[4];
  int FLastDrawn = -1;
  std::string FDecodeError;   // why the data could not be decoded
  Integer FWidth = 0, FHeight = 0;   // of the data at full size
  TJPEGQualityRange FQuality = 90;
  bool FGrayscale = false;
  bool FProgressive = false;
  bool FSmoothing = true;
  TJPEGScale FScale = jsFullSize;
  TJPEGPerformance FPerformance = jpBestQuality;
  TJPEGPixelFormat FPixelFormat = jf24Bit;
};

TOVANI_EXCEPTION(EJPEG, EInvalidGraphic)
// A legal JPEG picture of a kind the decoder does not read (12-bit samples,
// lossless or hierarchical coding): its message says what is not supported.
TOVANI_EXCEPTION(EJPEGUnsupported, EJPEG)

// Decodes JPEG data whole, keeping nothing, for readers that hand the data
// on to a decoder that must not see damaged data: EJPEG with the message
// TJPEGImage gives when it cannot decode the same data.
void CheckJPEGData(const uint8_t* data, size_t size);
