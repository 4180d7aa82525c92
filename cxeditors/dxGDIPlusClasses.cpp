#include "dxGDIPlusClasses.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <ole2.h>
#include <zlib.h>

#include "Classes.h"
#include "Jpeg.h"
#include "Streams.h"

TOVANI_IMPLEMENT_CLASS(TdxGPBase, TObject)
TOVANI_IMPLEMENT_CLASS(TdxGPImage, TdxGPBase)
TOVANI_IMPLEMENT_CLASS(TdxGPNullImage, TdxGPImage)
TOVANI_IMPLEMENT_CLASS_FACTORY(TdxPNGImage, TGraphic)

namespace {

bool GImageClassIsGdiPlus = false;
CLSID GPngEncoderClassId{};
Integer GClassesUnitCounter = 0;

bool IsZeroClassId(const CLSID& AId) {
  static const CLSID zero{};
  return std::memcmp(&AId, &zero, sizeof(CLSID)) == 0;
}

void EnsurePngEncoderClassId() {
  if (IsZeroClassId(GPngEncoderClassId)) FindEncoderClassId("image/png", GPngEncoderClassId);
}

// The header of every block from TdxGPBase::operator new: which allocator
// made it, so that a block outliving GDI+ is still freed by its maker.
constexpr size_t kBlockHeader = 16;

bool IsPngSignature(const uint8_t* AData, size_t ASize) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return ASize >= 8 && std::memcmp(AData, sig, 8) == 0;
}

// Reads a bitmap's pixels as 32-bit top-down colours.
bool ReadBitmapPixels(TBitmap* ABitmap, std::vector<uint32_t>& APixels) {
  Integer w = ABitmap->Width(), h = ABitmap->Height();
  APixels.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
  if (APixels.empty()) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  int lines = GetDIBits(dc, ABitmap->Handle(), 0, UINT(h), APixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != 0) return true;
  if (ABitmap->PixelFormat() != pf32bit) return false;
  for (Integer y = 0; y < h; ++y) std::memcpy(&APixels[size_t(y) * size_t(w)], ABitmap->ScanLine(y), size_t(w) * 4);
  return true;
}

// Limits on what is handed to GDI+: it keeps a decoded picture twice (the
// decoder's frame and the bitmap made of it) at 4 bytes a pixel, so a header
// declaring a huge picture in a few bytes must be refused before decoding.
constexpr int64_t kMaxImageDataSize = int64_t(256) << 20;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// What GDI+ holds for each pixel of a picture it reads: its decoder's frame
// and the bitmap made of it, at 4 bytes a pixel each.
constexpr int64_t kGdiPlusBytesPerPixel = 8;

[[noreturn]] void TooLarge() { throw EInvalidGraphic("图片太大"); }
// Data GDI+ must not see, and data GDI+ could not read.
[[noreturn]] void Damaged() { throw EInvalidGraphic("图片数据已损坏"); }

void CheckPixelCount(int64_t AWidth, int64_t AHeight) {
  if (AWidth > 0 && AHeight > 0 && AWidth * AHeight > kMaxImagePixels) TooLarge();
}
// The same, noting the largest picture the data declares in ALargest.
void CheckPixelCount(int64_t AWidth, int64_t AHeight, int64_t& ALargest) {
  CheckPixelCount(AWidth, AHeight);
  if (AWidth > 0 && AHeight > 0) ALargest = std::max(ALargest, AWidth * AHeight);
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint32_t Le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }

// The chunks of a PNG up to its end chunk, checked as the program's own PNG
// reader checks them: the header first, every chunk inside the data with
// its CRC right. GDI+ is handed no chunk running past the end of the data
// and no damaged image data, and refuses what the other reader refuses.
void CheckPng(const uint8_t* d, size_t n, int64_t& largest) {
  size_t i = 8;
  for (bool first = true;; first = false) {
    if (i > n || n - i < 12) Damaged();
    const uint32_t len = Be32(d + i);
    const uint8_t* type = d + i + 4;
    if (len > 0x7FFFFFFFu || len > n - i - 12) Damaged();
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || len < 13) Damaged();
      CheckPixelCount(Be32(type + 4), Be32(type + 8), largest);
    }
    if (uint32_t(crc32(0, type, uInt(len) + 4)) != Be32(type + 4 + len)) Damaged();
    i += size_t(len) + 12;
    if (std::memcmp(type, "IEND", 4) == 0) return;
  }
}

