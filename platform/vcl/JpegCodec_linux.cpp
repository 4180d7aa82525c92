#include "JpegCodec.h"
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <jpeglib.h>
#include <jerror.h>
// The state of libjpeg's input side (this build's own header, installed
// with the library): where the scan being read is, and whether its data
// has run out. See BoundScanWork.
#include <jpegint.h>

namespace jpegcodec {
namespace {

// libjpeg reports fatal errors through error_exit; we jump back to the
// caller with the formatted message. Nothing with a destructor lives in the
// frames between setjmp and the jump.
struct ErrorManager {
  jpeg_error_mgr Base;
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  bool Unsupported;   // the data is a legal picture of a kind not read here
};

// Legal JPEG pictures this decoder does not read, said as such rather than
// as damaged data: samples of more than 8 bits (12-bit pictures of medical
// and photo equipment), lossless and hierarchical coding.
const char* Unsupported(const jpeg_error_mgr& err) {
  switch (err.msg_code) {
    case JERR_BAD_PRECISION:
      return err.msg_parm.i[0] == 12 ? "不支持 12 位精度的 JPEG 图片" : "不支持这种采样精度的 JPEG 图片";
    case JERR_SOF_UNSUPPORTED:
      // SOF3, SOF7, SOF11 and SOF15 are lossless; SOF5 to SOF7 and SOF13 to
      // SOF15 hierarchical.
      if (err.msg_parm.i[0] == 0xC8) return "不支持这种编码方式的 JPEG 图片";
      return (err.msg_parm.i[0] & 3) == 3 ? "不支持无损压缩的 JPEG 图片" : "不支持分层编码的 JPEG 图片";
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED: return "不支持这种编码方式的 JPEG 图片";
    default: return nullptr;
  }
}

// The program speaks Chinese to its users: libjpeg's own (English) texts
// are replaced by what they mean to someone looking at a picture file.
const char* UserMessage(const jpeg_error_mgr& err, bool compressing) {
  if (compressing) return "无法把图片压缩为 JPEG 格式";
  if (const char* unsupported = Unsupported(err)) return unsupported;
  switch (err.msg_code) {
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
  err->Unsupported = cinfo->is_decompressor && Unsupported(*cinfo->err);
  std::snprintf(err->Message, sizeof err->Message, "%s", UserMessage(*cinfo->err, cinfo->is_decompressor == FALSE));
  longjmp(err->Jump, 1);
}

// Warnings are not printed, and the decoding goes on after them as libjpeg
// does: data that ends early (a photo copied only in part) or a scan cut
// short by a damaged stretch leaves the rest of the picture as libjpeg fills
// it, gray where blocks are missing, the earlier scans' picture where bits
// are, and such pictures are shown. What the scans may cost is bounded by
// CheckScan below, not by refusing them.
void OutputMessage(j_common_ptr) {}

// Ends the decoding with a message of our own.
[[noreturn]] void Refuse(j_common_ptr cinfo, const char* message) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->Message, sizeof err->Message, "%s", message);
  longjmp(err->Jump, 1);
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.Base);
  err.Base.error_exit = ErrorExit;
  err.Base.output_message = OutputMessage;
  err.Message[0] = 0;
  err.Unsupported = false;
}

// A picture in several scans is read whole before its first row comes out,
// and every scan walks the blocks of its components, however little data
// it has. What the scans may cost follows from what they bring:
// - each scan must bring a coefficient bit that no earlier scan brought (a
//   repeated scan brings nothing; libjpeg only warns about it), so a
//   component has at most one scan for each bit of each coefficient;
// - a scan walks only the rows of blocks its data reaches: the rest of a
//   scan whose data has run out (cut short, broken by a marker) is passed
//   over, and the scans that refine what a first DC scan began (the AC
//   coefficients, the lower DC bits) walk only the rows whose DC the data
//   brought. A few bytes cut from the front of a large picture's first
//   scan thus no longer make each later scan walk the whole picture;
// - the scans walk the picture's blocks at most 128 times in all, as often
//   as the most finely divided usual progression walks them (each
//   coefficient in a scan of its own, its bits in two), and no more blocks
//   in all than the largest picture has pixels. A scan of runs of empty
//   blocks takes a few bytes for a whole picture (with arithmetic coding,
//   or where a first scan's data ran out, none at all), so the data cannot
//   bound the walks of a picture that sends each coefficient's bits in up
//   to 14 scans (900 scans of a component, seconds of work a hundred scans
//   at the largest size): past those walks the picture is refused.
constexpr signed char kNoBits = 127;   // no scan has brought a bit of the coefficient yet
constexpr int64_t kMaxWalks = 2 * DCTSIZE2;

