/*
 * Builds PNG files by hand on top of zlib, one from the pixels of a bitmap and one of zeros in a
 * given size. Both compress rows that each start with a filter byte, then wrap the result in
 * header, data and end chunks. The zero picture is deflated row by row, so its raw form is never
 * held whole.
 */
#include "TestPng.h"
#include <zlib.h>
#include <cstdio>
#include <vector>
#include "Graphics.h"

namespace {
void Put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back((unsigned char)(v >> s));
}
// The length counts the data alone, but the checksum also covers the type letters, so start is
// taken after the length.
void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}
}  // namespace

std::string ZeroPng(uint32_t W, uint32_t H, char ColorType, uint32_t BytesPerPixel) {
  z_stream z{};
  deflateInit(&z, 9);
  // One byte goes in front of the pixels for the row's filter type: 4 pixels of 3 bytes make 13.
  std::vector<Bytef> row(size_t(W) * BytesPerPixel + 1, 0), out(1 << 16);
  std::vector<unsigned char> idat;
  // The extra round at y == H has no input and finishes the stream. A full output buffer may mean
  // more is pending, so deflate runs again.
  for (uint32_t y = 0; y <= H; ++y) {
    z.next_in = row.data();
    z.avail_in = y < H ? uInt(row.size()) : 0;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, y < H ? Z_NO_FLUSH : Z_FINISH);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, W);
  Put32(ihdr, H);
  ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(ColorType), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return std::string(png.begin(), png.end());
}

std::string WriteTestPng(TBitmap* bitmap, const std::string& name) {
  int w = bitmap->Width(), h = bitmap->Height();
  TCanvas* c = bitmap->Canvas();
  std::vector<unsigned char> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      COLORREF p = COLORREF(c->Pixels(x, y));
      raw.push_back(GetRValue(p));
      raw.push_back(GetGValue(p));
      raw.push_back(GetBValue(p));
    }
  }
  uLongf zsize = compressBound(uLong(raw.size()));
  std::vector<unsigned char> z(zsize);
  compress2(z.data(), &zsize, raw.data(), uLong(raw.size()), 6);
  // compress2 has lowered zsize from the worst-case bound to the bytes written.
  z.resize(zsize);
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, uint32_t(w));
  Put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  std::string path = std::string(TOVANI_TEST_BINARY_DIR) + "/" + name + ".png";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  return path;
}