// A bitmap file: its headers inside the data, its size within the limit and,
// uncompressed, its rows inside the data.
void CheckBmp(const uint8_t* d, size_t n, int64_t& largest) {
  if (n < 26) Damaged();
  const uint32_t offset = Le32(d + 10), headerSize = Le32(d + 14);
  if (headerSize < 12 || headerSize > n - 14 || offset > n) Damaged();
  int64_t w, h, bits, compression = 0;
  if (headerSize == 12) {
    w = Le16(d + 18);
    h = int16_t(Le16(d + 20));
    bits = Le16(d + 24);
  } else {
    if (headerSize < 16) Damaged();
    w = int32_t(Le32(d + 18));
    h = int32_t(Le32(d + 22));
    bits = Le16(d + 28);
    if (headerSize >= 20) compression = Le32(d + 30);
  }
  h = h < 0 ? -h : h;
  if (w <= 0 || h == 0 || bits == 0 || bits > 32) Damaged();
  CheckPixelCount(w, h, largest);
  if (compression == BI_RGB || compression == BI_BITFIELDS) {
    const int64_t stride = (w * bits + 31) / 32 * 4;
    if (int64_t(offset) + stride * h > int64_t(n)) Damaged();
  }
}

// The logical screen and every frame of a GIF (each frame is decoded whole).
void CheckGifSize(const uint8_t* d, size_t n, int64_t& largest) {
  if (n < 13) return;
  CheckPixelCount(Le16(d + 6), Le16(d + 8), largest);
  size_t i = 13;
  if (d[10] & 0x80) i += size_t(3) << ((d[10] & 7) + 1);
  auto skipSubBlocks = [&] {
    while (i < n && d[i] != 0) i += size_t(d[i]) + 1;
    ++i;
  };
  while (i < n) {
    if (d[i] == 0x21) {   // extension: label, then data sub-blocks
      i += 2;
      skipSubBlocks();
    } else if (d[i] == 0x2C && i + 10 <= n) {   // image descriptor
      CheckPixelCount(Le16(d + i + 5), Le16(d + i + 7), largest);
      uint8_t flags = d[i + 9];
      i += 10;
      if (flags & 0x80) i += size_t(3) << ((flags & 7) + 1);
      ++i;   // LZW code size
      skipSubBlocks();
    } else {
      return;   // trailer or damage: GDI+ decides
    }
  }
}

// Where the frame header of a JPEG (any SOFn marker) starts, with at
// least its size inside the data; 0 for none.
size_t JpegFrameHeader(const uint8_t* d, size_t n) {
  size_t i = 2;
  while (i + 4 <= n && d[i] == 0xFF) {
    uint8_t m = d[i + 1];
    if (m == 0xFF) {   // fill byte
      ++i;
      continue;
    }
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      i += 2;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return 0;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return i + 9 <= n ? i : 0;
    i += 2 + Be16(d + i + 2);
  }
  return 0;
}

void CheckJpegSize(const uint8_t* d, size_t n, int64_t& largest) {
  if (const size_t i = JpegFrameHeader(d, n)) CheckPixelCount(Be16(d + i + 7), Be16(d + i + 5), largest);
}

