// Standard output, whose last bytes must be known written before a command
// counts as done.
#pragma once

namespace lumivex::cli {

// Whatever the commands printed must reach standard output: a summary lost
// on a full disk is a failure, not a success. Flushes, and ends the process
// with "Error writing standard output: " and the reason when that fails.
// Called at each point where output must be out, and once at the end.
void FlushStandardOutput();

}  // namespace lumivex::cli
