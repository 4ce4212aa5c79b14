#pragma once

// Running other programs and waiting for them.

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace velk::platform {

// How a user sets the editor for velk in the shells of this system, as a hint after a failed
// start: "export EDITOR=nano" on POSIX; the cmd and PowerShell forms on Windows.
std::string editor_setting_hint();

// Runs the operating system's own program `name` with `arguments`, no input, its output
// discarded, and waits for it. On Windows the program is name.exe in the system folder, never a
// file of that name elsewhere; on POSIX it is looked up on PATH. Returns its exit status, or
// absent when it could not be started.
std::optional<int> run_system_tool(const std::string& name,
                                   const std::vector<std::string>& arguments);

// How a child process ended. `description` is "exit code: 3" (a code with its highest bit set
// in hexadecimal, "exit code: 0xc0000005") or, where a signal ended it, "signal: 9 (SIGKILL)".
struct ChildExit {
    bool success = false;  // ended by itself with status 0
    std::string description;
};

// Runs `program` with `args`, on this process's terminal and standard streams, and waits for
// it to end. The program is the file find_in_path finds for it; it is never run through a
// shell, so its text is one program name however many blanks it holds. On Windows a batch file
// is run by the system's command interpreter with each argument quoted against its syntax, and
// an argument it would change whatever the quoting (one holding %, " or a line break) is
// refused with a text that says so. Fails with the operating system's error text when it
// cannot be started.
Result<ChildExit, std::string> run_on_terminal(const std::string& program,
                                               const std::vector<std::string>& args);

}  // namespace velk::platform
