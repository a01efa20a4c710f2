#pragma once

// The program's one uniform random generator. It is seeded once, from the millisecond
// counter, when it is first used; with the modeled clock that reading, and so the whole
// run, is the same every time. Only the floating disks draw from it.

#include <cstdint>

// A uniform number in [0, 1).
double RandomUniform();

// Restarts the generator from a fixed seed (tests).
void ReseedRandom(std::uint32_t seed);
