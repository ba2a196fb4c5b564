// The preview window on Windows: one window procedure whose cases post the
// mouse, the keys and the size to the shared preview session's worker
// thread, take each picture it finishes through a private message, and
// paint the last one as a top-down DIB.
#include "win32/preview_window_win32.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include "frontend/colour_sliders.h"
#include "frontend/dialog_commands.h"
#include "frontend/dialog_settings.h"
#include "frontend/preview_selection.h"
#include "frontend/preview_worker.h"
#include "frontend/window_placement.h"
#include "support/wide_text.h"

namespace lumivex {

namespace {

// The status line wraps to two lines in a narrow window, and each of the
// keys' two lines (the view's and the clicks') to two.
constexpr int kStatusHeight = 30;
constexpr int kKeysHeight = 56;
// Between the window's left edge and the texts under the picture.
constexpr int kTextMargin = 8;
// Each trackbar's row: its name, the trackbar, its value.
constexpr int kSliderRowHeight = 26;
// The two trackbars' rows, the limit's choice and "Keep hue", then the
// settings' buttons; beside them the colour's four rows.
constexpr int kControlRows = 4;
static_assert(kControlRows == static_cast<int>(COLOUR_SLIDER_COUNT));
constexpr int kSliderLabelWidth = 60;
constexpr int kSliderValueWidth = 40;
constexpr int kLimitListWidth = 140;
constexpr int kLimitListDropped = 80;  // the list's height with its choices shown
constexpr int kKeepHueWidth = 90;
// Wide enough for their captions in the dialog font, with room to spare.
constexpr int kCopyLineWidth = 120;
constexpr int kSaveSettingsWidth = 100;
constexpr int kButtonGap = 4;
constexpr int kBelowPicture = kControlRows * kSliderRowHeight + kStatusHeight + kKeysHeight;
// Posted by the worker's thread: a picture is ready to take.
constexpr UINT WM_PREVIEW_PICTURE = WM_APP + 1;

// The controls of one trackbar's row.
struct SliderRow {
    HWND label = nullptr;
    HWND trackbar = nullptr;
    HWND value = nullptr;
};

struct Preview {
    HWND window = nullptr;
    HWND main_dialog = nullptr;  // where a map dropped here is opened
    HWND status = nullptr;
    HWND keys = nullptr;  // the view's keys, listed
    SliderRow shadows;
    SliderRow lift;
    HWND limit_label = nullptr;
    HWND limit = nullptr;
    HWND keep_hue = nullptr;
    std::array<SliderRow, COLOUR_SLIDER_COUNT> colour{};
    HWND copy_line = nullptr;
    HWND save_settings = nullptr;
    std::unique_ptr<PreviewWorker> worker;
    PreviewShot shown;              // the last picture the worker finished
    std::vector<std::uint8_t> dib;  // its BGR rows, each padded to 4 bytes
    PreviewSelection selection;     // what the clicks picked
    POINT drag_from{};
    POINT pressed_at{};
    bool dragged = false;  // since the press, beyond a click's slop
    std::string note;      // after the status, such as the file a save wrote
};

Preview preview;

// Where the user left the last preview: the next opens there while the
// program runs.
std::optional<ScreenRect> kept_place;

// The session's picture as the system's 24-bit DIB wants it.
void CopyPictureToDib(const RgbImage& image) {
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    const std::size_t stride = (width * 3 + 3) & ~std::size_t{3};
    preview.dib.assign(stride * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* from = image.pixels.data() + y * width * 3;
        std::uint8_t* to = preview.dib.data() + y * stride;
        for (std::size_t x = 0; x < width; ++x) {
            to[x * 3] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3];
        }
    }
}

// The changes of a burst that the window handles before the worker takes
// them are applied together: one picture for them all.
void Post(PreviewWorker::Change change) {
    if (preview.worker) {
        preview.worker->Post(std::move(change));
    }
}

int TrackbarPosition(HWND trackbar) { return static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0)); }

