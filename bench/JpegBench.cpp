// A sound JPEG of printing inks, 256 x 16000 (a tall product sheet), as the
// product window's picture page shows it through the editors' GDI+
// picture, beside libjpeg decoding the same file with its tools' default
// settings. Our side reads the picture (the check of its data, then GDI+'s
// decoding) and paints it at its size into the page's 884 x 201 three
// times (shown, then painted again as the window is moved or switched
// to); the counters give the reading and the painting apart, libjpeg's
// decoding and the ratio of our whole side to it. An editor stores the
// picture it shows as PNG: that saving is timed beside libpng encoding the
// same pixels (BM_InksStored).
//
// A phone's photo (4032 x 3024, about 2 MB) as the product window's
// picture page shows it (BM_PhotoShown): the file read and decoded as the
// page reads it (PictureFiles), at the scale the page shows it at (1/8),
// beside libjpeg reading the same file and decoding it at the same scale,
// each keeping the picture's rows; by the thread's processor time ("ratio")
// and the wall clock ("ratio_wall"), medians of the runs, the two sides in
// turn. The three paints into the page's 884 x 201 are timed apart
// (paint3_ms); the counters also give the file read and decoded whole,
// beside libjpeg doing the same (whole_ratio), which is what a caller
// asking for every pixel (Bitmap, an export, the clipboard) pays.
//
// A 12 MP photo (4000 x 3000) drawn at two sizes in turn (BM_PhotoInTurn):
// a report's preview at 302 pixels beside its print at 945 (300 dpi), or a
// preview at 200% (604) beside its thumbnail (60), six turns; beside
// libjpeg decoding the same data once at each scale the two sizes need,
// keeping the rows (the least a program drawing both from kept decodings
// does). draw_ms is a draw's mean over the twelve, ratio our twelve draws
// to libjpeg's two decodings, rows_decoded what our side decoded.
//   wine build/bench/jpeg_bench.exe.so --benchmark_repetitions=3
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "Graphics.h"
#include "Jpeg.h"
#include "JpegCodec.h"
#include "PictureFiles.h"
#include "JpegBenchLibjpeg.h"
#include "MemoryStreamView.h"
#include "PairTiming.h"
#include "PngBenchLibpng.h"
#include "Streams.h"
#include "benchmark.h"
#include "cxImage.h"
#include "dxGDIPlusClasses.h"

