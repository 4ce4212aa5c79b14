#pragma once

// The command lines velk gives CreateProcessW: one for a program, which splits its line by the
// C runtime's rules, and one for a batch file, which the command interpreter reads first.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace velk::platform::win32 {

// `program` and `arguments`, each quoted so that the C runtime's parser gives it back unchanged:
// no argument can split into two or swallow the next, and a program name with blanks stays one.
std::wstring program_command_line(const std::wstring& program,
                                  const std::vector<std::wstring>& arguments);

// The line that makes `interpreter` (the system's cmd.exe) run `batch` with `arguments` and
// nothing else: no AutoRun commands, no delayed expansion, and every argument quoted where the
// interpreter would read a character of it as its own syntax (& | < > ^ ( ) and the like).
// Fails, with a text that says why, when an argument or the batch file's name holds what no
// quoting keeps from the interpreter: %, which it expands even within quotes, ", which ends its
// quoting, or a line break, which ends its command.
Result<std::wstring, std::string> batch_command_line(const std::filesystem::path& interpreter,
                                                     const std::filesystem::path& batch,
                                                     const std::vector<std::wstring>& arguments);

}  // namespace velk::platform::win32
