#include "platform/environment.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/wide_text.hpp"

namespace velk::platform {

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::wstring wide_name = to_wide(name);
        if (wide_name.find(L'=') != std::wstring::npos) {
            return std::nullopt;
        }
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (needed == 0) {
            // Set but empty also reports zero; only the error tells the two apart.
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        }
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
        value.resize(std::min(length, needed));
        return from_wide(value);
    };
}

}  // namespace velk::platform
