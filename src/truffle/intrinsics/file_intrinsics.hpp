#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The std.filesystem readers and writers over the run's file system
// (FILE_OPEN_READ, FILE_READER_READ, FILE_OPEN_WRITE, FILE_WRITER_WRITE,
// FILE_WRITER_FLUSH, FILE_WRITER_SYNC, FILE_CLOSE) and FILE_WRITE_ATOMIC, a
// file replaced whole, durably, or left as it was. Each open file is an
// object of the module's class over a resource the run's scope owns; a REPLACE writer writes beside its
// target and moves over it when closed. Every blocking call lends the run's
// lock out. Failures reach Vesk code as std.filesystem FileExceptions.
void registerFileIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
