// Shows lumivex.exe right after it loaded a map, as a user sees it, and
// saves the dialog's part of the screen as a 24-bit BMP file for
// scripts/screenshot-windows.
// Usage: win32_screenshot MAP OUTPUT.bmp   (Windows paths)
#include <windows.h>

#include <cstdio>
#include <vector>

#include "dialog_driver.h"

namespace {

bool SaveScreenRect(const RECT& rect, const char* path) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // bottom-up, as a BMP file keeps its rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int row = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(row) * static_cast<std::size_t>(height));
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        return false;
    }

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumivex::fixtures;
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_screenshot MAP OUTPUT.bmp\n");
        return 2;
    }
    RunningDialog program;
    if (program.dialog() == nullptr) {
        std::fprintf(stderr, "the dialog did not show\n");
        return 1;
    }
    program.Load(argv[1]);
    if (TextOf(program.dialog()).rfind("Lumivex - ", 0) != 0 || TextOf(program.dialog()) == kMainCaption) {
        std::fprintf(stderr, "the map was not loaded\n");
        return 1;
    }
    // Let the dialog repaint after the open dialog went, then take it whole.
    RedrawWindow(program.dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(500);
    RECT rect{};
    GetWindowRect(program.dialog(), &rect);
    const bool saved = SaveScreenRect(rect, argv[2]);
    PostMessageA(program.dialog(), WM_CLOSE, 0, 0);
    program.WaitForExit();
    if (!saved) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
