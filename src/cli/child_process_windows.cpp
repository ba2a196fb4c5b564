// Children by CreateProcess: lumivex-cli started again with the arguments,
// its standard output and error in temporary files that close themselves
// away. Names and the command line are wide, so that a path outside the
// system's code page reaches the child whole.
#include <windows.h>

#include "cli/child_process.h"
#include "support/wide_text.h"

namespace lumivex::cli::child_detail {

struct Child {
    HANDLE process = nullptr;
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE err = INVALID_HANDLE_VALUE;
};

namespace {

std::string LastErrorText() { return "system error " + std::to_string(GetLastError()); }

// An inheritable file that is deleted when its last handle closes.
HANDLE TemporaryOutput() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH + 1 || GetTempFileNameW(folder, L"lvx", 0, name) == 0) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // GetTempFileNameW has already created the file; without a handle
        // nothing would ever delete it.
        DeleteFileW(name);
    }
    return file;
}

void CloseIfOpen(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
        CloseHandle(handle);
    }
}

// The child's text as this process's own streams take it: the child wrote
// through text-mode streams, so each "\r\n" is one "\n", which the parent's
// streams turn back into "\r\n" (kept, it would come out as "\r\r\n").
std::string ReadAndClose(HANDLE file) {
    std::string text;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            text.append(buffer, got);
        }
    }
    CloseHandle(file);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

// One argument as the C runtime splits a command line: quoted when it holds
// a space, a tab or a quote or is empty; backslashes before a quote, and at
// the end inside quotes, doubled.
void AppendQuoted(std::string& line, const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
}

// This program's own path, however long; empty when the system cannot tell.
std::wstring ProgramPath() {
    // The longest path the system has.
    constexpr DWORD kLongest = 32768;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongest) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

Child* StartChild(const std::vector<std::string>& arguments, std::string& failure) {
    const std::wstring program = ProgramPath();
    if (program.empty()) {
        failure = "cannot find lumivex-cli itself to start it: " + LastErrorText();
        return nullptr;
    }
    // The quoting looks only at ASCII characters, so it is the same in UTF-8.
    std::string line;
    AppendQuoted(line, Utf8FromWide(program));
    for (const std::string& argument : arguments) {
        line += ' ';
        AppendQuoted(line, argument);
    }
    std::wstring wide_line = WideFromUtf8(line);

    Child child;
    child.out = TemporaryOutput();
    child.err = child.out != INVALID_HANDLE_VALUE ? TemporaryOutput() : INVALID_HANDLE_VALUE;
    if (child.err == INVALID_HANDLE_VALUE) {
        failure = "cannot make a temporary file for its output: " + LastErrorText();
        CloseIfOpen(child.out);
        return nullptr;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = child.out;
    startup.hStdError = child.err;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        failure = "cannot start a process for it: " + LastErrorText();
        CloseHandle(child.out);
        CloseHandle(child.err);
        return nullptr;
    }
    CloseHandle(started.hThread);
    child.process = started.hProcess;
    return new Child(child);
}

std::size_t WaitForAnyChild(const std::vector<Child*>& children, ChildOutcome& outcome) {
    std::vector<HANDLE> processes;
    for (const Child* child : children) {
        processes.push_back(child->process);
    }
    const DWORD waited =
        WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, INFINITE);
    // Should the wait itself fail, the first child is taken as lost (after
    // it has ended), so the batch still ends.
    std::size_t index = 0;
    if (waited >= WAIT_OBJECT_0 && waited < WAIT_OBJECT_0 + processes.size()) {
        index = waited - WAIT_OBJECT_0;
    } else {
        WaitForSingleObject(processes[0], INFINITE);
    }
    Child* child = children[index];
    DWORD status = 1;
    outcome.exited = GetExitCodeProcess(child->process, &status) != 0;
    outcome.status = outcome.exited ? static_cast<int>(status) : 1;
    CloseHandle(child->process);
    outcome.out = ReadAndClose(child->out);
    outcome.err = ReadAndClose(child->err);
    delete child;
    return index;
}

}  // namespace lumivex::cli::child_detail