thread_local int64_t tScanRows = 0;
thread_local int64_t tOutputRows = 0;

struct ScanLedger {
  jpeg_progress_mgr Base;   // first: libjpeg hands back its address
  int LastScan = 0;
  // The rows of blocks (libjpeg's iMCU rows) of each component whose DC
  // the data brought.
  JDIMENSION Covered[MAX_COMPONENTS];
  // A scan went on past those rows and was passed over there.
  bool PassedOver = false;
  // The blocks the scans walked so far, and how many they may walk (0 until
  // the first row of the first scan).
  int64_t Walked = 0;
  int64_t MostWalked = 0;
  // The lowest bit brought so far of each coefficient of each component.
  signed char LowestBit[MAX_COMPONENTS][DCTSIZE2];
};

// A new scan: it must bring a bit no earlier scan brought.
void CheckBrings(j_decompress_ptr cinfo, ScanLedger* ledger) {
  // A sequential scan brings every bit of every coefficient of its
  // components; a progressive one the band Ss..Se down to bit Al (libjpeg
  // has checked these before a scan gets here).
  const bool progressive = cinfo->progressive_mode;
  const int first = progressive ? cinfo->Ss : 0;
  const int last = progressive ? std::min(cinfo->Se, DCTSIZE2 - 1) : DCTSIZE2 - 1;
  const int bit = progressive ? cinfo->Al : 0;
  bool brings = false;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const int c = cinfo->cur_comp_info[i]->component_index;
    if (c < 0 || c >= MAX_COMPONENTS) Refuse(reinterpret_cast<j_common_ptr>(cinfo), "JPEG 图片数据已损坏");
    for (int k = std::max(first, 0); k <= last; ++k) {
      if (bit < ledger->LowestBit[c][k]) {
        ledger->LowestBit[c][k] = static_cast<signed char>(bit);
        brings = true;
      }
    }
  }
  if (!brings) Refuse(reinterpret_cast<j_common_ptr>(cinfo), "JPEG 图片数据已损坏");
}

// Before each row of blocks a scan of a picture in several scans decodes
// (libjpeg reads such a picture whole in jpeg_start_decompress): the rest
// of the scan is passed over when its data does not reach the row. libjpeg
// then reads on from the next marker, as after any scan.
void BoundScanWork(j_decompress_ptr cinfo, ScanLedger* ledger) {
  const JDIMENSION row = cinfo->input_iMCU_row;
  if (row >= cinfo->total_iMCU_rows) return;   // between scans
  const bool ranOut = cinfo->entropy->insufficient_data;
  // A first DC scan (every scan of a sequential picture) brings the rows it
  // reaches: at least a bit for each block, as far as its data goes.
  const bool bringsDc = !cinfo->progressive_mode || (cinfo->Ss == 0 && cinfo->Ah == 0);
  bool reached = false;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    JDIMENSION& covered = ledger->Covered[cinfo->cur_comp_info[i]->component_index];
    if (bringsDc) {
      if (!ranOut) covered = std::max(covered, row + 1);
      reached = true;
    } else if (row < covered) {
      reached = true;
    }
  }
  if (ranOut || !reached) {
    if (!reached) ledger->PassedOver = true;
    cinfo->input_iMCU_row = cinfo->total_iMCU_rows;
    (*cinfo->inputctl->finish_input_pass)(cinfo);
    return;
  }
  // The blocks of a row of blocks of the scan's components (a component
  // sampled twice as often has two rows of blocks in it).
  auto rowBlocks = [](const jpeg_component_info* c) { return int64_t(c->width_in_blocks) * c->v_samp_factor; };
  if (ledger->MostWalked == 0) {
    int64_t picture = 0;
    for (int c = 0; c < cinfo->num_components; ++c) picture += rowBlocks(&cinfo->comp_info[c]);
    ledger->MostWalked = std::min(kMaxWalks * picture * int64_t(cinfo->total_iMCU_rows), kMaxPixels);
  }
  for (int i = 0; i < cinfo->comps_in_scan; ++i) ledger->Walked += rowBlocks(cinfo->cur_comp_info[i]);
  if (ledger->Walked > ledger->MostWalked) Refuse(reinterpret_cast<j_common_ptr>(cinfo), "JPEG 图片的扫描过多，无法读取");
  ++tScanRows;
}

