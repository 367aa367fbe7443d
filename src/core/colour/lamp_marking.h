// The colour stage's kernel: one photograph row through one lamp colour's
// test, on the portable or the vector path (cpu_dispatch.h), with the same
// marks on both.
#pragma once

#include <opencv2/core.hpp>

#include "cpu_dispatch.h"
#include "tl/core/facts.h"

namespace tl::colour {

// Marks the `cols` pixels of a BGR row, `channels` bytes apart, at `row`:
// 255 where the pixel passes the test of the lit colour `lampColour`, 0
// elsewhere. `first` and `last` get the first and last marked columns (-1
// when none is).
void markLampRow(cpu::InstructionSet instructions, const uchar* pixel, int cols, int channels,
                 LampColour lampColour, uchar* row, int& first, int& last);

}  // namespace tl::colour