void ShowCurveValues() {
    SetWindowTextW(preview.shadows.value,
                   WideFromUtf8(GammaText(TrackbarPosition(preview.shadows.trackbar))).c_str());
    SetWindowTextW(preview.lift.value,
                   WideFromUtf8(LiftText(TrackbarPosition(preview.lift.trackbar))).c_str());
}

void ShowColourValues() {
    for (const SliderRow& row : preview.colour) {
        SetWindowTextW(row.value, WideFromUtf8(ColourSliderText(TrackbarPosition(row.trackbar))).c_str());
    }
}

void ShowStatus() {
    SetWindowTextW(preview.status, WideFromUtf8(StatusWithNote(preview.shown.status, preview.note)).c_str());
}

// The newest finished picture and its status line, shown together.
void OnPicture(HWND window) {
    std::optional<PreviewShot> shot = preview.worker ? preview.worker->Take() : std::nullopt;
    if (!shot) {
        return;
    }
    preview.shown = std::move(*shot);
    CopyPictureToDib(preview.shown.image);
    SetPropA(window, PREVIEW_PICTURES_PROPERTY,
             reinterpret_cast<HANDLE>(static_cast<INT_PTR>(preview.shown.shaded_pictures)));
    ShowStatus();
    InvalidateRect(window, nullptr, FALSE);
}

// Black where the picture kept from before a resize does not reach, and
// the dialog's face between the controls under it (the margins included).
void FillBesidePicture(HDC dc, HWND window, const RgbImage& image) {
    RECT client{};
    GetClientRect(window, &client);
    const int picture_bottom = std::max(static_cast<int>(client.bottom) - kBelowPicture, 0);
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT right{image.width, 0, client.right, std::min(image.height, picture_bottom)};
    const RECT below{0, image.height, client.right, picture_bottom};
    for (const RECT& strip : {right, below}) {
        if (strip.left < strip.right && strip.top < strip.bottom) {
            FillRect(dc, &strip, black);
        }
    }
    const RECT under{0, picture_bottom, client.right, client.bottom};
    FillRect(dc, &under, GetSysColorBrush(COLOR_BTNFACE));
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    const RgbImage& image = preview.shown.image;
    FillBesidePicture(dc, window, image);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down, as the picture's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(image.width), static_cast<DWORD>(image.height), 0, 0, 0,
                      static_cast<UINT>(image.height), preview.dib.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &paint);
}

// A row from left, width wide.
void PlaceRow(const SliderRow& row, int left, int top, int width) {
    const int trackbar_width = std::max(width - kSliderLabelWidth - kSliderValueWidth, 0);
    MoveWindow(row.label, left + kTextMargin, top, kSliderLabelWidth - kTextMargin, kSliderRowHeight, TRUE);
    MoveWindow(row.trackbar, left + kSliderLabelWidth, top, trackbar_width, kSliderRowHeight, TRUE);
    MoveWindow(row.value, left + kSliderLabelWidth + trackbar_width, top, kSliderValueWidth, kSliderRowHeight,
               TRUE);
}

void PlaceLimitRow(int top) {
    MoveWindow(preview.limit_label, kTextMargin, top, kSliderLabelWidth - kTextMargin, kSliderRowHeight,
               TRUE);
    MoveWindow(preview.limit, kSliderLabelWidth, top + 2, kLimitListWidth, kLimitListDropped, TRUE);
    MoveWindow(preview.keep_hue, kSliderLabelWidth + kLimitListWidth + 8, top, kKeepHueWidth,
               kSliderRowHeight, TRUE);
}

void PlaceButtonRow(int top) {
    MoveWindow(preview.copy_line, kTextMargin, top + 1, kCopyLineWidth, kSliderRowHeight - 2, TRUE);
    MoveWindow(preview.save_settings, kTextMargin + kCopyLineWidth + kButtonGap, top + 1, kSaveSettingsWidth,
               kSliderRowHeight - 2, TRUE);
}

