/*
 * Derives its result from High() in the high directory, returning one less.
 */
#include "high/high.h"
#include "low/low.h"

int Low() { return High() - 1; }
