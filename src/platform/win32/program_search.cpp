#include "platform/program_search.hpp"

#include "platform/wide_text.hpp"
#include "platform/win32/program_lookup.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

std::optional<fs::path> find_in_path(std::string_view name, const EnvLookup& env) {
    return win32::find_program(to_wide(name), to_wide(env("PATH").value_or("")),
                               to_wide(env("PATHEXT").value_or("")));
}

}  // namespace velk::platform