void OnSize(int width, int height) {
    const int picture_height = std::max(height - kBelowPicture, 0);
    // The curve's half on the left, the colour's on the right.
    const int half = width / 2;
    PlaceRow(preview.shadows, 0, picture_height, half);
    PlaceRow(preview.lift, 0, picture_height + kSliderRowHeight, half);
    PlaceLimitRow(picture_height + 2 * kSliderRowHeight);
    PlaceButtonRow(picture_height + 3 * kSliderRowHeight);
    for (std::size_t i = 0; i < preview.colour.size(); ++i) {
        PlaceRow(preview.colour[i], half, picture_height + static_cast<int>(i) * kSliderRowHeight,
                 width - half);
    }
    const int status_top = picture_height + kControlRows * kSliderRowHeight;
    const int text_width = std::max(width - 2 * kTextMargin, 0);
    MoveWindow(preview.status, kTextMargin, status_top, text_width, kStatusHeight, TRUE);
    MoveWindow(preview.keys, kTextMargin, status_top + kStatusHeight, text_width, kKeysHeight, TRUE);
    Post([width, picture_height](PreviewSession& session) { session.Resize(width, picture_height); });
}

std::optional<PreviewKey> KeyOf(WPARAM virtual_key) {
    switch (virtual_key) {
        case VK_UP: return PreviewKey::kForward;
        case VK_DOWN: return PreviewKey::kBack;
        case VK_LEFT: return PreviewKey::kLeft;
        case VK_RIGHT: return PreviewKey::kRight;
        default:
            // A letter key's code is its capital letter.
            return virtual_key >= 'A' && virtual_key <= 'Z'
                       ? PreviewKeyOfLetter(static_cast<char>(virtual_key))
                       : std::nullopt;
    }
}

void OnMouseMove(HWND window, LPARAM lparam, WPARAM wparam) {
    if ((wparam & MK_LBUTTON) == 0 || GetCapture() != window) {
        return;
    }
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    preview.dragged = preview.dragged || !IsClick(at.x - preview.pressed_at.x, at.y - preview.pressed_at.y);
    Post([dx = at.x - preview.drag_from.x, dy = at.y - preview.drag_from.y](PreviewSession& session) {
        session.Drag(dx, dy);
    });
    preview.drag_from = at;
}

void OnButtonDown(HWND window, LPARAM lparam) {
    // A click on the picture gives it the view's keys back.
    SetFocus(window);
    SetCapture(window);
    preview.drag_from = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    preview.pressed_at = preview.drag_from;
    preview.dragged = false;
}

// A release where the press was picks the face under it, from the picture
// shown, which starts at the client area's corner.
void OnButtonUp(LPARAM lparam, WPARAM wparam) {
    ReleaseCapture();
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    if (preview.dragged || !preview.worker ||
        !IsClick(at.x - preview.pressed_at.x, at.y - preview.pressed_at.y)) {
        return;
    }
    RunPreviewPickCommand(preview.selection, *preview.worker,
                          MapFaceAt(preview.shown, preview.pressed_at.x, preview.pressed_at.y),
                          PickKindOf((wparam & MK_SHIFT) != 0, (wparam & MK_CONTROL) != 0));
}

void OnKeyDown(WPARAM wparam) {
    if (wparam == VK_ESCAPE) {
        if (preview.worker) {
            RunPreviewClearSelectionCommand(preview.selection, *preview.worker);
        }
        return;
    }
    if (const std::optional<PreviewKey> key = KeyOf(wparam)) {
        Post([key = *key](PreviewSession& session) { session.Press(key); });
    }
}

// Either trackbar moved: the picture and the next save follow both. The
// trackbar keeps the focus, so its arrows go on moving it, not the view.
void OnCurveSliderMoved() {
    if (preview.worker) {
        RunPreviewCurveCommand(*preview.worker, LightingCurve{TrackbarPosition(preview.shadows.trackbar),
                                                              TrackbarPosition(preview.lift.trackbar)});
    }
    ShowCurveValues();
}

// A colour trackbar moved: the picture and the next save follow all four.
// The trackbar keeps the keys, so the arrows step it.
void OnColourSliderMoved() {
    if (preview.worker) {
        ColourSliderValues values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = TrackbarPosition(preview.colour[i].trackbar);
        }
        RunPreviewColourCommand(*preview.worker, ColourOfSliders(values));
    }
    ShowColourValues();
}