namespace {

struct TInksFile {
  const char* Name;
  std::vector<uint8_t> File;
};

const TInksFile& File(int64_t Index) {
  static const std::vector<TInksFile> files = [] {
    std::vector<TInksFile> f = {{"cmyk 256x16000", {}}, {"cmyk progressive 256x16000", {}}, {"ycck progressive 256x16000", {}}};
    LibjpegEncodeInks(256, 16000, false, false, f[0].File);
    LibjpegEncodeInks(256, 16000, false, true, f[1].File);
    LibjpegEncodeInks(256, 16000, true, true, f[2].File);
    return f;
  }();
  return files[size_t(Index)];
}

void BM_InksShown(benchmark::State& State) {
  const TInksFile& f = File(State.range(0));
  cxImageUnitStartup();
  if (!IsGdiPlusAvailable()) {
    State.SkipWithError("GDI+ is not available");
    return;
  }
  TBitmap page(884, 201, pf24bit);
  std::vector<uint8_t> row;
  using Clock = std::chrono::steady_clock;
  double read = 0, paint = 0, theirs = 0;
  for (auto _ : State) {
    const auto t0 = Clock::now();
    TdxPNGImage image;
    TCustomMemoryStreamView view(f.File);
    image.LoadFromStream(&view);
    const auto t1 = Clock::now();
    for (int i = 0; i < 3; ++i) page.Canvas()->StretchDraw(TRect(0, 0, image.Width(), image.Height()), &image);
    const auto t2 = Clock::now();
    int w = 0, h = 0;
    LibjpegDecode(f.File, row, w, h);
    benchmark::DoNotOptimize(row.data());
    const auto t3 = Clock::now();
    if (image.Width() != w || image.Height() != h) {
      State.SkipWithError("GDI+ and libjpeg read different pictures");
      return;
    }
    read += std::chrono::duration<double>(t1 - t0).count();
    paint += std::chrono::duration<double>(t2 - t1).count();
    theirs += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = double(State.iterations());
  State.counters["read_ms"] = read / n * 1e3;
  State.counters["paint3_ms"] = paint / n * 1e3;
  State.counters["libjpeg_ms"] = theirs / n * 1e3;
  State.counters["ratio"] = theirs > 0 ? (read + paint) / theirs : 0;
  State.SetLabel(f.Name);
}

void BM_InksStored(benchmark::State& State) {
  const TInksFile& f = File(State.range(0));
  cxImageUnitStartup();
  if (!IsGdiPlusAvailable()) {
    State.SkipWithError("GDI+ is not available");
    return;
  }
  TdxPNGImage image;
  {
    TCustomMemoryStreamView view(f.File);
    image.LoadFromStream(&view);
  }
  // libpng is given the picture's pixels as GDI+ shows them, in RGB.
  std::vector<uint8_t> rgb;
  {
    std::unique_ptr<TBitmap> shown(image.GetAsBitmap());
    shown->SetPixelFormat(pf24bit);
    for (Integer y = 0; y < shown->Height(); ++y) {
      const auto* p = static_cast<const uint8_t*>(shown->ScanLine(y));
      for (Integer x = 0; x < shown->Width(); ++x) rgb.insert(rgb.end(), {p[x * 3 + 2], p[x * 3 + 1], p[x * 3]});
    }
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0, ourBytes = 0, theirBytes = 0;
  for (auto _ : State) {
    const auto t0 = Clock::now();
    TMemoryStream stored;
    image.SaveToStream(&stored);
    const auto t1 = Clock::now();
    std::vector<uint8_t> out;
    LibpngEncode(rgb.data(), image.Width(), image.Height(), 3, out);
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    ourBytes = double(stored.Size());
    theirBytes = double(out.size());
  }
  const double n = double(State.iterations());
  State.counters["save_ms"] = ours / n * 1e3;
  State.counters["libpng_ms"] = theirs / n * 1e3;
  State.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  State.counters["ours_bytes"] = ourBytes;
  State.counters["libpng_bytes"] = theirBytes;
  State.SetLabel(f.Name);
}

void BM_PhotoShown(benchmark::State& State) {
  static const std::vector<uint8_t> photo = [] {
    std::vector<uint8_t> out;
    LibjpegEncodePhoto(4032, 3024, out);
    return out;
  }();
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-jpeg-bench-photo.jpg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
  cxImageUnitStartup();
  const TRect room(0, 0, 884, 201);
  TBitmap page(room.Width(), room.Height(), pf24bit);
  // Our side: the file read and decoded as the page reads it, at the size
  // it shows it (Whole: decoded whole, as a caller asking for every pixel
  // does); libjpeg's: the same file read and decoded at the same scale,
  // its rows kept. The three paints come after, timed apart.
  auto ours = [&](bool Whole, TPicture& Picture) {
    return Timed([&] {
      if (Whole) {
        Picture.LoadFromFile(file);
        static_cast<TJPEGImage*>(Picture.Graphic())->DIBNeeded();
      } else {
        LoadPictureFile(&Picture, file, TSize(room.Width(), room.Height()));
      }
    });
  };
  auto theirs = [&](int Scale, int& Width) {
    return Timed([&] {
      std::vector<uint8_t> pixels;
      int h = 0;
      if (!LibjpegDecodeFile(file.c_str(), Scale, pixels, Width, h)) Width = 0;
      benchmark::DoNotOptimize(pixels.data());
    });
  };
  std::vector<double> shown, paint, anchor, whole, wholeAnchor, shownWall, anchorWall;
  bool anchorFirst = true;
  for (auto _ : State) {
    TPicture picture;
    int scaledWidth = 0, fullWidth = 0;
    Took o, a;
    if (anchorFirst) a = theirs(8, scaledWidth);
    o = ours(false, picture);
    if (!anchorFirst) a = theirs(8, scaledWidth);
    anchorFirst = !anchorFirst;
    const Took p = Timed([&] {
      TRect r = cxGetProportionalRect(room, picture.Width(), picture.Height());
      OffsetRect(r, (room.Width() - r.Width()) / 2, (room.Height() - r.Height()) / 2);
      for (int i = 0; i < 3; ++i) page.Canvas()->StretchDraw(r, picture.Graphic());
    });
    TPicture all;
    const Took w = ours(true, all);
    const Took wa = theirs(1, fullWidth);
    // The page decodes at 1/8: the photo's 4032 columns give 504.
    if (picture.Width() != fullWidth || scaledWidth != (fullWidth + 7) / 8 || all.Width() != fullWidth) {
      State.SkipWithError("the page and libjpeg read different pictures");
      return;
    }
    shown.push_back(o.Cpu), shownWall.push_back(o.Wall), anchor.push_back(a.Cpu), anchorWall.push_back(a.Wall);
    paint.push_back(p.Cpu), whole.push_back(w.Cpu), wholeAnchor.push_back(wa.Cpu);
  }
  State.counters["shown_ms"] = Median(shown) * 1e3;
  State.counters["libjpeg_ms"] = Median(anchor) * 1e3;
  State.counters["ratio"] = Median(shown) / Median(anchor);
  State.counters["ratio_wall"] = Median(shownWall) / Median(anchorWall);
  State.counters["paint3_ms"] = Median(paint) * 1e3;
  State.counters["whole_ms"] = Median(whole) * 1e3;
  State.counters["whole_libjpeg_ms"] = Median(wholeAnchor) * 1e3;
  State.counters["whole_ratio"] = Median(whole) / Median(wholeAnchor);
  State.counters["file_kb"] = double(photo.size()) / 1024;
  State.SetLabel("photo 4032x3024");
  std::remove(file.c_str());
}

void BM_PhotoInTurn(benchmark::State& State) {
  static const std::vector<uint8_t> photo = [] {
    std::vector<uint8_t> out;
    LibjpegEncodePhoto(4000, 3000, out);
    return out;
  }();
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-jpeg-bench-turn.jpg";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
  const Integer sizes[2] = {Integer(State.range(0)), Integer(State.range(1))};
  std::unique_ptr<TBitmap> targets[2];
  for (int i = 0; i < 2; ++i) targets[i] = std::make_unique<TBitmap>(sizes[i], sizes[i] * 3 / 4, pf24bit);
  // The scale libjpeg decodes at for each size: the smallest that still has
  // a pixel for each pixel drawn, as the picture chooses.
  auto scaleFor = [](Integer Size) {
    int d = 1;
    while (d < 8 && (4000 + 2 * d - 1) / (2 * d) >= Size) d *= 2;
    return d;
  };
  constexpr int kTurns = 6;
  std::vector<double> ours, anchor, oursWall, anchorWall;
  int64_t rows = 0;
  bool anchorFirst = true;
  for (auto _ : State) {
    TJPEGImage jpeg;
    jpeg.LoadFromData(photo.data(), photo.size());
    auto drawAll = [&] {
      for (int turn = 0; turn < kTurns; ++turn)
        for (int i = 0; i < 2; ++i)
          targets[i]->Canvas()->StretchDraw(TRect(0, 0, targets[i]->Width(), targets[i]->Height()), &jpeg);
    };
    auto decodeEach = [&] {
      for (Integer size : sizes) {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        LibjpegDecodeFile(file.c_str(), scaleFor(size), pixels, w, h);
        benchmark::DoNotOptimize(pixels.data());
      }
    };
    Took o, a;
    const int64_t rowsBefore = jpegcodec::OutputRowsMade();
    if (anchorFirst) a = Timed(decodeEach);
    o = Timed(drawAll);
    if (!anchorFirst) a = Timed(decodeEach);
    anchorFirst = !anchorFirst;
    rows = jpegcodec::OutputRowsMade() - rowsBefore;
    ours.push_back(o.Cpu), oursWall.push_back(o.Wall), anchor.push_back(a.Cpu), anchorWall.push_back(a.Wall);
  }
  State.counters["draw_ms"] = Median(ours) / (2 * kTurns) * 1e3;
  State.counters["draws_ms"] = Median(ours) * 1e3;
  State.counters["libjpeg_ms"] = Median(anchor) * 1e3;
  State.counters["ratio"] = Median(ours) / Median(anchor);
  State.counters["ratio_wall"] = Median(oursWall) / Median(anchorWall);
  State.counters["rows_decoded"] = double(rows);
  State.SetLabel("photo 4000x3000 at " + std::to_string(sizes[0]) + " and " + std::to_string(sizes[1]) + " px");
  std::remove(file.c_str());
}

double Minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_InksShown)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PhotoShown)->Unit(benchmark::kMillisecond)->Iterations(7)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PhotoInTurn)->Args({302, 945})->Args({604, 60})->Unit(benchmark::kMillisecond)->Iterations(5)->ComputeStatistics("min", Minimum);
BENCHMARK(BM_InksStored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->ComputeStatistics("min", Minimum);
