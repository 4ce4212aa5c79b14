// Child processes on Windows. Every program is started by its full path (CreateProcessW's own
// search would look in the current folder first), and a batch file through the command
// interpreter named explicitly, with a line it cannot misread.

#include "platform/child_process.hpp"

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/environment.hpp"
#include "platform/program_search.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/program_lookup.hpp"
#include "platform/win32/system.hpp"

namespace velk::platform {

namespace {

namespace fs = std::filesystem;
using win32::Handle;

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

// What to start: the file itself, never looked up again, and the line it is given.
struct Launch {
    fs::path application;
    std::wstring line;
};

std::vector<std::wstring> wide_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> wide;
    wide.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        wide.push_back(to_wide(argument));
    }
    return wide;
}

// How `program` (a file found already) is started with `arguments`: a batch file by the system's
// command interpreter, anything else as itself.
Result<Launch, std::string> launch_of(const fs::path& program,
                                      const std::vector<std::string>& arguments) {
    if (!win32::is_batch_file(program)) {
        return Launch{program,
                      win32::program_command_line(program.native(), wide_arguments(arguments))};
    }
    const std::optional<fs::path> interpreter = win32::system_program(L"cmd");
    if (!interpreter) {
        return Unexpected(win32::system_error_text(ERROR_FILE_NOT_FOUND));
    }
    auto line = win32::batch_command_line(*interpreter, program, wide_arguments(arguments));
    if (!line) {
        return Unexpected(std::move(line).error());
    }
    return Launch{*interpreter, std::move(line).value()};
}

// Starts the child; the process handle, or null with the last error set.
Handle start(Launch launch, const std::optional<ChildStreams>& streams) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (streams) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = streams->input;
        startup.hStdOutput = streams->output;
        startup.hStdError = streams->error;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(launch.application.c_str(), launch.line.data(), nullptr, nullptr,
                        streams ? TRUE : FALSE, 0, nullptr, nullptr, &startup, &process)) {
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

std::optional<int> run_system_tool(const std::string& name,
                                   const std::vector<std::string>& arguments) {
    const std::optional<fs::path> program = win32::system_program(to_wide(name));
    if (!program) {
        return std::nullopt;
    }
    auto launch = launch_of(*program, arguments);
    if (!launch) {
        return std::nullopt;
    }
    const Handle input = open_null_device(GENERIC_READ);
    const Handle output = open_null_device(GENERIC_WRITE);
    const Handle child =
        start(std::move(launch).value(), ChildStreams{input.get(), output.get(), output.get()});
    if (!child) {
        return std::nullopt;
    }
    const std::optional<DWORD> status = wait_for(child);
    if (!status) {
        return std::nullopt;
    }
    return static_cast<int>(*status);
}

Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args) {
    const std::optional<fs::path> found = find_in_path(program, process_environment());
    if (!found) {
        return Unexpected(win32::system_error_text(ERROR_FILE_NOT_FOUND));
    }
    auto launch = launch_of(*found, args);
    if (!launch) {
        return Unexpected(std::move(launch).error());
    }
    // The child shares the console: whatever this process wrote must be on it first.
    std::fflush(stdout);
    std::fflush(stderr);
    const Handle child = start(std::move(launch).value(), std::nullopt);
    if (!child) {
        return Unexpected(win32::last_error_text());
    }
    const std::optional<DWORD> status = wait_for(child);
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

std::string editor_setting_hint() {
    return "set EDITOR=notepad (cmd) o $env:EDITOR = \"notepad\" (PowerShell)";
}

}  // namespace velk::platform
