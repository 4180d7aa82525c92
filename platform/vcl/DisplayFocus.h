// The keyboard focus of the X display the program shows on, and the way its
// top-level windows leave the display.
#pragma once
#include <cstddef>
#include <cstdint>

// Gives the display's keyboard focus to the top-level X window `window`
// on a display without a window manager, or when no window holds it: the
// focus stays on the root window or follows the pointer there, and keys
// typed while the pointer is elsewhere reach no window at all. Without a
// window manager the window takes the focus also from a window of another
// program that took it before (another copy of this one), as the newest
// window would get it from a window manager. A focus that a window manager has given to some
// window is left alone. Answers true when there
// is nothing more to do, false when the window cannot take the focus yet
// (not yet on the screen): the caller tries again a moment later.
bool TakeDisplayFocus(uint32_t window);
// Gives the display's keyboard focus to the top-level X window `window` now,
// also from another window of this program that holds it: without a window
// manager it sets the focus, with one it asks the window manager to activate
// the window (when AskWindowManager). Answers true once the window holds the
// focus (or there is no display), false while it does not yet.
bool HandDisplayFocus(uint32_t window, bool AskWindowManager);
// Whether the display's keyboard focus is on the X window `window` itself.
bool DisplayFocusIsOn(uint32_t window);
// The X window that holds the keyboard focus of a display without a window
// manager (0 with one, without a display, or when no window holds it).
uint32_t BareDisplayFocusHolder();
// Whether the display's keyboard focus is with the program that made the
// X window `window` (or with no program's window at all: none, the root
// window, the window manager's own, or a frame of the window manager's that
// holds no other program's window, where the display leaves the keyboard
// when a window with it leaves), rather than with another program the user
// works in.
bool FocusIsWithProgramOf(uint32_t window);
// On a display without a window manager, passes the display's keyboard
// focus from a window of the program that made the X window `From` (when a
// window of that program holds it) to the top-level X window `To`, of
// another program that Wine made its foreground one. Answers false while
// `To` cannot take it yet (not yet on the screen), true when done or when
// there is nothing to do.
bool PassBareDisplayFocus(uint32_t From, uint32_t To);
// Whether a window manager runs and still counts the top-level X window
// `window` among the windows it manages (a window hidden a moment ago, until
// the window manager has seen it go).
bool ManagedByWindowManager(uint32_t window);

// On a display without a window manager, brings the top-level X window
// windows[0] up over the others and gives it the keyboard, as a window
// manager does for a window the user clicks into: brought up when a window
// of another program lies over it or has the keyboard, given the keyboard
// unless it is with a window of its program already. The windows after it
// (the ones the program keeps above it, from the bottom up) are brought up
// over it. Foreground: windows[0] is the program's foreground window
// already; the keyboard is then not given to it while no program's window
// holds it. Answers whether it did.
bool BringUpOnBareDisplay(const uint32_t* windows, size_t count, bool Foreground);

// Wine takes a top-level window it manages off the display only once a
// window manager has said the window is shown (its WM_STATE), waiting two
// seconds for that. Without a window manager nobody says it, and a closed
// dialog would stay on the screen for those seconds, taking the keys typed
// meanwhile. Before such a window is hidden, MarkShownForHide says it on
// the window manager's behalf when none runs (answers whether it did);
// UnmarkShown takes it back once the window is hidden, so that showing it
// again does not wait either.
bool MarkShownForHide(uint32_t window);
void UnmarkShown(uint32_t window);

// The same for the system's own modal dialogs (message boxes, the input
// box, the common dialogs), which hide themselves when they close: while a
// THideAtOnceScope lives, each top-level window that the calling thread
// hides leaves the screen at once, and one that leaves while the program
// holds the display's keyboard passes it first to the window it returns to
// (its owner, else the main form), so that keys typed right after it reach
// that window and not a window already gone. Scopes may nest.
class THideAtOnceScope {
 public:
  THideAtOnceScope();
  ~THideAtOnceScope();
  THideAtOnceScope(const THideAtOnceScope&) = delete;
  THideAtOnceScope& operator=(const THideAtOnceScope&) = delete;
};

