// B* tree search: the tree and its node pool (tree.h), what a run is asked and gives back with
// the signals of a running search (request.h), and the run with its expansion, driver and info
// lines (run.h). A file that needs only one of them includes that one.
#pragma once

#include "bstar/request.h"
#include "bstar/run.h"
#include "bstar/tree.h"
