/* The end of a process of the project: the program, each test executable,
 * the benchmarks and the tools and helpers the tests run.
 *
 * Under Wine a process that returns from its entry point (or calls
 * ExitProcess) tells Wine's server that its last thread has ended and only
 * then runs the C library's exit: every static destructor of every library
 * and the C library's own clean-up. The server looks a few times whether
 * the process is gone and kills it (SIGKILL) about half a second after it
 * was told. On a machine loaded on every processor that half second is a
 * few hundredths of a second of processor time, and a large process loses
 * the race: it ends with status 137 after all its work was done.
 *
 * So a process of the project ends here once its work is done and its
 * units are finalized (UnitFinalization.h): what is buffered in its
 * standard output and error is written out, the server is told the exit code while
 * the process still runs (Wine's parents read it with GetExitCodeProcess),
 * with every other thread ended, and the process ends at once with that
 * status (what a Linux parent reads). Nothing is left to run after that:
 * no Windows library's detach, no static destructor, no exit handler.
 * Files written through Win32 or SQLite are written when they are written;
 * no state of the process's own outlives it. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void EndProcessNow(int ExitCode);

#ifdef __cplusplus
}

// The end of the program and of every executable that uses the project's
// libraries: the units' finalizations, while Wine still runs, then
// EndProcessNow. Every entry point ends here rather than by returning.
[[noreturn]] void EndProgram(int ExitCode);
#endif