// A JPEG of printing inks (four components: CMYK or YCCK).
bool IsJpegOfInks(const uint8_t* d, size_t n) {
  if (n < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return false;
  const size_t i = JpegFrameHeader(d, n);
  return i && i + 10 <= n && d[i + 9] == 4;
}

// A TIFF as GDI+ will read it: GDI+ follows the header's and each
// directory's offsets, the values kept out of line, every strip and tile and
// the sub-directories (sub-images, Exif, GPS, interoperability) without
// checking them, and damaged ones ended the process. So every directory GDI+
// will reach must lie inside the data, each of its entries must be of a type
// known here, its out-of-line values must lie inside the data, and an image
// directory must have its width and height and its strips or tiles, each
// with a byte count, all inside the data. The chains of directories must end.
// Anything else is damaged. The first image's size is held to the pixel limit.
void CheckTiff(const uint8_t* d, size_t n, int64_t& largest) {
  if (n < 8) Damaged();
  const bool le = d[0] == 'I';
  auto u16 = [&](uint64_t o) -> uint32_t { return le ? Le16(d + o) : Be16(d + o); };
  auto u32 = [&](uint64_t o) -> uint32_t { return le ? Le32(d + o) : Be32(d + o); };
  // Bytes of one value of each field type; 0 for a type not known here
  // (8-byte offsets and the like).
  auto typeSize = [](uint32_t type) -> uint64_t {
    static const uint8_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(sizes) ? sizes[type] : 0;
  };
  // A directory to check and whether it describes an image (the main chain
  // and sub-images) or only holds tags (Exif, GPS, interoperability).
  struct TDir {
    uint64_t At;
    bool Image;
  };
  std::vector<TDir> pending{{u32(4), true}};
  std::vector<uint64_t> seen;
  constexpr size_t kMaxDirectories = 4096;
  bool first = true;
  if (pending[0].At == 0) Damaged();   // no directory at all
  while (!pending.empty()) {
    TDir dir = pending.back();
    pending.pop_back();
    for (uint64_t ifd = dir.At; ifd != 0;) {
      if (ifd < 8 || ifd > n - 2 || seen.size() >= kMaxDirectories ||
          std::find(seen.begin(), seen.end(), ifd) != seen.end())
        Damaged();
      seen.push_back(ifd);
      const uint64_t count = u16(ifd);
      if (count == 0 || ifd + 2 + count * 12 + 4 > n) Damaged();
      int64_t w = 0, h = 0;
      // A list of numbers (offsets, byte counts) and where it lies.
      struct TList {
        uint32_t Type = 0;
        uint64_t Count = 0, At = 0;
        bool Present = false;
      } offsets[3], sizes[3];   // strips, tiles, an old-style JPEG stream
      auto item = [&](const TList& l, uint64_t i) -> uint64_t {
        return l.Type == 3 ? u16(l.At + i * 2) : u32(l.At + i * 4);
      };
      for (uint64_t e = 0; e < count; ++e) {
        const uint64_t o = ifd + 2 + e * 12;
        const uint32_t tag = u16(o), type = u16(o + 2);
        const uint64_t size = typeSize(type);
        if (size == 0) Damaged();
        const uint64_t values = u32(o + 4), bytes = values * size;
        const uint64_t at = bytes > 4 ? u32(o + 8) : o + 8;
        if (bytes > 4 && (at > n || bytes > n - at)) Damaged();
        const bool number = type == 3 || type == 4;
        const TList list{type, values, at, true};
        switch (tag) {
          case 256:
          case 257:
            if (!number || values != 1) Damaged();
            (tag == 256 ? w : h) = type == 3 ? u16(o + 8) : u32(o + 8);
            break;
          case 273: case 279: case 324: case 325:
            if (!number || values == 0) Damaged();
            (tag == 273 ? offsets[0] : tag == 279 ? sizes[0] : tag == 324 ? offsets[1] : sizes[1]) = list;
            break;
          case 513: case 514:
            if (!number || values != 1) Damaged();
            (tag == 513 ? offsets[2] : sizes[2]) = list;
            break;
          case 330: case 34665: case 34853: case 40965:   // sub-directories
            if (type != 4 && type != 13) Damaged();
            for (uint64_t i = 0; i < values; ++i) {
              if (pending.size() >= kMaxDirectories) Damaged();
              pending.push_back({u32(at + i * 4), tag == 330});
            }
            break;
          default:
            break;
        }
      }
      if (dir.Image) {
        if (w <= 0 || h <= 0) Damaged();
        if (first) CheckPixelCount(w, h, largest);
        first = false;
        if (!offsets[0].Present && !offsets[1].Present) Damaged();
      }
      for (int k = 0; k < 3; ++k) {
        if (offsets[k].Present != sizes[k].Present || offsets[k].Count != sizes[k].Count) Damaged();
        for (uint64_t i = 0; i < offsets[k].Count; ++i) {
          const uint64_t start = item(offsets[k], i), length = item(sizes[k], i);
          if (start > n || length > n - start) Damaged();
        }
      }
      ifd = u32(ifd + 2 + count * 12);
      // The directories a sub-directory entry names are single ones.
      if (!dir.Image) break;
    }
  }
}

// An icon or cursor: at least one entry, and every entry inside the data
// with a picture GDI+ can be handed: a sound PNG, or a bitmap header of a
// known kind whose colours, pixels and mask lie inside the entry. The size
// decoded is the entry's own header's, whatever the directory claims.
void CheckIcon(const uint8_t* d, size_t n, int64_t& largest) {
  const size_t count = Le16(d + 4);
  if (count == 0 || 6 + count * 16 > n) Damaged();
  for (size_t e = 0; e < count; ++e) {
    const uint8_t* entry = d + 6 + e * 16;
    const size_t size = Le32(entry + 8), offset = Le32(entry + 12);
    if (offset < 6 + count * 16 || offset > n || size > n - offset) Damaged();
    const uint8_t* img = d + offset;
    if (IsPngSignature(img, size)) {
      CheckPng(img, size, largest);
      continue;
    }
    if (size < 40 || Le32(img) < 40 || Le32(img) > size) Damaged();
    const int64_t w = int32_t(Le32(img + 4)), h2 = int32_t(Le32(img + 8));
    const uint32_t planes = Le16(img + 12), bits = Le16(img + 14), compression = Le32(img + 16);
    const uint32_t used = Le32(img + 32);
    if (w <= 0 || h2 <= 0 || planes != 1 || compression != BI_RGB) Damaged();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Damaged();
    const int64_t h = h2 / 2;
    if (h == 0) Damaged();
    CheckPixelCount(w, h, largest);
    const int64_t colours = bits <= 8 ? (used ? int64_t(used) : int64_t(1) << bits) : 0;
    if (colours > (int64_t(1) << bits)) Damaged();
    const int64_t colourRow = (w * bits + 31) / 32 * 4, maskRow = (w + 31) / 32 * 4;
    if (int64_t(Le32(img)) + colours * 4 + (colourRow + maskRow) * h > int64_t(size)) Damaged();
  }
}

// Refuses picture data whose header declares more pixels than we decode,
// PNG, bitmap, TIFF and icon data whose structure does not hold together,
// and JPEG data the program's own JPEG reader cannot decode; then asks what
// GDI+ takes to decode the largest picture the data declare (formats not
// recognised here are left to GDI+ and ask nothing).
void CheckDeclaredSize(const uint8_t* d, size_t n) {
  int64_t largest = 0;
  if (IsPngSignature(d, n))
    CheckPng(d, n, largest);
  else if (n >= 2 && d[0] == 'B' && d[1] == 'M')
    CheckBmp(d, n, largest);
  else if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    CheckGifSize(d, n, largest);
  else if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    CheckJpegSize(d, n, largest);
    // GDI+'s JPEG decoder ended the process on damaged data: the picture
    // is decoded whole by the program's own reader first, once what GDI+
    // will take has been granted (a few bytes declaring a huge picture are
    // not decoded at all).
    GraphicMemoryRequest(kGdiPlusBytesPerPixel * largest);
    CheckJPEGData(d, n);
    return;
  }
  else if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
    CheckTiff(d, n, largest);
  else if (n >= 4 && (std::memcmp(d, "II+\0", 4) == 0 || std::memcmp(d, "MM\0+", 4) == 0))
    Damaged();   // 8-byte offsets throughout: not checked here, so not handed on
  else if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0)
    CheckIcon(d, n, largest);
  // GDI+ decodes the picture whole as it reads it.
  GraphicMemoryRequest(kGdiPlusBytesPerPixel * largest);
}

}  // namespace

