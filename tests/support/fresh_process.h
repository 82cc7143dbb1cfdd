#pragma once
// Parts of a test that must run in a process of their own, started afresh from this program rather
// than forked from it: after a fork in a process whose threads run, the child may do no more than
// what a signal handler may do. The test runs again there, alone, and knows which part it is.
#include <QString>

class QProcess;

// For a test of what a process does once (the GL display is set up once per process, by whichever
// thread comes first): when an earlier test of the same program has done it already, the test runs
// again, alone, in a new process of this program.
// True where the test's body runs: here, when `freshHere` holds. Otherwise the test runs in a new
// process, its outcome (failures, exit code) becomes this test's, and the call returns false.
bool RunsInFreshProcess(bool freshHere);

// The part of the current test this process was started for by StartTestPart or RunTestPart;
// empty in the program the user ran.
QString TestPartHere();

// Starts the current test again, alone, in a new process of this program (or of `program`, a copy
// of it elsewhere) for which TestPartHere() is `part` (not empty). Its standard output and error
// go as the process's channel mode says. False, with the test failed, when it cannot be started.
bool StartTestPart(QProcess& process, const QString& part, const QString& program = {});

// Runs the part so and waits for its end, its output going where this program's goes: its
// failures and exit code become this test's.
void RunTestPart(const QString& part);
