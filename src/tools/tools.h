// The developer tool set behind "debug": perft, EPD suite runs, PGN to EPD, the evaluation
// symmetry test, probe-bound statistics, phase splitting, the board diagram and the tree dump.
#pragma once

// The sizes report of "debug test".
void PrintSizes();
