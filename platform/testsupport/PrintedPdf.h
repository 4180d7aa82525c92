// Pages printed to the test queue, read back. The test set-up
// (scripts/cups.sh) gives the machine's CUPS the PDF queue "TovaniPDF",
// whose jobs land as PDF files in /var/spool/tovani-pdf named after the job
// title. A test prints under a title of its own (UniqueTitle), waits for the
// file and reads it with poppler's pdftotext and pdfinfo. Plain POSIX calls:
// these tests run as Wine programs built with a 2-byte wchar_t.
#pragma once
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>
#include "WorkClock_linux.h"

namespace printed_pdf {

inline const char* Queue() { return "TovaniPDF"; }
inline std::string Folder() { return "/var/spool/tovani-pdf"; }

// A job title no other run on the machine uses; letters, digits and
// underscores only, so the queue keeps it unchanged in the file name.
inline std::string UniqueTitle(const std::string& stem) {
  static int n = 0;
  return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr) % 100000) + "_" +
         std::to_string(++n);
}

inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
  } else if (status) {
    *status = -1;
  }
  return out;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Waits until `find` names a complete PDF of the queue; bounded by
// seconds of the work clock (WorkClock_linux.h), which watches the queue's
// scheduler and the filters it runs (ghostscript writes the file) besides
// this process: a queue starved of processor time is waited for, one that
// never prints is not.
template <class Find>
inline std::string WaitForPdf(int seconds, Find find) {
  TWorkClock clock;
  clock.WatchNamed("cupsd");
  std::string pdf;
  WaitWorking(clock, seconds, [&] { return !(pdf = find()).empty(); }, [] { usleep(100000); });
  return pdf;
}

// The PDF printed under the title: its path once the file is complete, or
// empty when none came within the bound.
inline std::string WaitFor(const std::string& title, int seconds = 60) {
  return WaitForPdf(seconds, [&] {
    std::string found;
    if (DIR* d = opendir(Folder().c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, title.size(), title) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".pdf") == 0)
          found = Folder() + "/" + name;
      }
      closedir(d);
    }
    // Ghostscript writes the file in place: complete once pdfinfo reads it.
    int rc = 1;
    if (!found.empty()) Run("pdfinfo " + Quote(found) + " 2>/dev/null", &rc);
    return rc == 0 ? found : std::string();
  });
}

// The document title a PDF's information gives (pdfinfo, UTF-8).
inline std::string Title(const std::string& pdf, int* status = nullptr) {
  std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null", status);
  size_t at = info.find("Title:");
  if (at == std::string::npos) return std::string();
  at = info.find_first_not_of(' ', at + 6);
  size_t end = info.find('\n', at);
  return at == std::string::npos ? std::string() : info.substr(at, end == std::string::npos ? end : end - at);
}

// The PDF whose document title is Title, for titles the queue does not
// keep in the file name (characters beyond ASCII): its path once complete,
// or empty when none came within the bound.
inline std::string WaitForTitled(const std::string& title, int seconds = 60) {
  return WaitForPdf(seconds, [&] {
    std::vector<std::string> files;
    if (DIR* d = opendir(Folder().c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) files.push_back(Folder() + "/" + name);
      }
      closedir(d);
    }
    for (const std::string& f : files) {
      int rc = 1;
      if (Title(f, &rc) == title && rc == 0) return f;
    }
    return std::string();
  });
}

inline std::string Text(const std::string& pdf) { return Run("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null"); }

