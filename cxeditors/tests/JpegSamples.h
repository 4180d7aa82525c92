// JPEG files for the picture tests that the program itself never writes:
// progressions of scans chosen by the test, and pictures of printing inks
// (CMYK, YCCK). Made by libjpeg in JpegSamples_linux.cpp, which includes
// no Windows header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace jpegsamples {

// One scan of a progression: the components it carries (indexes), the
// band of coefficients Ss..Se and the bits Ah (0 for a first scan) and Al.
struct Scan {
  std::vector<int> Components;
  int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

// A w x h picture of 1 (gray) or 3 (colour) components, flat mid-gray or a
// diagonal ramp, in the scans given (progressive when any band goes past
// the DC or a bit is held back; one scan of all components when none).
std::string Progressive(int w, int h, int components, bool flat, const std::vector<Scan>& scans);

// The scans of a progression that sends each coefficient of each component
// in scans of its own: the DC of all components together, then each AC
// coefficient of each component, first with its lowest `Refinements` bits
// held back and then one scan for each of those bits.
std::vector<Scan> ScanPerCoefficient(int components, int Refinements);

// A w x h picture of printing inks, its four quarters in the four inks
// given as they are stored (Adobe's inverted inks, 255 meaning no ink),
// in YCCK or plain CMYK.
std::string Inks(int w, int h, const uint8_t Quarters[4][4], bool ycck);

}  // namespace jpegsamples