// ---------------------------------------------------------------------------
// GDI+ side objects

void* TdxGPBase::operator new(size_t ASize) {
  bool viaGdiPlus = IsGdiPlusAvailable() && dxGpApi().GdipAlloc;
  void* block = viaGdiPlus ? dxGpApi().GdipAlloc(ASize + kBlockHeader) : std::malloc(ASize + kBlockHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<bool*>(block) = viaGdiPlus;
  return static_cast<char*>(block) + kBlockHeader;
}

void TdxGPBase::operator delete(void* APointer) {
  if (!APointer) return;
  void* block = static_cast<char*>(APointer) - kBlockHeader;
  if (*static_cast<bool*>(block) && IsGdiPlusAvailable() && dxGpApi().GdipFree)
    dxGpApi().GdipFree(block);
  else if (!*static_cast<bool*>(block))
    std::free(block);
  // A GDI+ block whose library is gone went with it.
}

TdxGPImage::~TdxGPImage() {
  if (FHandle && IsGdiPlusAvailable()) dxGpApi().GdipDisposeImage(FHandle);
}

TSize TdxGPImage::Size() const {
  if (!FHandle || !IsGdiPlusAvailable()) return TSize(0, 0);
  float w = 0, h = 0;
  if (dxGpApi().GdipGetImageDimension(FHandle, &w, &h) != 0) return TSize(0, 0);
  return TSize(Integer(w), Integer(h));
}

void TdxGPImage::NewFromPixels(Integer AWidth, Integer AHeight, const uint32_t* APixels, bool AHasAlpha) {
  if (AWidth < 1 || AHeight < 1 || !IsGdiPlusAvailable()) return;
  FPixels.assign(APixels, APixels + size_t(AWidth) * size_t(AHeight));
  if (!AHasAlpha)
    for (uint32_t& p : FPixels) p |= 0xFF000000u;
  dxgp::GpImage* bitmap = nullptr;
  if (dxGpApi().GdipCreateBitmapFromScan0(AWidth, AHeight, AWidth * 4, dxgp::PixelFormat32bppPARGB,
                                          reinterpret_cast<BYTE*>(FPixels.data()), &bitmap) == 0)
    FHandle = bitmap;
}

void TdxGPImage::NewFromBitmap(TBitmap* ABitmap) {
  EnsurePngEncoderClassId();
  std::vector<uint32_t> pixels;
  if (ABitmap) {
    CheckPixelCount(ABitmap->Width(), ABitmap->Height());
    // The bitmap's pixels read out, and the copy the picture keeps.
    GraphicMemoryRequest(2 * DibImageBytes(ABitmap->Width(), ABitmap->Height(), 32));
  }
  if (!ABitmap || !ReadBitmapPixels(ABitmap, pixels)) return;
  NewFromPixels(ABitmap->Width(), ABitmap->Height(), pixels.data(), ABitmap->PixelFormat() == pf32bit);
}

void TdxGPImage::NewFromStream(TStream* AStream) {
  if (!IsGdiPlusAvailable() || AStream->Size() - AStream->Position() < 14) return;
  char head[14];
  AStream->ReadBuffer(head, 14);
  AStream->Seek(-14, soFromCurrent);
  if (head[0] == 'B' && head[1] == 'M') {
    TBitmap bitmap;
    bitmap.LoadFromStream(AStream);
    NewFromBitmap(&bitmap);
  } else {
    ReadImageStream(AStream);
  }
}

void TdxGPImage::ReadImageStream(TStream* AStream) {
  // What remains from the stream's position: a picture that follows a
  // header in its stream is read whole, not cut short by the header's length.
  Int64 size = AStream->Size() - AStream->Position();
  if (size <= 0) return;
  if (size > kMaxImageDataSize) TooLarge();
  GraphicMemoryRequest(size);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, SIZE_T(size));
  if (!block) TooLarge();
  // The block is freed on every path, also when the data is refused.
  std::unique_ptr<void, decltype(&GlobalFree)> owner(block, &GlobalFree);
  void* data = GlobalLock(block);
  LongInt read = data ? AStream->Read(data, LongInt(size)) : 0;
  bool inks = false;
  try {
    if (read != size) Damaged();
    CheckDeclaredSize(static_cast<const uint8_t*>(data), size_t(size));
    inks = IsJpegOfInks(static_cast<const uint8_t*>(data), size_t(size));
  } catch (...) {
    if (data) GlobalUnlock(block);
    throw;
  }
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(block, FALSE, &stream) != S_OK) Damaged();
  dxgp::GpImage* bitmap = nullptr;
  const bool ok = dxGpApi().GdipCreateBitmapFromStream(stream, &bitmap) == 0 && bitmap;
  stream->Release();
  // What GDI+ cannot read is a damaged picture, not an empty one.
  if (!ok) Damaged();
  // GDI+ gives the colours of a JPEG of printing inks with an alpha channel
  // (every pixel opaque), and such a picture is blended, the whole of it
  // converted again, at every paint: a tall one took a fifth of a second
  // for each. Screen colours without alpha, as an RGB JPEG has them, are
  // made once here. (The copy fits in what was asked for GDI+'s decoding.)
  if (inks) {
    float w = 0, h = 0;
    dxgp::GpImage* screen = nullptr;
    if (dxGpApi().GdipGetImageDimension(bitmap, &w, &h) == 0 &&
        dxGpApi().GdipCloneBitmapAreaI(0, 0, INT(w), INT(h), dxgp::PixelFormat24bppRGB, bitmap, &screen) == 0 &&
        screen) {
      dxGpApi().GdipDisposeImage(bitmap);
      bitmap = screen;
    }
  }
  FHandle = bitmap;
}

