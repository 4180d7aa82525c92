/*
 * Drives libjpeg from both ends: two functions synthesise pictures row by row and compress them in
 * memory, and two decompress, from a byte vector or from a file on disk. They share one error
 * route: a fatal libjpeg error jumps back to the function's setjmp, which releases what it holds
 * and returns false. No state outlives a call, and the noise starts from a constant seed, so equal
 * arguments give equal pixels.
 */
#include "JpegBenchLibjpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {
struct Errors {
  // Must stay the first member: Fail casts libjpeg's pointer to Base back to the whole Errors.
  jpeg_error_mgr Base;
  jmp_buf Jump;
};
// libjpeg requires error_exit not to return; its default handler ends the process.
void Fail(j_common_ptr Info) { longjmp(reinterpret_cast<Errors*>(Info->err)->Jump, 1); }
}  // namespace

bool LibjpegEncodeInks(int Width, int Height, bool Ycck, bool Progressive, std::vector<uint8_t>& Out) {
  jpeg_compress_struct c;
  Errors e;
  c.err = jpeg_std_error(&e.Base);
  e.Base.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(size_t(Width) * 4);
  if (setjmp(e.Jump)) {
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(Width);
  c.image_height = JDIMENSION(Height);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // Derives its settings from in_color_space, so that is set before, and the overrides follow.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, Ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&c, 90, TRUE);
  // Comes after jpeg_set_colorspace, which rewrites this flag.
  c.write_Adobe_marker = TRUE;
  // The scan script depends on the component count and colour space, so both are settled by now.
  if (Progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  uint32_t seed = 12345;
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < Width; ++x)
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Noise of 0 to 63 over a ramp steeper for each ink: at x = 80, y = 0 the inks gain 10,
        // 20, 30 and 40. Sums past 255 wrap.
        row[size_t(x) * 4 + size_t(k)] = uint8_t(((seed >> 16) & 0x3F) + ((x + y * 3) >> 3) * (k + 1));
      }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  // Flushes the last bytes and sets buffer and size, so the copy waits for it; the malloc'd buffer
  // is then ours to free.
  jpeg_finish_compress(&c);
  Out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return true;
}

bool LibjpegEncodePhoto(int Width, int Height, std::vector<uint8_t>& Out) {
  jpeg_compress_struct c;
  Errors e;
  c.err = jpeg_std_error(&e.Base);
  e.Base.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(size_t(Width) * 3);
  if (setjmp(e.Jump)) {
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(Width);
  c.image_height = JDIMENSION(Height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  uint32_t seed = 12345;
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < Width; ++x)
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Light over the frame in slow waves, and the sensor's grain.
        const int light = ((x * (k + 1) + y * (3 - k)) >> 4) & 0xFF;
        // Folds light into a triangle, 200 becoming 55, so waves have no jump. The result spans 56
        // to 198 and can't wrap.
        row[size_t(x) * 3 + size_t(k)] = uint8_t((light < 128 ? light : 255 - light) + ((seed >> 16) & 0x0F) + 56);
      }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  Out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return true;
}

bool LibjpegDecode(const std::vector<uint8_t>& File, std::vector<uint8_t>& Row, int& Width, int& Height) {
  jpeg_decompress_struct d;
  Errors e;
  d.err = jpeg_std_error(&e.Base);
  e.Base.error_exit = Fail;
  if (setjmp(e.Jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  Width = int(d.output_width);
  Height = int(d.output_height);
  // The output sizes are final only after jpeg_start_decompress. Each scanline overwrites Row,
  // which ends holding the last one.
  Row.resize(size_t(d.output_width) * size_t(d.output_components));
  while (d.output_scanline < d.output_height) {
    JSAMPROW p = Row.data();
    jpeg_read_scanlines(&d, &p, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

bool LibjpegDecodeFile(const char* Path, int ScaleDenom, std::vector<uint8_t>& Pixels, int& Width, int& Height) {
  FILE* f = std::fopen(Path, "rb");
  if (!f) return false;
  jpeg_decompress_struct d;
  Errors e;
  d.err = jpeg_std_error(&e.Base);
  e.Base.error_exit = Fail;
  if (setjmp(e.Jump)) {
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  // Set between header and start: reading the header resets these fields, and starting fixes the
  // output size from them.
  d.scale_num = 1;
  d.scale_denom = unsigned(ScaleDenom);
  // libjpeg has no CMYK to RGB conversion, so an ink file fails at the start and returns false.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  Width = int(d.output_width);
  Height = int(d.output_height);
  const size_t stride = size_t(d.output_width) * 3;
  Pixels.resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    // output_scanline advances with each read; at 100 pixels wide, row 2 starts at byte 600.
    JSAMPROW p = Pixels.data() + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &p, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::fclose(f);
  return true;
}
