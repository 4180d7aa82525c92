// Windows on the test's X display made by connections of the test's own
// that stand for a window manager, the program and another program (a
// window's id tells which connection made it).
#pragma once
#include <cstddef>
#include <cstdint>

enum XClient { XWindowManager, XProgram, XOtherProgram };

// Opens the three connections and names the window manager's own window on
// the root window, as a window manager that follows the conventions does
// (false: no display). EndWindowManager leaves the display bare again.
// It lists among what it supports the question of a window's frame, as
// window managers that answer it do; ListSupported(false) takes it out.
bool PlayWindowManager();
void ListSupported(bool FrameExtents);
void EndWindowManager();
// The root window's word is taken back: the window manager has ended.
void StopNamingWindowManager();
// A window of By's inside Parent (0: the root window).
uint32_t MakeXWindow(XClient By, uint32_t Parent, bool Map);
void UnmapXWindow(XClient By, uint32_t Window);
void ReparentXWindowToRoot(XClient By, uint32_t Window);
// Gives Window the keyboard; when it goes, the keyboard goes to its parent.
void FocusXWindow(XClient By, uint32_t Window);
uint32_t FocusedXWindow();
// The windows the window manager says it manages.
void ListManagedXWindows(const uint32_t* Windows, size_t Count);
// A window manager takes a key combination it binds: its grab of the
// keyboard begins and ends, as when the key is pressed and released (no
// window manager need be played: the grab is By's).
void TakeKeyCombination(XClient By);
// A slow window manager, on a thread of its own: once asked a question
// (the frame a window would get), it closes Window as its Alt+F4 would
// (asks its program to close it) and then answers. False: another client
// already plays the window manager's part on the display.
bool StartSlowWindowManager(uint32_t Window);
// Whether it was asked and did both; it ends.
bool EndSlowWindowManager();
// The window the root window names as the program's that gives the keyboard
// where the user clicks (0: none, or one that is gone), and whether the
// presses of the first button anywhere on the display are free to be taken
// (no program holds them).
uint32_t ClickFocusHolder();
bool ClickButtonsFree();