TdxGPImage* dxCreateGPImage() {
  if (GImageClassIsGdiPlus) return new TdxGPImage();
  return new TdxGPNullImage();
}

bool dxImageClassIsGdiPlus() { return GImageClassIsGdiPlus; }

namespace {
// A copy of an image: GDI+'s clone, or for an image made from pixels a new
// one from those pixels.
TdxGPImage* CloneImage(TdxGPImage* ASource) {
  std::unique_ptr<TdxGPImage> result(dxCreateGPImage());
  if (!ASource->HasPixels()) {
    dxgp::GpImage* clone = nullptr;
    if (ASource->Handle() && IsGdiPlusAvailable() && dxGpApi().GdipCloneImage(ASource->Handle(), &clone) == 0)
      result->SetHandle(clone);
  } else {
    TSize s = ASource->Size();
    result->NewFromPixels(s.cx, s.cy, ASource->Pixels().data(), true);
  }
  return result.release();
}

// A COM stream writing into a vector, which grows by doubling. A stream on
// a global memory block grows by each write's size, copying all it holds
// every time: GDI+ writes a PNG in pieces of a few kilobytes, and the 12 MB
// of a tall photograph took ten seconds of copying.
class TVectorStream final : public IStream {
 public:
  explicit TVectorStream(std::vector<uint8_t>& AData) : FData(AData) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID AIid, void** AObject) override {
    if (!AObject) return E_POINTER;
    if (IsEqualIID(AIid, IID_IUnknown) || IsEqualIID(AIid, IID_ISequentialStream) || IsEqualIID(AIid, IID_IStream)) {
      *AObject = static_cast<IStream*>(this);
      return S_OK;
    }
    *AObject = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on its caller's stack for one call: the count is not kept.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* ABuffer, ULONG ACount, ULONG* ARead) override {
    const size_t n = FPosition < FData.size() ? std::min<size_t>(ACount, FData.size() - FPosition) : 0;
    if (n) std::memcpy(ABuffer, FData.data() + FPosition, n);
    FPosition += n;
    if (ARead) *ARead = ULONG(n);
    return n == ACount ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* ABuffer, ULONG ACount, ULONG* AWritten) override {
    if (ACount && !ABuffer) return STG_E_INVALIDPOINTER;
    try {
      if (FPosition + ACount > FData.size()) FData.resize(FPosition + ACount);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (ACount) std::memcpy(FData.data() + FPosition, ABuffer, ACount);
    FPosition += ACount;
    if (AWritten) *AWritten = ACount;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER AMove, DWORD AOrigin, ULARGE_INTEGER* ANew) override {
    int64_t base = AOrigin == STREAM_SEEK_SET ? 0 : AOrigin == STREAM_SEEK_CUR ? int64_t(FPosition)
                 : AOrigin == STREAM_SEEK_END ? int64_t(FData.size()) : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    const int64_t to = base + AMove.QuadPart;
    if (to < 0) return STG_E_INVALIDFUNCTION;
    FPosition = size_t(to);
    if (ANew) ANew->QuadPart = FPosition;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER ASize) override {
    try {
      FData.resize(size_t(ASize.QuadPart));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* AStat, DWORD) override {
    if (!AStat) return STG_E_INVALIDPOINTER;
    *AStat = STATSTG{};
    AStat->type = STGTY_STREAM;
    AStat->cbSize.QuadPart = FData.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** AClone) override {
    if (AClone) *AClone = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::vector<uint8_t>& FData;
  size_t FPosition = 0;
};

// Encodes an image as PNG.
bool SaveImageAsPng(TdxGPImage* AImage, std::vector<uint8_t>& AData) {
  if (!AImage->Handle() || !IsGdiPlusAvailable()) return false;
  EnsurePngEncoderClassId();
  AData.clear();
  TVectorStream stream(AData);
  const bool ok = dxGpApi().GdipSaveImageToStream(AImage->Handle(), &stream, &GPngEncoderClassId, nullptr) == 0;
  if (!ok) AData.clear();
  return ok;
}
}  // namespace

// ---------------------------------------------------------------------------
// PNG picture

TdxPNGImage::TdxPNGImage() = default;
TdxPNGImage::~TdxPNGImage() = default;

void TdxPNGImage::SetImage(TdxGPImage* AImage) {
  if (AImage != FImage.get()) FImage.reset(AImage);
}

void TdxPNGImage::Changed(TObject* Sender) {
  FIsAlphaUsedKnown = false;
  TGraphic::Changed(Sender);
}

Integer TdxPNGImage::Width() const { return FImage ? FImage->Size().cx : 0; }
Integer TdxPNGImage::Height() const { return FImage ? FImage->Size().cy : 0; }

void TdxPNGImage::Assign(TPersistent* Source) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Source)) {
    SetBitmap(bitmap);
  } else if (auto* png = dynamic_cast<TdxPNGImage*>(Source)) {
    if (png == this) return;
    SetImage(png->FImage ? CloneImage(png->FImage.get()) : nullptr);
    FData = png->FData;
    Changed(this);
  } else {
    TGraphic::Assign(Source);
  }
}

