// Children by CreateProcess: lumivex-cli started again with the arguments,
// its standard output and error in pipes, every child in a job that ends
// them all when this process ends. Names and the command line are wide, so that a path outside the
// system's code page reaches the child whole.
#include <windows.h>

#include <memory>

#include "cli/child_process.h"
#include "support/wide_text.h"

namespace lumivex::cli::child_detail {

namespace {

std::string LastErrorText() { return "system error " + std::to_string(GetLastError()); }

// One of the child's outputs: a pipe whose write end the child inherits,
// and a thread that drains the read end until the child has closed it, so
// that a child never waits on a full pipe.
struct OutputPipe {
    HANDLE read = INVALID_HANDLE_VALUE;
    HANDLE write = INVALID_HANDLE_VALUE;
    HANDLE reader = nullptr;
    std::string text;
};

DWORD WINAPI DrainPipe(void* parameter) {
    OutputPipe& pipe = *static_cast<OutputPipe*>(parameter);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe.read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pipe.text.append(buffer, got);
    }
    return 0;
}

bool OpenPipe(OutputPipe& pipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&pipe.read, &pipe.write, &inheritable, 0)) {
        return false;
    }
    // Only the write end is the child's.
    return SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0) != 0;
}

bool StartDraining(OutputPipe& pipe) {
    pipe.reader = CreateThread(nullptr, 0, &DrainPipe, &pipe, 0, nullptr);
    return pipe.reader != nullptr;
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
        CloseHandle(handle);
    }
    handle = INVALID_HANDLE_VALUE;
}

// The child's text as this process's own streams take it: the child wrote
// through text-mode streams, so each "\r\n" is one "\n", which the parent's
// streams turn back into "\r\n" (kept, it would come out as "\r\r\n").
std::string FinishReading(OutputPipe& pipe) {
    WaitForSingleObject(pipe.reader, INFINITE);
    CloseHandle(pipe.reader);
    CloseIfOpen(pipe.read);
    std::string lines;
    for (std::size_t i = 0; i < pipe.text.size(); ++i) {
        if (!(pipe.text[i] == '\r' && i + 1 < pipe.text.size() && pipe.text[i + 1] == '\n')) {
            lines += pipe.text[i];
        }
    }
    return lines;
}

// Every child is in this job, which ends them all when its last handle
// closes: when this process ends, however it ends.
HANDLE ChildrenJob() {
    static const HANDLE job = [] {
        const HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created != nullptr &&
            !SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            return HANDLE{nullptr};
        }
        return created;
    }();
    return job;
}

// Errors after which the system may have room again once a child has ended.
bool LackOfResources(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
           error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_NOT_ENOUGH_QUOTA ||
           error == ERROR_COMMITMENT_LIMIT || error == ERROR_TOO_MANY_OPEN_FILES;
}

StartFailure FailureOf(const char* what) {
    const DWORD error = GetLastError();
    return StartFailure{what + LastErrorText(), LackOfResources(error)};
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

// Made with new and never moved: each pipe's thread holds its address.
struct Child {
    HANDLE process = nullptr;
    OutputPipe out;
    OutputPipe err;
};

namespace {

// Ends a child that has not run yet and frees everything it holds.
void Abandon(std::unique_ptr<Child> child, const PROCESS_INFORMATION& started) {
    if (started.hProcess != nullptr) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, INFINITE);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    for (OutputPipe* pipe : {&child->out, &child->err}) {
        CloseIfOpen(pipe->write);
        if (pipe->reader != nullptr) {
            FinishReading(*pipe);
        }
        CloseIfOpen(pipe->read);
    }
}

}  // namespace

// The program started again runs main, which calls the same entry.
Child* StartChild(ChildEntry /*entry*/, const std::vector<std::string>& arguments,
                  const std::vector<Child*>& /*running*/, StartFailure& failure) {
    const std::wstring program = ProgramPath();
    if (program.empty()) {
        failure = FailureOf("cannot find lumivex-cli itself to start it: ");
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

    const HANDLE job = ChildrenJob();
    if (job == nullptr) {
        failure = FailureOf("cannot make a job that ends it with lumivex-cli: ");
        return nullptr;
    }
    auto child = std::make_unique<Child>();
    PROCESS_INFORMATION started{};
    if (!OpenPipe(child->out) || !OpenPipe(child->err)) {
        failure = FailureOf("cannot make a pipe for its output: ");
        Abandon(std::move(child), started);
        return nullptr;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = child->out.write;
    startup.hStdError = child->err.write;
    // Suspended until it is in the job, so that no part of it runs outside.
    if (!CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &started)) {
        failure = FailureOf("cannot start a process for it: ");
        Abandon(std::move(child), started);
        return nullptr;
    }
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        failure = FailureOf("cannot put it in the job that ends it with lumivex-cli: ");
        Abandon(std::move(child), started);
        return nullptr;
    }
    // The child has its own copies of the write ends: the pipes end with it.
    CloseIfOpen(child->out.write);
    CloseIfOpen(child->err.write);
    if (!StartDraining(child->out) || !StartDraining(child->err)) {
        failure = FailureOf("cannot start a thread to read its output: ");
        Abandon(std::move(child), started);
        return nullptr;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    child->process = started.hProcess;
    return child.release();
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
    outcome.out = FinishReading(child->out);
    outcome.err = FinishReading(child->err);
    delete child;
    return index;
}

}  // namespace lumivex::cli::child_detail
