#include "platform/win32/child_process.hpp"

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/platform.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace win32 {

namespace {

// Quotes one argument so that the child's command-line parser gives it back unchanged: no
// argument can split into two or swallow the next, and a program name with blanks stays one.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring line;
    append_argument(line, to_wide(program));
    for (const std::string& argument : arguments) {
        line += L' ';
        append_argument(line, to_wide(argument));
    }
    return line;
}

Handle open_null_device(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr));
}

// The standard handles a child gets; absent members are inherited from this process.
struct ChildStreams {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// Starts the child; the process handle, or null with the last error set.
Handle start(const std::string& program, const std::vector<std::string>& arguments,
             const std::optional<ChildStreams>& streams) {
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::wstring line = command_line(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (streams) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = streams->input;
        startup.hStdOutput = streams->output;
        startup.hStdError = streams->error;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, streams ? TRUE : FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return Handle(process.hProcess);
}

std::optional<DWORD> wait_for(const Handle& child) {
    WaitForSingleObject(child.get(), INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(child.get(), &status)) {
        return std::nullopt;
    }
    return status;
}

}  // namespace

std::optional<std::pair<int, std::string>> run_capturing(
    const std::string& program, const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        return std::nullopt;
    }
    const Handle reader(read_end);
    Handle writer(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const Handle input = open_null_device(GENERIC_READ);
    const Handle error = open_null_device(GENERIC_WRITE);
    const Handle child =
        start(program, arguments, ChildStreams{input.get(), write_end, error.get()});
    if (!child) {
        return std::nullopt;
    }
    writer.reset();  // the child holds the only writing end now, so reading ends with it
    std::string output;
    std::array<char, 4096> chunk{};
    DWORD got = 0;
    while (ReadFile(read_end, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0) {
        output.append(chunk.data(), got);
    }
    const std::optional<DWORD> status = wait_for(child);
    if (!status) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(*status), std::move(output)};
}

}  // namespace win32

std::optional<int> run_quietly(const std::string& program,
                               const std::vector<std::string>& arguments) {
    const win32::Handle input = win32::open_null_device(GENERIC_READ);
    const win32::Handle output = win32::open_null_device(GENERIC_WRITE);
    const win32::Handle child = win32::start(
        program, arguments, win32::ChildStreams{input.get(), output.get(), output.get()});
    if (!child) {
        return std::nullopt;
    }
    const std::optional<DWORD> status = win32::wait_for(child);
    if (!status) {
        return std::nullopt;
    }
    return static_cast<int>(*status);
}

Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args) {
    // The child shares the console: whatever this process wrote must be on it first.
    std::fflush(stdout);
    std::fflush(stderr);
    const win32::Handle child = win32::start(program, args, std::nullopt);
    if (!child) {
        return Unexpected(win32::last_error_text());
    }
    const std::optional<DWORD> status = win32::wait_for(child);
    if (!status) {
        return Unexpected(win32::last_error_text());
    }
    // Codes with the highest bit set are exceptions (0xc0000005), read in hexadecimal.
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%lx", static_cast<unsigned long>(*status));
    const std::string code =
        (*status & 0x80000000U) != 0 ? std::string(hex.data()) : std::to_string(*status);
    return ChildExit{*status == 0, "exit code: " + code};
}

}  // namespace velk::platform
