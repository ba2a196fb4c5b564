// The dialog program: everything happens in LumivexMain.
#include "ui/app.h"

int main(int argc, char** argv) { return lumivex::LumivexMain(argc, argv); }
