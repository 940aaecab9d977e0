#pragma once

// Gives the pages of memory the process has freed back to the system. The
// C library keeps freed blocks (large picture buffers among them) for later
// allocations, so after a screen and its pictures have gone the process
// would go on holding them. Runs on the background pool; safe to call
// often.
namespace FreedMemory {

void release();

}  // namespace FreedMemory
