/*
 * Declares Low() for callers without pulling in high/high.h, which only low.cpp includes.
 */
#pragma once

int Low();
