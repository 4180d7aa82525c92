// Plain interface to libjpeg for the JPEG picture class. The implementation
// (JpegCodec_linux.cpp) includes libjpeg's header and no Windows header:
// both define `boolean` with different sizes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jpegcodec {

struct Image {
  int Width = 0;
  int Height = 0;
  int Components = 0;           // 3: B,G,R bytes per pixel (CMYK and YCCK pictures too); 1: gray
  std::vector<uint8_t> Pixels;  // top-down rows, Width * Components bytes each, unpadded
  // The rows Pixels holds: Height, or fewer for damaged data whose rows
  // below these are all alike, each the last row held.
  int Rows = 0;
};

// Largest image decoded (pixels): a corrupt header cannot ask for more.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Reads the frame header only. False with a message on bad data; with
// unsupported set when the data is a legal picture of a kind this decoder
// does not read (12-bit samples, lossless or hierarchical coding: "不支持…").
bool ReadInfo(const uint8_t* data, size_t size, int& width, int& height, int& components, std::string& error,
              bool* unsupported = nullptr);

// What Decode (and Check, at full size in the picture's own colours) will
// hold, read from the headers alone: the output's size for the scale and
// colours asked, and libjpeg's own buffers, which for a picture in several
// scans (progressive, or its components sent apart) hold the coefficients
// of the whole picture. All 0 for a picture larger than Decode takes (it is
// refused before anything is decoded). False with a message on bad data.
struct DecodeSize {
  int Width = 0, Height = 0, Components = 0;
  int64_t DecoderBytes = 0;
  // The output rows Decode keeps.
  int64_t PixelBytes() const { return int64_t(Width) * Height * Components; }
};
bool MeasureDecode(const uint8_t* data, size_t size, int scaleDenom, bool grayscale, DecodeSize& out,
                   std::string& error);
// scaleDenom 1, 2, 4 or 8; grayscale asks for one component. Damaged data
// whose later scans were passed over where the picture's data did not
// reach shows what arrived: the rows below it, which no data reached, all
// come out alike and are neither decoded nor kept (Image::Rows).
bool Decode(const uint8_t* data, size_t size, int scaleDenom, bool grayscale, bool fast, Image& out,
            std::string& error);
// Decodes the whole picture one row at a time and keeps nothing: false
// with the message Decode would give, and also for damaged data that
// Decode shows only because it passed over later scans where the
// picture's data did not reach (a decoder that reads it in full would walk
// every row of every scan), refused once the scans are read. A picture in
// several scans is read whole before its rows are made: it is checked
// then, and its rows are not made.
bool Check(const uint8_t* data, size_t size, std::string& error);
// Rows of blocks (libjpeg's iMCU rows) that the scans of pictures in
// several scans decoded on this thread so far: the work reading them took,
// which what their data covers bounds.
int64_t ScanRowsDecoded();
// Rows of pixels Decode and Check made (decoded and converted to their
// colours) on this thread so far.
int64_t OutputRowsMade();
// pixels: top-down rows with `stride` bytes, 3 (B,G,R) or 1 component.
bool Encode(int width, int height, int components, const uint8_t* pixels, size_t stride, int quality,
            bool progressive, std::vector<uint8_t>& out, std::string& error);

}  // namespace jpegcodec
