#pragma once

// velk edit: the pieces decided before the editor opens, kept apart so they can be checked
// without a terminal.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/env_lookup.hpp"

namespace velk::cli {

// The language named in the prompt for a file extension ("py" gives "Python"); "el lenguaje
// del archivo" for anything not in the table.
std::string_view language_name_for_extension(std::string_view extension);

// The question as sent for a marker of `path` in edit.
std::string edit_prompt(const std::filesystem::path& path, const std::string& question);

// The first of nano, vim, vi, micro and emacs found on PATH; "vi" when none is.
std::string detect_editor(const EnvLookup& env);

// --editor as given, else EDITOR, else VISUAL (an empty value counts as set), else the
// detected editor.
std::string choose_editor(const std::optional<std::string>& option, const EnvLookup& env);

// Whether the confirmation answer declines: "n" or "no" in any case, blanks around ignored.
bool declines(std::string_view answer);

}  // namespace velk::cli
