// Under Wine every window of a process is made through the display driver
// Wine chose for it, once, from what the desktop process (explorer.exe
// /desktop) of its wineserver wrote: on a machine loaded so that the
// desktop process is not ready within Wine's own wait (about ten seconds),
// or with no X display, Wine settles for its null driver ("no driver could
// be loaded", "The explorer process failed to start.") and no window of the
// process can be made for the rest of its life. The program then says so and
// ends with exit code 1, never as if it had run.
#include "WineDesktop.h"

#include "VclWindows.h"

#include <cstdio>
#include <cstdlib>

#include "VclUtils.h"

void EndWithoutWindows() {
  const char* display = std::getenv("DISPLAY");
  String message = "程序无法创建窗口，不能启动：没有可用的显示";
  message += display && *display ? String("（DISPLAY=") + display + "，显示服务器无法连接或 Wine 无法加载显示驱动）。"
                                 : String("（没有设置 DISPLAY）。");
  message += "请在图形桌面中启动程序；机器繁忙时桌面进程可能准备得太慢，请再启动一次。";
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Shown as well where a box can still be made (it fails quietly where no
  // window can).
  MessageBoxW(nullptr, vcl::W(vcl::ToUtf16(message)), L"Tovani", MB_OK | MB_ICONSTOP);
  // Ended at once: nothing has been opened yet that would need closing, and
  // the clean-up of an ordinary exit (the window library's globals) ended
  // such a process with exit code 0.
  TerminateProcess(GetCurrentProcess(), 1);
  ExitProcess(1);
}
