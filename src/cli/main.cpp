// Entry point of lumivex-cli; fatal errors print "Error: ..." and exit 1.
#include "cli/cli_app.h"
#include "cli/console_streams.h"

int main(int argc, char** argv) {
    lumivex::cli::KeepStandardOutputFailures();
    return lumivex::cli::RunCli(argc, argv);
}