// Called by libjpeg before each piece of input it takes in: a new scan is
// looked at before any of its data is decoded, and each row of blocks of a
// picture in several scans before it is decoded.
void CheckScan(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* ledger = reinterpret_cast<ScanLedger*>(cinfo->progress);
  if (cinfo->input_scan_number != ledger->LastScan) {
    ledger->LastScan = cinfo->input_scan_number;
    CheckBrings(cinfo, ledger);
  }
  if (cinfo->global_state == DSTATE_PRELOAD) BoundScanWork(cinfo, ledger);
}

void InitLedger(ScanLedger& ledger) {
  ledger.Base = {};
  ledger.Base.progress_monitor = CheckScan;
  ledger.LastScan = 0;
  ledger.PassedOver = false;
  ledger.Walked = ledger.MostWalked = 0;
  std::fill(std::begin(ledger.Covered), std::end(ledger.Covered), JDIMENSION(0));
  std::memset(ledger.LowestBit, kNoBits, sizeof ledger.LowestBit);
}

// libjpeg's whole-image buffers may take this much at most: a picture
// whose scans need more is refused by libjpeg before it decodes.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct Decompressor {
  jpeg_decompress_struct Info;
  ErrorManager Err;
  ScanLedger Scans;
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
  InitLedger(d.Scans);
  d.Info.progress = &d.Scans.Base;
  d.Info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&d.Info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&d.Info, TRUE);
  return true;
}

// Start with the caller's checks: false with the message for the user.
bool Open(Decompressor& d, const uint8_t* data, size_t size, std::string& error, bool* unsupported = nullptr) {
  if (!data || size < 4) {
    error = "JPEG 图片数据为空或不完整";
    return false;
  }
  if (Start(d, data, size)) return true;
  error = d.Err.Message;
  if (unsupported) *unsupported = d.Err.Unsupported;
  return false;
}

}  // namespace

bool ReadInfo(const uint8_t* data, size_t size, int& width, int& height, int& components, std::string& error,
              bool* unsupported) {
  if (unsupported) *unsupported = false;
  Decompressor d;
  if (!Open(d, data, size, error, unsupported)) return false;
  width = int(d.Info.image_width);
  height = int(d.Info.image_height);
  components = d.Info.num_components;
  return true;
}

int64_t ScanRowsDecoded() { return tScanRows; }
int64_t OutputRowsMade() { return tOutputRows; }

