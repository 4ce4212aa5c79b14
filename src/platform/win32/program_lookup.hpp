#pragma once

// Where the programs that velk starts are found on Windows. CreateProcessW's own search looks in
// the current folder first, so a file planted there (a cloned repository, Downloads) would run in
// place of the program meant: nothing is started by a bare name, every program is found here.

#include <filesystem>
#include <optional>
#include <string_view>

namespace velk::platform::win32 {

// The file that `name` stands for as a program the user named. A name with a folder in it (a
// separator or a drive) is taken as it stands, relative to the current folder; a bare name is
// looked up in the absolute folders of `path_variable` in their order, never in the current
// folder. In each place the name itself counts when its extension is one a process can be
// started from (.com, .exe, .bat, .cmd), then the name followed by each extension of
// `pathext_variable` that is one of those (all four when it names none). Absent when nothing
// matches.
std::optional<std::filesystem::path> find_program(std::wstring_view name,
                                                  std::wstring_view path_variable,
                                                  std::wstring_view pathext_variable);

// The operating system's own program `name` (without extension) in the system folder, such as
// C:\Windows\System32\where.exe; absent when the system folder is unknown.
std::optional<std::filesystem::path> system_program(std::wstring_view name);

// True when `path` ends in .bat or .cmd, which only the command interpreter can run.
bool is_batch_file(const std::filesystem::path& path);

}  // namespace velk::platform::win32
