#pragma once
// The leak check of a test program. LeakSanitizer's suppressions match a leak when any one frame
// of its stack matches, so naming a library there also hides a leak of ours that was called back
// from it (every stack has a frame of the C library at its bottom), and a library that no list
// names fails the suite. Instead, the program's own code decides: a leak counts when its stack
// holds a frame of this executable, where all of the project's code is linked.
#include <string>

// Runs the leak check now, prints the leaks that count and notes how many do not. True when none
// counts, or when the program was built without the leak checker. A check that cannot run ends
// the program with a failing status, printing why.
bool NoLeaksOfOurOwn();

// Whether a stack's frame (a code address of this process) lies in this executable.
bool InThisExecutable(const void* pc);

// From a LeakSanitizer report: the number of leaks, and the text of those whose stack has a frame
// (after the allocator's own, #0) for which `ours` holds.
struct LeakSplit {
    int leaks = 0;
    int counted = 0;
    std::string countedText;
};
LeakSplit SplitLeakReport(const std::string& report, bool (*ours)(const void* pc));
