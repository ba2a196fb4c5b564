// The dialog program on Windows.
#include <windows.h>

#include "win32/main_dialog_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
    const lumivex::DialogArguments arguments = lumivex::ReadCommandLine();
    if (arguments.version) {
        lumivex::ShowVersion();
        return 0;
    }
    return lumivex::RunWin32Dialog(instance, arguments.map);
}
