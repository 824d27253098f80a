#pragma once

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that nothing the program
// opens later (a serial port, the signal pipe, a file) takes the number of a standard stream and
// receives what is meant for the terminal. Called first thing in main, before any descriptor is
// opened. Returns false when one of them could not be filled (the program should end then).
bool FillClosedStandardDescriptors();