bool IsColourTrackbar(HWND control) {
    return std::any_of(preview.colour.begin(), preview.colour.end(),
                       [control](const SliderRow& row) { return row.trackbar == control; });
}

void OnSliderMoved(HWND trackbar) {
    if (IsColourTrackbar(trackbar)) {
        OnColourSliderMoved();
    } else {
        OnCurveSliderMoved();
    }
}

// The limit's choice or "Keep hue" changed: the picture and the next save
// follow both. The control keeps the focus, as a trackbar does.
void OnLimitChanged() {
    if (preview.worker) {
        const bool full_range = SendMessageW(preview.limit, CB_GETCURSEL, 0, 0) == 1;
        const bool keep_hue = SendMessageW(preview.keep_hue, BM_GETCHECK, 0, 0) == BST_CHECKED;
        RunPreviewLimitCommand(*preview.worker, PreviewLimit{LimitOfChoice(full_range), keep_hue});
    }
}

void OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if ((id == IDC_PREVIEW_LIMIT && code == CBN_SELCHANGE) ||
        (id == IDC_PREVIEW_KEEP_HUE && code == BN_CLICKED)) {
        OnLimitChanged();
    }
    if ((id == IDC_PREVIEW_COPY_LINE || id == IDC_PREVIEW_SAVE_SETTINGS) && code == BN_CLICKED) {
        // The main dialog has the settings. The button keeps the focus, as
        // the other controls do, though a save dialog took it meanwhile.
        SendMessageW(preview.main_dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        if (lparam != 0) {
            SetFocus(reinterpret_cast<HWND>(lparam));
        }
    }
}

LRESULT CALLBACK PreviewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: OnPaint(window); return 0;
        case WM_ERASEBKGND:
            // The picture and the face under it cover the whole client area.
            return 1;
        case WM_SIZE: OnSize(LOWORD(lparam), HIWORD(lparam)); return 0;
        case WM_PREVIEW_PICTURE: OnPicture(window); return 0;
        case WM_HSCROLL: OnSliderMoved(reinterpret_cast<HWND>(lparam)); return 0;
        case WM_COMMAND: OnCommand(wparam, lparam); return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE || KeyOf(wparam)) {
                OnKeyDown(wparam);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN: OnButtonDown(window, lparam); return 0;
        case WM_MOUSEMOVE: OnMouseMove(window, lparam, wparam); return 0;
        case WM_LBUTTONUP: OnButtonUp(lparam, wparam); return 0;
        case WM_DROPFILES:
            // The main dialog opens it by its own rule, once this message is
            // over: the load replaces this very window.
            PostMessageW(preview.main_dialog, WM_DROPFILES, wparam, 0);
            return 0;
        case WM_CLOSE:
            // Only this window goes; the main dialog and the tool stay.
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // What the user can no longer see, no save applies, and no
            // picture is drawn for it: the one in progress is abandoned.
            preview.selection.Clear();
            RunPreviewClosedCommand();
            if (RECT frame{}; GetWindowRect(window, &frame) != 0) {
                kept_place =
                    ScreenRect{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
            }
            preview.worker.reset();
            preview.shown = {};
            preview.note.clear();
            RemovePropA(window, PREVIEW_PICTURES_PROPERTY);
            preview.window = nullptr;
            preview.status = nullptr;
            preview.keys = nullptr;
            preview.shadows = {};
            preview.lift = {};
            preview.limit_label = nullptr;
            preview.limit = nullptr;
            preview.keep_hue = nullptr;
            preview.colour = {};
            preview.copy_line = nullptr;
            preview.save_settings = nullptr;
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterPreviewClass(HINSTANCE instance) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = PreviewProc;
        window_class.hInstance = instance;
        window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = PREVIEW_WINDOW_CLASS;
        registered = RegisterClassW(&window_class) != 0;
    }
    return registered;
}