class TCustomForm;

// The X window of a form's top-level window (0 while it has none on the
// display).
uint32_t XWindowOfForm(TCustomForm* Form);
// Lets `Form`, a top-level window the user answers from the keyboard at
// once (the login dialog, the main window), take the display's keyboard
// focus once it is on the screen, as TakeDisplayFocus does, wherever the
// pointer is. Call it when the form is
// shown, before its window is (from DoShow); it tries for ten seconds at
// most, from a timer of the form's own. Another program of the same Wine
// prefix bringing up such a window on the same display at that moment (a
// second copy started at once) is waited for first, three seconds at most,
// so that the window that comes up last, on top, is the one that holds the
// keyboard and is Wine's foreground window.
void TakeDisplayFocusWhenShown(TCustomForm* Form);
// The same for a top-level window that is no form (a message box with no
// window of the program under it, such as the one a start that cannot go on
// shows): it takes the display's keyboard focus once it is on the screen,
// as TakeDisplayFocus does, trying for ten seconds at most from a timer of
// the calling thread (the box's own message loop runs it).
void TakeDisplayFocusWhenWindowShown(struct HWND__* Window);
// On a display without a window manager, keeps `Form`'s top-level window in
// sight from the moment it is shown until it leaves the screen: a main
// window of another copy of the program (its main window, maximised) that
// comes up over it and covers it whole is put under it again, as a window
// manager keeps a window that must stay above; the copy's dialogs and
// boxes stay over it (the user works in them). A window that came up over
// it by itself (not brought up by the user's click) leaves the keyboard to
// it too: the keys typed go to the window in sight. The windows of its own
// program stay above it. A window that covers it again at once, each time
// it is lifted, is given way to after a few lifts. For a window that waits
// for its answer before its program can go on (the login of a copy started
// beside another). Two windows kept so leave each other as they lie. A
// window of any other program is left where it lies, over it or not, with
// the keyboard it took (the user clicked into it, or it came up and took
// it).
void KeepInSightWhileShown(TCustomForm* Form);
// A watch of the display that runs on a thread of its own (KeepInSight,
// FocusWhereClicked) until StopDisplayWatch (from any thread).
struct TDisplayWatch;
TDisplayWatch* NewDisplayWatch();
void StopDisplayWatch(TDisplayWatch* Watch);
bool DisplayWatchStopped(const TDisplayWatch* Watch);
void FreeDisplayWatch(TDisplayWatch* Watch);
// The Linux side (DisplayFocus_linux.cpp): the keeper of KeepInSightWhileShown,
// run until the watch is stopped or the X window leaves the screen.
// TookKeyboard(Context) is called on that thread when the keeper has given
// the window the display's keyboard (the program then makes it its
// foreground window).
void KeepInSight(TDisplayWatch* Watch, uint32_t window, void (*TookKeyboard)(void*) = nullptr,
                 void* Context = nullptr);
// Marks the X window as one kept in sight (KeepInSight takes the mark off
// when it ends).
void MarkKeptInSight(uint32_t window);

// The program's own top-level windows carry a mark of the program's (not
// its file's name: a copy started from a renamed file or a link is the
// same program): on the window, for Wine's side, and on its X window, for
// the display's. Copies of the program bring their windows up and hand the
// keyboard among themselves; any other program is left what it took.
// MarkProgramWindow marks a top-level window of the program (the forms do
// so when they make their window, before it is shown).
void MarkProgramWindow(struct HWND__* Window);
void MarkProgramXWindow(uint32_t window);