namespace {

bool WithinLimit(const Decompressor& d, std::string& error) {
  if (int64_t(d.Info.image_width) * d.Info.image_height <= kMaxPixels) return true;
  error = "JPEG 图片太大，无法读取";
  return false;
}

// A picture of printing inks (CMYK, or YCCK: its CMYK sent as YCbCr and K).
bool Inks(const jpeg_decompress_struct& info) {
  return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// The colours the screen shows for a row of inks, as B, G, R or as gray.
// Pictures that carry Adobe's marker (photo editors write them so) hold
// their inks inverted, 255 meaning no ink; without it 0 means no ink.
void InksToScreen(const jpeg_decompress_struct& info, const uint8_t* inks, uint8_t* out, bool gray) {
  const bool inverted = info.saw_Adobe_marker;
  for (JDIMENSION x = 0; x < info.output_width; ++x, inks += 4) {
    auto light = [&](int i) { return inverted ? unsigned(inks[i]) : 255u - inks[i]; };
    const unsigned k = light(3);
    const unsigned r = (light(0) * k + 127) / 255, g = (light(1) * k + 127) / 255, b = (light(2) * k + 127) / 255;
    if (gray) {
      *out++ = uint8_t((b * 29 + g * 150 + r * 77) >> 8);
    } else {
      *out++ = uint8_t(b);
      *out++ = uint8_t(g);
      *out++ = uint8_t(r);
    }
  }
}

// The set-up of a decompression after the header: the output's colour
// space and scale. False when the picture is larger than we decode.
bool Prepare(Decompressor& d, int scaleDenom, bool grayscale, bool fast, std::string& error) {
  if (!WithinLimit(d, error)) return false;
  bool gray = grayscale || d.Info.num_components == 1;
  // libjpeg gives the inks of a CMYK or YCCK picture as CMYK only; they
  // are turned into screen colours row by row (InksToScreen).
  d.Info.out_color_space = Inks(d.Info) ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  d.Info.scale_num = 1;
  d.Info.scale_denom = unsigned(scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8 ? scaleDenom : 1);
  if (fast) {
    d.Info.dct_method = JDCT_IFAST;
    d.Info.do_fancy_upsampling = FALSE;
  }
  return true;
}

// libjpeg's buffers for the picture opened, in bytes: the coefficients of
// the whole picture when it comes in several scans (each component's blocks
// padded to its sampling factors, 64 coefficients of 2 bytes a block), one
// row of blocks of each component otherwise; and the rows its colour
// conversion and upsampling work on.
int64_t DecoderBytes(const jpeg_decompress_struct& info) {
  const bool wholeImage = info.progressive_mode || info.comps_in_scan < info.num_components;
  auto roundUp = [](int64_t v, int64_t m) { return m > 0 ? (v + m - 1) / m * m : v; };
  int64_t coefficients = 0, rows = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    const int64_t blocksWide = roundUp(comp.width_in_blocks, comp.h_samp_factor);
    const int64_t blocksHigh = wholeImage ? roundUp(comp.height_in_blocks, comp.v_samp_factor) : comp.v_samp_factor;
    coefficients += blocksWide * blocksHigh * DCTSIZE2 * int64_t(sizeof(JCOEF));
    // Sample rows of a row of blocks, twice over (context rows).
    rows += blocksWide * DCTSIZE * comp.v_samp_factor * DCTSIZE * 2;
  }
  // Colour conversion rows, and the row of inks a CMYK picture is decoded
  // into before its colours are made.
  return std::min<int64_t>(coefficients, kMaxDecoderMemory) + rows + int64_t(info.image_width) * 4 * 4 +
         (Inks(info) ? int64_t(info.image_width) * 4 : 0);
}

}  // namespace

bool MeasureDecode(const uint8_t* data, size_t size, int scaleDenom, bool grayscale, DecodeSize& out,
                   std::string& error) {
  out = DecodeSize();
  Decompressor d;
  if (!Open(d, data, size, error)) return false;
  std::string tooLarge;
  if (!Prepare(d, scaleDenom, grayscale, false, tooLarge)) return true;
  if (setjmp(d.Err.Jump)) {
    error = d.Err.Message;
    return false;
  }
  jpeg_calc_output_dimensions(&d.Info);
  out.Width = int(d.Info.output_width);
  out.Height = int(d.Info.output_height);
  out.Components = Inks(d.Info) ? (grayscale ? 1 : 3) : d.Info.out_color_components;
  out.DecoderBytes = DecoderBytes(d.Info);
  return true;
}

