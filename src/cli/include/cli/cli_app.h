// lumivex-cli: the load and save workflow driven from a command line, for
// map makers who script their builds.
#pragma once

namespace lumivex::cli {

// Parses the arguments and runs the command. Gives the exit status; a fatal
// error ends the process with status 1 instead, except that --info reports
// a map it cannot read and goes on to the next (status 1 at the end).
int RunCli(int argc, const char* const* argv);

}  // namespace lumivex::cli