// On a display without a window manager nobody moves the keyboard to the
// window a user clicks into: it stays where a program put it, and the keys
// typed into another program's window go to that window. While it runs
// (on a thread of its own, until the watch is stopped), FocusWhereClicked
// does what a window manager does: a press of a mouse button in a
// top-level window of any program gives that window the display's
// keyboard before the press, and the keys typed after it, reach any
// program (the display holds them meanwhile), however late the programs
// answer. One program of the display does it at a time; another takes
// over when it ends, and none while a window manager runs.
// The display is held for a press by a helper process the program starts
// (it ends with the program), not by the program itself: a program stopped
// or hung holds no other program's input. (Only where the system lets no
// such process be run, from memory or from a temporary folder, the program
// holds the presses itself, and says so once on its standard error.)
// For a press in a window of a Wine process, BeforeFocus(XWindow) is
// called on that thread first: the program makes a window of its own Wine
// the foreground one there, and answers the X window that takes the
// keyboard (XWindow, or the window of its program that a click into
// XWindow activates: the dialog it is disabled under). While that thread is
// stopped (so is the whole program), and after two seconds without an
// answer, the press is let go on without it, the keyboard given to the
// window pressed in.
void FocusWhereClicked(TDisplayWatch* Watch, uint32_t (*BeforeFocus)(uint32_t XWindow));
// Starts FocusWhereClicked for the program (once; ended with the program).
void FocusWhereClickedWhileRunning();
// Gives `Form`, on the screen, the display's keyboard focus from the window
// that holds it now, and waits until it has it (at most TimeoutMs
// milliseconds): a window about to leave the screen (a dialog that closed)
// is then left only once the keys typed go to the new one. Sent messages
// are handled meanwhile; input stays waiting for the program's message loop.
bool HandDisplayFocusNow(TCustomForm* Form, unsigned TimeoutMs);
// Waits until a window manager no longer manages the X window `XWindow`,
// hidden (at most TimeoutMs milliseconds), handling sent messages meanwhile:
// where it moves the keyboard on the windows that left is then done.
void WaitUntilWindowManagerLetGo(uint32_t XWindow, unsigned TimeoutMs);
// A window manager takes the key combinations it binds (its Alt+F4, that
// closes the window with the keyboard) from every window, and acts on them
// when it gets to them: the keys typed after such a combination reach the
// program's window first, and a slow window manager closes the window only
// after they went to it. KeysTakenByWindowManager answers whether a key
// was taken so since the last look (it starts watching at its first call);
// WaitForWindowManager then waits until the window manager has done what
// it was asked before (at most TimeoutMs milliseconds; false when it did
// not answer), so that what it asked of the program arrives before the
// keys typed after it are read. Only a window manager that says it answers
// the question asked (lists _NET_REQUEST_FRAME_EXTENTS among what it
// supports) is asked and waited for: WindowManagerAnswersQuestions.
// AskDisplay: the display is asked first, so that a grab made before a key
// the program has already read is seen too (the grab and the keys come over
// two connections).
bool KeysTakenByWindowManager(bool AskDisplay = false);
// Whether a grab was seen that no look has reported yet, leaving it for
// KeysTakenByWindowManager to report (a look at the events the display
// sent, without a request to the Wine server).
bool KeyGrabSeen();
bool WindowManagerAnswersQuestions();
bool WaitForWindowManager(unsigned TimeoutMs);
// The same without holding the program's thread: BeginWaitForWindowManager
// asks the window manager and waits for its answer on a thread of its own
// (false when there is none to ask; one wait at a time: a wait that runs
// already goes on), WaitingForWindowManager answers whether the wait still
// runs (once it has ended, the keys the window manager took meanwhile count
// as answered: one wait for a combination, its press and its release), and
// WaitForMessageOrWindowManager sleeps until a message other than input
// comes or the wait ends.
bool BeginWaitForWindowManager(unsigned TimeoutMs);
bool WaitingForWindowManager();
void WaitForMessageOrWindowManager();
// A mouse button was pressed in `Window`: when no window manager runs, the
// top-level window it lies in is brought up with the keyboard, with the
// windows of the program above it (BringUpOnBareDisplay), when another
// program's window lies over it or held the keyboard. (Wine makes it the
// active window, and leaves the rest to a window manager: a window of
// another copy shown over it would keep the keys typed. The keyboard itself
// is mostly here already: FocusWhereClicked moved it with the press.)
void ClickedIntoWindow(struct HWND__* Window);