namespace {
// The output rows worth decoding of a picture read whole (its scans are all
// in after jpeg_start_decompress). Where later scans had to be passed over
// (ScanLedger::PassedOver), the picture's data ended in its first scan: the
// rows of blocks below those the data reached hold no coefficient at all,
// so they all come out alike, and a large picture of a few rows' data
// (thousands of rows declared) need not decode and convert every one. The
// rows are decoded until a few rows of blocks past the last the data
// reached, beyond the reach of the smoothing of blocks and of the
// upsampling of colours, which blend neighbouring rows of blocks.
JDIMENSION RowsWithData(const Decompressor& d) {
  if (!d.Scans.PassedOver) return d.Info.output_height;
  JDIMENSION reached = 0;
  for (int c = 0; c < d.Info.num_components; ++c) reached = std::max(reached, d.Scans.Covered[c]);
  constexpr JDIMENSION kBlendedRows = 3;
  const JDIMENSION rowsPerBlockRow = JDIMENSION(d.Info.max_v_samp_factor * d.Info.min_DCT_scaled_size);
  const uint64_t rows = (uint64_t(reached) + kBlendedRows + 1) * rowsPerBlockRow;
  return JDIMENSION(std::min<uint64_t>(rows, d.Info.output_height));
}
}  // namespace

bool Decode(const uint8_t* data, size_t size, int scaleDenom, bool grayscale, bool fast, Image& out,
            std::string& error) {
  Decompressor d;
  if (!Open(d, data, size, error)) return false;
  if (!Prepare(d, scaleDenom, grayscale, fast, error)) return false;
  const bool inks = Inks(d.Info);
  // Made before the jump target and never resized after it: at least as
  // wide as any scale's row.
  std::vector<uint8_t> inkRow(inks ? size_t(d.Info.image_width) * 4 : 0);
  if (setjmp(d.Err.Jump)) {
    error = d.Err.Message;
    return false;
  }
  jpeg_start_decompress(&d.Info);
  out.Width = int(d.Info.output_width);
  out.Height = int(d.Info.output_height);
  out.Components = inks ? (grayscale ? 1 : 3) : d.Info.output_components;
  size_t stride = size_t(out.Width) * size_t(out.Components);
  const JDIMENSION decoded = RowsWithData(d);
  out.Rows = int(decoded);
  // The room for the rows decoded is reserved, but only the rows decoded so
  // far take memory: data refused after a few rows costs those rows. The
  // vector grows within what is reserved, so it never moves, and is whole
  // at any jump; a failure leaves a partly filled image that the caller
  // discards.
  out.Pixels.clear();
  out.Pixels.reserve(stride * size_t(decoded));
  while (d.Info.output_scanline < decoded) {
    out.Pixels.resize(stride * (size_t(d.Info.output_scanline) + 1));
    uint8_t* pixels = out.Pixels.data() + stride * d.Info.output_scanline;
    JSAMPROW row = inks ? inkRow.data() : pixels;
    jpeg_read_scanlines(&d.Info, &row, 1);
    ++tOutputRows;
    if (inks) InksToScreen(d.Info, inkRow.data(), pixels, grayscale);
  }
  // Below the rows the data reached, every row is the one decoded last:
  // those are left to the caller (Image::Rows).
  if (decoded == d.Info.output_height)
    jpeg_finish_decompress(&d.Info);
  else
    jpeg_abort_decompress(&d.Info);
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
  // Whoever decodes the data after this check does so in full: later scans
  // that went past the rows their picture's data reached would cost it
  // every row of every scan. Such data is damaged (a first scan cut short
  // in the middle of the file) and is refused as such, as soon as the scans
  // are read, before any row is decoded.
  if (d.Scans.PassedOver) {
    error = "JPEG 图片数据已损坏";
    return false;
  }
  // A picture in several scans is read whole by now: its rows are made
  // from what was read, and nothing in making them can fail. A picture of
  // one scan reads its data as its rows are made.
  if (d.Info.inputctl->eoi_reached) return true;
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&d.Info, &p, 1);
    ++tOutputRows;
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