void TdxPNGImage::AssignTo(TPersistent* Dest) {
  if (auto* png = dynamic_cast<TdxPNGImage*>(Dest)) {
    png->Assign(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    std::unique_ptr<TBitmap> b(GetAsBitmap());
    bitmap->Assign(b.get());
  } else {
    TGraphic::AssignTo(Dest);
  }
}

void TdxPNGImage::SetBitmap(TBitmap* ABitmap) {
  IsGdiPlusAvailable();
  std::unique_ptr<TdxGPImage> image(dxCreateGPImage());
  image->NewFromBitmap(ABitmap);
  SetImage(image.release());
  FData.clear();
  Changed(this);
}

TBitmap* TdxPNGImage::GetAsBitmap() {
  auto* result = new TBitmap();
  if (FImage && FImage->Handle() && IsGdiPlusAvailable()) {
    HBITMAP h = nullptr;
    if (dxGpApi().GdipCreateHBITMAPFromBitmap(FImage->Handle(), &h, 0) == 0 && h) result->SetHandle(h);
  }
  if (!result->Empty()) result->SetPixelFormat(pf32bit);
  return result;
}

bool TdxPNGImage::IsSamePicture(TdxPNGImage* AOther) {
  if (!AOther) return false;
  if (Width() != AOther->Width() || Height() != AOther->Height()) return false;
  if (Empty() && AOther->Empty()) return true;
  std::unique_ptr<TBitmap> a(GetAsBitmap()), b(AOther->GetAsBitmap());
  std::vector<uint32_t> pa, pb;
  ReadBitmapPixels(a.get(), pa);
  ReadBitmapPixels(b.get(), pb);
  return pa == pb;
}

void TdxPNGImage::Draw(TCanvas* ACanvas, const TRect& Rect) { PaintOnDC(ACanvas->Handle(), Rect); }

void TdxPNGImage::PaintOnDC(HDC DC, const TRect& DestRect) {
  PaintRectOnDC(DC, DestRect, TRect(0, 0, Width(), Height()));
}

void TdxPNGImage::PaintRectOnDC(HDC DC, const TRect& DestRect, const TRect& SourceRect) {
  if (!FImage || !FImage->Handle() || !IsGdiPlusAvailable()) return;
  dxgp::GpGraphics* graphics = nullptr;
  if (dxGpApi().GdipCreateFromHDC(DC, &graphics) != 0) return;
  PaintOnGraphics(graphics, DestRect, SourceRect);
  dxGpApi().GdipDeleteGraphics(graphics);
}

TRect TdxPNGImage::AdjustedSourceRect(const TRect& DestRect, const TRect& SourceRect) {
  TRect s = SourceRect;
  if (DestRect.Width() > SourceRect.Width() && SourceRect.Width() > 1) s.Right -= 1;
  if (DestRect.Height() > SourceRect.Height() && SourceRect.Height() > 1) s.Bottom -= 1;
  return s;
}

void TdxPNGImage::PaintOnGraphics(dxgp::GpGraphics* AGraphics, const TRect& DestRect, const TRect& SourceRect) {
  if (!FImage || !FImage->Handle()) return;
  if (DestRect.Width() < 1 || DestRect.Height() < 1 || SourceRect.Width() < 1 || SourceRect.Height() < 1) return;
  TRect s = AdjustedSourceRect(DestRect, SourceRect);
  dxGpApi().GdipDrawImageRectRect(AGraphics, FImage->Handle(), float(DestRect.Left), float(DestRect.Top),
                                  float(DestRect.Width()), float(DestRect.Height()), float(s.Left), float(s.Top),
                                  float(s.Width()), float(s.Height()), dxgp::UnitPixel, nullptr, nullptr, nullptr);
}

void TdxPNGImage::LoadFromStream(TStream* Stream) {
  FData.clear();
  if (Stream->Size() - Stream->Position() <= 0) {
    SetImage(nullptr);
    Changed(this);
    return;
  }
  Int64 start = Stream->Position();
  std::unique_ptr<TdxGPImage> image(dxCreateGPImage());
  image->NewFromStream(Stream);
  // Keep the data as read: an unchanged PNG saves the same bytes, and a
  // picture GDI+ reads but cannot write as PNG is saved as it was read.
  if (image->Handle()) {
    const Int64 end = Stream->Size();
    FData.resize(size_t(end - start));
    Stream->SetPosition(start);
    Stream->ReadBuffer(FData.data(), LongInt(FData.size()));
    Stream->SetPosition(end);
  }
  SetImage(image.release());
  Changed(this);
}

void TdxPNGImage::SaveToStream(TStream* Stream) {
  if (!FImage) return;
  if (IsPngSignature(FData.data(), FData.size())) {
    Stream->WriteBuffer(FData.data(), LongInt(FData.size()));
    return;
  }
  std::vector<uint8_t> data;
  bool written = SaveImageAsPng(FImage.get(), data) && !data.empty();
  if (written) {
    // What is written must read back: the checks in front of GDI+ would
    // refuse a PNG whose structure is unsound.
    try {
      int64_t largest = 0;
      CheckPng(data.data(), data.size(), largest);
    } catch (const EInvalidGraphic&) {
      written = false;
    }
  }
  if (written) {
    Stream->WriteBuffer(data.data(), LongInt(data.size()));
    return;
  }
  // GDI+ reads some pictures it cannot write as PNG (a GIF cut short in its
  // image data): such a picture is saved as it was read, which reads back
  // as the same picture. Writing nothing would lose it without a word.
  if (FData.empty()) throw EInvalidGraphic("图片无法保存为 PNG 格式");
  Stream->WriteBuffer(FData.data(), LongInt(FData.size()));
}

// ---------------------------------------------------------------------------
// Start-up

namespace {
void ClassesStartUpStep() {
  GImageClassIsGdiPlus = false;
  if (IsGdiPlusAvailable()) {
    EnsurePngEncoderClassId();
    GImageClassIsGdiPlus = true;
    RegisterClasses({TdxPNGImage::StaticClass()});
    TPicture::RegisterFileFormat("PNG", "PNG graphics from Morvane", TdxPNGImage::StaticClass(), IsPngSignature);
  }
}

void ClassesShutDownStep() {
  TPicture::UnregisterGraphicClass(TdxPNGImage::StaticClass());
  UnRegisterClass(TdxPNGImage::StaticClass());
  GImageClassIsGdiPlus = false;
}
}  // namespace

void dxGDIPlusClassesStartup() {
  if (GClassesUnitCounter-- != 0) return;
  // The binding unit comes first.
  dxGDIPlusAPIStartup();
  GetUnitsLoader()->AddUnit(&ClassesStartUpStep, &ClassesShutDownStep);
}

void dxGDIPlusClassesShutdown() {
  if (GClassesUnitCounter++ != -1) return;
  GetUnitsLoader()->RemoveUnit(&ClassesShutDownStep);
  dxGDIPlusAPIShutdown();
}
