/*
 * Makes JPEG files in memory with libjpeg and returns their bytes. Progressive and Inks each set
 * up a Writer, feed it computed rows one at a time, finish the compression and copy out the
 * result. ScanPerCoefficient only builds a scan list, in the form Progressive takes.
 */
#include "JpegSamples.h"
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace jpegsamples {
namespace {

// The samples are made from fixed, sound parameters: libjpeg's errors end
// the test program.
struct Writer {
  // Info keeps pointers to Err, Buffer and Size, so a Writer must stay where it was built and not
  // be copied.
  jpeg_compress_struct Info;
  jpeg_error_mgr Err;
  unsigned char* Buffer = nullptr;
  unsigned long Size = 0;
  Writer() {
    // The error manager must be in place first, since jpeg_create_compress may already report
    // through it.
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, &Buffer, &Size);
  }
  ~Writer() {
    jpeg_destroy_compress(&Info);
    std::free(Buffer);
  }
  // Valid only after jpeg_finish_compress, which sets the final Buffer and Size.
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(Buffer), Size); }
};

}  // namespace

std::string Progressive(int w, int h, int components, bool flat, const std::vector<Scan>& scans) {
  Writer wr;
  wr.Info.image_width = JDIMENSION(w);
  wr.Info.image_height = JDIMENSION(h);
  wr.Info.input_components = components;
  wr.Info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&wr.Info);
  jpeg_set_quality(&wr.Info, 75, TRUE);
  std::vector<jpeg_scan_info> info(scans.size());
  for (size_t i = 0; i < scans.size(); ++i) {
    info[i].comps_in_scan = int(scans[i].Components.size());
    for (size_t c = 0; c < scans[i].Components.size(); ++c) info[i].component_index[c] = scans[i].Components[c];
    info[i].Ss = scans[i].Ss;
    info[i].Se = scans[i].Se;
    info[i].Ah = scans[i].Ah;
    info[i].Al = scans[i].Al;
  }
  if (!info.empty()) {
    // libjpeg keeps this pointer, not a copy: info must live until compression finishes.
    wr.Info.scan_info = info.data();
    wr.Info.num_scans = int(info.size());
  }
  std::vector<JSAMPLE> row(size_t(w) * size_t(components));
  jpeg_start_compress(&wr.Info, TRUE);
  while (wr.Info.next_scanline < wr.Info.image_height) {
    const int y = int(wr.Info.next_scanline);
    // On the ramp, x = 100, y = 60, c = 2 gives 40 + 80 = 120; values past 255 wrap.
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) row[size_t(x * components + c)] = JSAMPLE(flat ? 0x80 : ((x + y) >> 2) + c * 40);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&wr.Info, &p, 1);
  }
  jpeg_finish_compress(&wr.Info);
  return wr.Bytes();
}

std::vector<Scan> ScanPerCoefficient(int components, int Refinements) {
  std::vector<Scan> scans;
  Scan dc;
  for (int c = 0; c < components; ++c) dc.Components.push_back(c);
  dc.Al = Refinements;
  scans.push_back(dc);
  // Two refinements give the Ah/Al pairs 0/2, 2/1, 1/0.
  for (int bit = Refinements - 1; bit >= 0; --bit) {
    dc.Ah = bit + 1;
    dc.Al = bit;
    scans.push_back(dc);
  }
  // Progressive JPEG allows only one component in an AC scan. Three components with one refinement
  // make 2 + 3 * 63 * 2 = 380 scans.
  for (int c = 0; c < components; ++c)
    for (int k = 1; k < DCTSIZE2; ++k) {
      scans.push_back(Scan{{c}, k, k, 0, Refinements});
      for (int bit = Refinements - 1; bit >= 0; --bit) scans.push_back(Scan{{c}, k, k, bit + 1, bit});
    }
  return scans;
}

std::string Inks(int w, int h, const uint8_t Quarters[4][4], bool ycck) {
  Writer wr;
  wr.Info.image_width = JDIMENSION(w);
  wr.Info.image_height = JDIMENSION(h);
  wr.Info.input_components = 4;
  wr.Info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&wr.Info);
  // Must follow jpeg_set_defaults, which chooses a colour space itself.
  jpeg_set_colorspace(&wr.Info, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&wr.Info, 95, TRUE);
  std::vector<JSAMPLE> row(size_t(w) * 4);
  jpeg_start_compress(&wr.Info, TRUE);
  while (wr.Info.next_scanline < wr.Info.image_height) {
    const int y = int(wr.Info.next_scanline);
    for (int x = 0; x < w; ++x) {
      // Quarters run top left, top right, bottom left, bottom right; an odd middle column or row
      // joins the right or bottom.
      const uint8_t* ink = Quarters[(y >= h / 2) * 2 + (x >= w / 2)];
      for (int c = 0; c < 4; ++c) row[size_t(x * 4 + c)] = ink[c];
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&wr.Info, &p, 1);
  }
  jpeg_finish_compress(&wr.Info);
  return wr.Bytes();
}

}  // namespace jpegsamples
