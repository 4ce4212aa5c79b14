#include "platform/win32/program_lookup.hpp"

#include <windows.h>

#include <array>
#include <string>
#include <vector>

namespace velk::platform::win32 {

namespace fs = std::filesystem;

namespace {

// The extensions CreateProcessW can start a program from; the others PATHEXT may name (.vbs,
// .js, .msc ...) open through a file association, which is not a program velk could wait for.
constexpr std::array<std::wstring_view, 4> k_startable = {L".com", L".exe", L".bat", L".cmd"};

bool equal_ignoring_case(std::wstring_view left, std::wstring_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
        if (lower(left[i]) != lower(right[i])) {
            return false;
        }
    }
    return true;
}

bool is_startable(std::wstring_view extension) {
    for (const std::wstring_view known : k_startable) {
        if (equal_ignoring_case(extension, known)) {
            return true;
        }
    }
    return false;
}

std::vector<std::wstring_view> split(std::wstring_view text) {
    std::vector<std::wstring_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(L';');
        parts.push_back(text.substr(0, end));
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
    }
    return parts;
}

// PATH's folders as the command interpreter reads them: a semicolon inside double quotes belongs
// to the folder, and the quotes themselves are no part of it.
std::vector<std::wstring> path_folders(std::wstring_view text) {
    std::vector<std::wstring> folders(1);
    bool quoted = false;
    for (const wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
        } else if (c == L';' && !quoted) {
            folders.emplace_back();
        } else {
            folders.back() += c;
        }
    }
    return folders;
}

// PATHEXT's startable extensions in its order; all of them when it names none.
std::vector<std::wstring> startable_extensions(std::wstring_view pathext_variable) {
    std::vector<std::wstring> extensions;
    for (const std::wstring_view entry : split(pathext_variable)) {
        if (is_startable(entry)) {
            extensions.emplace_back(entry);
        }
    }
    if (extensions.empty()) {
        extensions.assign(k_startable.begin(), k_startable.end());
    }
    return extensions;
}

bool is_file(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<fs::path> match_in(const fs::path& folder, std::wstring_view name,
                                 const std::vector<std::wstring>& extensions) {
    const fs::path exact = folder / name;
    if (is_startable(exact.extension().native()) && is_file(exact)) {
        return exact;
    }
    for (const std::wstring& extension : extensions) {
        fs::path candidate = exact;
        candidate += extension;
        if (is_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_program(std::wstring_view name, std::wstring_view path_variable,
                                     std::wstring_view pathext_variable) {
    if (name.empty()) {
        return std::nullopt;
    }
    const std::vector<std::wstring> extensions = startable_extensions(pathext_variable);
    if (name.find_first_of(L"\\/:") != std::wstring_view::npos) {
        const fs::path given(name);
        return match_in(given.parent_path(), given.filename().native(), extensions);
    }
    for (const std::wstring& folder : path_folders(path_variable)) {
        // A relative folder ("." or "bin") would be the current folder again.
        const fs::path place(folder);
        if (folder.empty() || !place.is_absolute()) {
            continue;
        }
        if (auto found = match_in(place, name, extensions)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> system_program(std::wstring_view name) {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) {
        return std::nullopt;
    }
    return fs::path(std::wstring(folder.data(), length)) / (std::wstring(name) + L".exe");
}

bool is_batch_file(const fs::path& path) {
    const std::wstring extension = path.extension().native();
    return equal_ignoring_case(extension, L".bat") || equal_ignoring_case(extension, L".cmd");
}

}  // namespace velk::platform::win32
