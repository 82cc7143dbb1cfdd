#pragma once
// For a test of what a process does once (the GL display is set up once per process, by whichever
// thread comes first): when an earlier test of the same program has done it already, the test runs
// again, alone, in a new process of this program.

// True where the test's body runs: here, when `freshHere` holds. Otherwise the test runs in a new
// process, its outcome (failures, exit code) becomes this test's, and the call returns false.
bool RunsInFreshProcess(bool freshHere);