// Beside the main dialog on the work area, by the rule both dialogs share.
ScreenRect PlacementBeside(HWND main_dialog, DWORD style) {
    RECT frame{0, 0, PREVIEW_WIDTH, PREVIEW_HEIGHT + kBelowPicture};
    AdjustWindowRect(&frame, style, FALSE);
    RECT main{};
    GetWindowRect(main_dialog, &main);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return PlacePreview(
        {main.left, main.top, main.right - main.left, main.bottom - main.top},
        {work.left, work.top, work.right - work.left, work.bottom - work.top},
        {PREVIEW_WIDTH, PREVIEW_HEIGHT},
        {frame.right - frame.left - PREVIEW_WIDTH, frame.bottom - frame.top - PREVIEW_HEIGHT});
}

HWND MakeChild(const wchar_t* window_class, const std::string& text, DWORD style, int id,
               HINSTANCE instance) {
    HWND child = CreateWindowExW(0, window_class, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                 0, 0, 0, 0, preview.window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return child;
}

SliderRow MakeSliderRow(const char* label, int trackbar_id, int value_id, int minimum, int maximum,
                        int position, HINSTANCE instance) {
    SliderRow row;
    row.label = MakeChild(L"STATIC", label, SS_LEFT | SS_CENTERIMAGE, -1, instance);
    row.trackbar = MakeChild(TRACKBAR_CLASSW, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, trackbar_id, instance);
    SendMessageW(row.trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
    SendMessageW(row.trackbar, TBM_SETPOS, TRUE, position);
    row.value = MakeChild(L"STATIC", "", SS_LEFT | SS_CENTERIMAGE, value_id, instance);
    return row;
}

// The limit's row, at the stock engine's limit with the hue not kept, as
// each new window starts.
void MakeLimitRow(HINSTANCE instance) {
    preview.limit_label = MakeChild(L"STATIC", PREVIEW_LIMIT_LABEL, SS_LEFT | SS_CENTERIMAGE, -1, instance);
    preview.limit =
        MakeChild(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, IDC_PREVIEW_LIMIT, instance);
    for (const char* choice : {PREVIEW_STOCK_LIMIT_CHOICE, PREVIEW_FULL_RANGE_CHOICE}) {
        SendMessageW(preview.limit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(choice).c_str()));
    }
    SendMessageW(preview.limit, CB_SETCURSEL, 0, 0);
    preview.keep_hue = MakeChild(L"BUTTON", PREVIEW_KEEP_HUE_LABEL, BS_AUTOCHECKBOX | WS_TABSTOP,
                                 IDC_PREVIEW_KEEP_HUE, instance);
}

// The colour's rows at 100 %, as each new window starts.
void MakeColourRows(HINSTANCE instance) {
    const ColourSliderValues neutral = SlidersOfColour(LightingColour{});
    for (std::size_t i = 0; i < preview.colour.size(); ++i) {
        const int id = IDC_PREVIEW_FIRST_COLOUR + 2 * static_cast<int>(i);
        preview.colour[i] = MakeSliderRow(COLOUR_SLIDER_ROWS[i].label, id, id + 1, MIN_COLOUR_PERCENT,
                                          MAX_COLOUR_PERCENT, neutral[i], instance);
    }
}

// "Copy command line" and "Save settings…", in a row of their own so that
// they fit the narrowest window as the texts above them do.
void MakeButtonRow(HINSTANCE instance) {
    preview.copy_line = MakeChild(L"BUTTON", COPY_COMMAND_LINE_LABEL, BS_PUSHBUTTON | WS_TABSTOP,
                                  IDC_PREVIEW_COPY_LINE, instance);
    preview.save_settings = MakeChild(L"BUTTON", SAVE_SETTINGS_LABEL, BS_PUSHBUTTON | WS_TABSTOP,
                                      IDC_PREVIEW_SAVE_SETTINGS, instance);
}

}  // namespace

