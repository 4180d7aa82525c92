#include "JpegCodec.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace jpegcodec {
namespace {

// libjpeg reports fatal errors through error_exit; we jump back to the
// caller with the formatted message. Nothing with a destructor lives in the
// frames between setjmp and the jump.
struct ErrorManager {
  jpeg_error_mgr Base;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// The program speaks Chinese to its users: libjpeg's own (English) texts
// are replaced by what they mean to someone looking at a picture file.
const char* UserMessage(int code, bool compressing) {
  if (compressing) return "无法把图片压缩为 JPEG 格式";
  switch (code) {
    case JERR_NO_IMAGE: return "文件中没有图片数据";
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF: return "JPEG 图片数据不完整";
    case JERR_NO_SOI: return "文件不是 JPEG 图片";
    case JERR_OUT_OF_MEMORY:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: return "JPEG 图片太大，无法读取";
    default: return "JPEG 图片数据已损坏";
  }
}

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->Message, sizeof err->Message, "%s", UserMessage(cinfo->err->msg_code, cinfo->is_decompressor == FALSE));
  longjmp(err->Jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings are not printed

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.Base);
  err.Base.error_exit = ErrorExit;
  err.Base.output_message = OutputMessage;
  err.Message[0] = 0;
}

struct Decompressor {
  jpeg_decompress_struct Info;
  ErrorManager Err;
  bool Created = false;
  ~Decompressor() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

// Header reading and decompression share the set-up; returns false on error.
bool Start(Decompressor& d, const uint8_t* data, size_t size) {
  InitErrors(d.Err);
  d.Info.err = &d.Err.Base;
  if (setjmp(d.Err.Jump)) return false;
  jpeg_create_decompress(&d.Info);
  d.Created = true;
  d.Info.mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(&d.Info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  return true;
}

// Start with the caller's checks: false with the message for the user.
bool Open(Decompressor& d, const uint8_t* data, size_t size, std::string& error) {
  if (!data || size < 4) {
    error = "JPEG 图片数据为空或不完整";
    return false;
  }
  if (Start(d, data, size)) return true;
  error = d.Err.Message;
  return false;
}

}  // namespace

bool ReadInfo(const uint8_t* data, size_t size, int& width, int& height, int& components, std::string& error) {
  Decompressor d;
  if (!Open(d, data, size, error)) return false;
  width = int(d.Info.image_width);
  height = int(d.Info.image_height);
  components = d.Info.num_components;
  return true;
}

namespace {

bool WithinLimit(const Decompressor& d, std::string& error) {
  if (int64_t(d.Info.image_width) * d.Info.image_height <= kMaxPixels) return true;
  error = "JPEG 图片太大，无法读取";
  return false;
}

// The set-up of a decompression after the header: the output's colour
// space and scale. False when the picture is larger than we decode.
bool Prepare(Decompressor& d, int scaleDenom, bool grayscale, bool fast, std::string& error) {
  if (!WithinLimit(d, error)) return false;
  bool gray = grayscale || d.Info.num_components == 1;
  d.Info.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  d.Info.scale_num = 1;
  d.Info.scale_denom = unsigned(scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8 ? scaleDenom : 1);
  if (fast) {
    d.Info.dct_method = JDCT_IFAST;
    d.Info.do_fancy_upsampling = FALSE;
  }
  return true;
}

}  // namespace

bool Decode(const uint8_t* data, size_t size, int scaleDenom, bool grayscale, bool fast, Image& out,
            std::string& error) {
  Decompressor d;
  if (!Open(d, data, size, error)) return false;
  if (!Prepare(d, scaleDenom, grayscale, fast, error)) return false;
  if (setjmp(d.Err.Jump)) {
    error = d.Err.Message;
    return false;
  }
  jpeg_start_decompress(&d.Info);
  out.Width = int(d.Info.output_width);
  out.Height = int(d.Info.output_height);
  out.Components = d.Info.output_components;
  size_t stride = size_t(out.Width) * size_t(out.Components);
  // resize before any jump target can see it half-made; a failure below
  // leaves a partly filled image that the caller discards.
  out.Pixels.assign(stride * size_t(out.Height), 0);
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW row = out.Pixels.data() + stride * d.Info.output_scanline;
    jpeg_read_scanlines(&d.Info, &row, 1);
  }
  jpeg_finish_decompress(&d.Info);
  return true;
}

bool Check(const uint8_t* data, size_t size, std::string& error) {
  Decompressor d;
  if (!Open(d, data, size, error)) return false;
  if (!WithinLimit(d, error)) return false;
  // Decoded as Decode does at full size, so that both find the same data
  // sound; the colours stay in the picture's own space (CMYK too).
  // One row, made before the jump target and never resized after it: at
  // most 4 bytes a pixel.
  std::vector<uint8_t> row(size_t(d.Info.image_width) * 4 + 16);
  if (setjmp(d.Err.Jump)) {
    error = d.Err.Message;
    return false;
  }
  jpeg_start_decompress(&d.Info);
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d.Info, &p, 1);
  }
  jpeg_finish_decompress(&d.Info);
  return true;
}

namespace {
struct Compressor {
  jpeg_compress_struct Info;
  ErrorManager Err;
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  bool Created = false;
  ~Compressor() {
    if (Created) jpeg_destroy_compress(&Info);
    std::free(Buffer);
  }
};
}  // namespace

bool Encode(int width, int height, int components, const uint8_t* pixels, size_t stride, int quality,
            bool progressive, std::vector<uint8_t>& out, std::string& error) {
  if (width <= 0 || height <= 0 || (components != 1 && components != 3) || !pixels) {
    error = "没有可以压缩的图片";
    return false;
  }
  Compressor c;
  InitErrors(c.Err);
  c.Info.err = &c.Err.Base;
  if (setjmp(c.Err.Jump)) {
    error = c.Err.Message;
    return false;
  }
  jpeg_create_compress(&c.Info);
  c.Created = true;
  jpeg_mem_dest(&c.Info, &c.Buffer, &c.Size);
  c.Info.image_width = JDIMENSION(width);
  c.Info.image_height = JDIMENSION(height);
  c.Info.input_components = components;
  c.Info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c.Info);
  jpeg_set_quality(&c.Info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  if (progressive) jpeg_simple_progression(&c.Info);
  jpeg_start_compress(&c.Info, TRUE);
  while (c.Info.next_scanline < c.Info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * c.Info.next_scanline);
    jpeg_write_scanlines(&c.Info, &row, 1);
  }
  jpeg_finish_compress(&c.Info);
  out.assign(c.Buffer, c.Buffer + c.Size);
  return true;
}

}  // namespace jpegcodec
