// Entry point of lumivex-cli; fatal errors print "Error: ..." and exit 1.
#include "cli/cli_app.h"

int main(int argc, char** argv) { return lumivex::cli::RunCli(argc, argv); }