// The text of each page (pdftotext ends every page with a form feed).
inline std::vector<std::string> PageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  std::string all = Text(pdf), cur;
  for (char c : all) {
    if (c == '\f') {
      pages.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return pages;
}

inline int PageCount(const std::string& pdf) {
  std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
}

// Page size in PostScript points (width, height) of the first page.
inline std::pair<double, double> PageSize(const std::string& pdf) {
  std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  size_t at = info.find("Page size:");
  double w = 0, h = 0;
  if (at != std::string::npos) sscanf(info.c_str() + at + 10, " %lf x %lf", &w, &h);
  return {w, h};
}

// The size in points of page Page as it is shown (width, height): its paper
// turned by the page's rotation.
inline std::pair<double, double> ShownPageSize(const std::string& pdf, int Page) {
  const std::string p = std::to_string(Page);
  std::string info = Run("pdfinfo -f " + p + " -l " + p + " " + Quote(pdf) + " 2>/dev/null");
  double w = 0, h = 0;
  int rot = 0;
  // "Page    2 size: 842 x 595 pts (A4)" and "Page    2 rot:   90".
  size_t at = info.find(" size:", info.find("Page "));
  if (at != std::string::npos) sscanf(info.c_str() + at + 6, " %lf x %lf", &w, &h);
  at = info.find(" rot:");
  if (at != std::string::npos) sscanf(info.c_str() + at + 5, " %d", &rot);
  if (rot % 180 != 0) std::swap(w, h);
  return {w, h};
}

// The box (xMin, yMin, xMax, yMax, in points) of the first word on a page
// holding Word; all zero when there is none. Text turned by a landscape page
// on a portrait sheet gives a box higher than wide.
struct WordBox {
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};
inline WordBox FindWord(const std::string& pdf, int page, const std::string& word) {
  std::string p = std::to_string(page);
  std::string html = Run("pdftotext -bbox -f " + p + " -l " + p + " " + Quote(pdf) + " - 2>/dev/null");
  WordBox box;
  size_t at = html.find(">" + word + "</word>");
  if (at == std::string::npos) return box;
  size_t start = html.rfind("<word", at);
  sscanf(html.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &box.XMin, &box.YMin,
         &box.XMax, &box.YMax);
  return box;
}

// Renders a page as a PNG beside the test's other output (pdftoppm).
inline bool RenderPng(const std::string& pdf, const std::string& pngPathWithoutSuffix, int page = 1, int dpi = 50) {
  int rc = 1;
  std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
  Run("pdftoppm -png -singlefile" + range + " -r " + std::to_string(dpi) + " " + Quote(pdf) + " " +
          Quote(pngPathWithoutSuffix) +
          " 2>/dev/null",
      &rc);
  return rc == 0;
}

inline void Remove(const std::string& pdf) {
  if (!pdf.empty()) unlink(pdf.c_str());
}

// A queue of the machine's CUPS added while the test runs (after the
// program read its printers) and removed at the end: a PDF queue of its own
// name, whose jobs land beside the test queue's (a cups-pdf device of the
// same settings), named after their titles. Its name sorts before the test
// queue's, so that the printers listed after it are not where they were.
// The machine's default queue stays the test queue: programs that print to
// it meanwhile print as before.
struct AddedQueue {
  std::string Name;
  bool Added = false;
  explicit AddedQueue(const std::string& stem = "TovaniAdded") {
    static int n = 0;
    Name = stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
    const std::string sudo = geteuid() == 0 ? "" : "sudo ";
    int rc = 1;
    Run(sudo + "lpadmin -p " + Name + " -v cups-pdf:/" + Queue() +
            " -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E 2>&1",
        &rc);
    Added = rc == 0;
  }
  // Removes the queue before the end (and answers whether it went).
  bool Remove() {
    if (!Added) return true;
    const std::string sudo = geteuid() == 0 ? "" : "sudo ";
    int rc = 1;
    Run(sudo + "lpadmin -x " + Name + " 2>&1", &rc);
    Added = rc != 0;
    return !Added;
  }
  ~AddedQueue() { Remove(); }
  AddedQueue(const AddedQueue&) = delete;
  AddedQueue& operator=(const AddedQueue&) = delete;
};

// A folder of the test's own under its temporary folder, removed with
// everything in it at the end; Windows names what is in it on drive Z:.
struct TempFolder {
  std::string Unix;
  TempFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani_XXXXXX";
    if (mkdtemp(&pattern[0])) Unix = pattern;
  }
  ~TempFolder() {
    if (!Unix.empty()) Run("rm -rf " + Quote(Unix));
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string Windows(const std::string& name) const {
    std::string path = "Z:" + Unix + "/" + name;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
};

// The text of each page of a PostScript file (a job printed to a file),
// through Ghostscript's PDF writer; empty when the file is no PostScript
// Ghostscript reads whole.
inline std::vector<std::string> PostScriptPageTexts(const std::string& ps) {
  std::string head = Run("head -c 4 " + Quote(ps) + " 2>/dev/null");
  if (head != "%!PS") return {};
  const std::string pdf = ps + ".pdf";
  int rc = 1;
  Run("ps2pdf " + Quote(ps) + " " + Quote(pdf) + " 2>&1", &rc);
  std::vector<std::string> pages;
  if (rc == 0) pages = PageTexts(pdf);
  Remove(pdf);
  return pages;
}

}  // namespace printed_pdf
