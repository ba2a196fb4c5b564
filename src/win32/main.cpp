// The dialog program on Windows.
#include <windows.h>

#include "win32/main_dialog_win32.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR command_line, int /*show*/) {
    if (lumivex::IsVersionRequest(command_line)) {
        lumivex::ShowVersion();
        return 0;
    }
    return lumivex::RunWin32Dialog(instance);
}
