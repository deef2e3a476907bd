#pragma once

// Starts the program: initialises its units, creates the windows in their
// order and runs the message loop until the main window closes. Answers the
// exit code.
int ProgramEntry(int argc, char** argv);