void OpenPreviewWindow(HWND main_dialog, PreviewSource source, int position) {
    ClosePreviewWindow();
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(main_dialog, GWLP_HINSTANCE));
    if (!RegisterPreviewClass(instance)) {
        return;
    }
    // The controls under the picture are not painted over by the window.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const ScreenRect placed = kept_place ? *kept_place : PlacementBeside(main_dialog, style);
    // A wide class and title: the title names the map.
    preview.window =
        CreateWindowExW(0, PREVIEW_WINDOW_CLASS, WideFromUtf8(PreviewTitle()).c_str(), style, placed.left,
                        placed.top, placed.width, placed.height, nullptr, nullptr, instance, nullptr);
    if (preview.window == nullptr) {
        return;
    }
    preview.main_dialog = main_dialog;
    DragAcceptFiles(preview.window, TRUE);
    preview.worker = std::make_unique<PreviewWorker>(
        std::move(source), [window = preview.window] { PostMessageW(window, WM_PREVIEW_PICTURE, 0, 0); });
    SetPreviewPosition(position);
    const LightingCurve neutral;
    preview.shadows = MakeSliderRow(PREVIEW_SHADOWS_LABEL, IDC_PREVIEW_SHADOWS, IDC_PREVIEW_SHADOWS_VALUE,
                                    MIN_GAMMA_STEP, MAX_GAMMA_STEP, neutral.gamma_step, instance);
    preview.lift = MakeSliderRow(PREVIEW_LIFT_LABEL, IDC_PREVIEW_LIFT, IDC_PREVIEW_LIFT_VALUE, MIN_LIFT,
                                 MAX_LIFT, neutral.lift, instance);
    MakeLimitRow(instance);
    MakeButtonRow(instance);
    MakeColourRows(instance);
    // Plain SS_LEFT statics wrap their words at the control's width.
    preview.status = MakeChild(L"STATIC", "", SS_LEFT | SS_NOPREFIX, IDC_PREVIEW_STATUS, instance);
    preview.keys = MakeChild(L"STATIC", PreviewKeysText(), SS_LEFT | SS_NOPREFIX, IDC_PREVIEW_KEYS, instance);
    ShowCurveValues();
    ShowColourValues();
    RECT client{};
    GetClientRect(preview.window, &client);
    OnSize(client.right, client.bottom);
    // Shown without taking the focus from the main dialog.
    ShowWindow(preview.window, SW_SHOWNOACTIVATE);
}

void SetPreviewPosition(int position) {
    Post([position](PreviewSession& session) { session.SetSliderPosition(position); });
}

void SetPreviewSkyName(const std::string& edited_sky) {
    Post([edited_sky](PreviewSession& session) { session.SetSkyName(edited_sky); });
}

bool BringPreviewToFront() {
    if (preview.window == nullptr) {
        return false;
    }
    ShowWindow(preview.window, SW_SHOWNORMAL);
    SetForegroundWindow(preview.window);
    return true;
}

void SetPreviewNote(const std::string& note) {
    preview.note = note;
    if (preview.status != nullptr) {
        ShowStatus();
    }
}

bool TakePreviewTab(const MSG& message) {
    if (preview.window == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_TAB ||
        (message.hwnd != preview.window && IsChild(preview.window, message.hwnd) == 0)) {
        return false;
    }
    // The picture first, then the controls under it in their order: the
    // curve's half, then the colour's.
    const HWND order[] = {preview.window,
                          preview.shadows.trackbar,
                          preview.lift.trackbar,
                          preview.limit,
                          preview.keep_hue,
                          preview.copy_line,
                          preview.save_settings,
                          preview.colour[0].trackbar,
                          preview.colour[1].trackbar,
                          preview.colour[2].trackbar,
                          preview.colour[3].trackbar};
    const auto count = static_cast<int>(std::size(order));
    const HWND focus = GetFocus();
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (order[i] == focus || IsChild(order[i], focus) != 0) {
            at = i;
        }
    }
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    SetFocus(order[(at + (back ? count - 1 : 1)) % count]);
    return true;
}

void ClosePreviewWindow() {
    if (preview.window != nullptr) {
        DestroyWindow(preview.window);
    }
}

}  // namespace lumivex
