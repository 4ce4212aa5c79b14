// The portable half of a careful replacement: leftover names and a write in place that keeps
// the old bytes until the new ones are safe.

#include "platform/safety_copy.hpp"
#include "platform/environment.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"

#include <random>
#include <system_error>
#include <type_traits>
#include <utility>

namespace velk::platform::detail {

namespace fs = std::filesystem;

namespace {

using Char = fs::path::value_type;

// ".tmp" or ".bak", a process id of up to ten digits, "-" and eight hex digits.
constexpr std::size_t k_writer_suffix_size = 23;
constexpr std::size_t k_random_digits = 8;
constexpr std::size_t k_max_pid_digits = 10;

NativeName native(std::string_view ascii) {
    return NativeName(ascii.begin(), ascii.end());
}

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A unit that continues a character begun before it: a UTF-8 continuation byte, or the low half
// of a UTF-16 surrogate pair.
bool continues_a_character(Char unit) {
    const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(unit));
    if constexpr (sizeof(Char) == 1) {
        return (code & 0xC0U) == 0x80U;
    } else {
        return code >= 0xDC00U && code <= 0xDFFFU;
    }
}

bool is_hex_digit(Char unit) {
    return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f');
}

// Tells apart the copies of files of one name from different folders, which the cache folder
// holds side by side.
NativeName folder_tag(const fs::path& file) {
    constexpr std::uint64_t k_fnv_offset = 14695981039346656037ULL;
    constexpr std::uint64_t k_fnv_prime = 1099511628211ULL;
    std::error_code ignored;
    const fs::path folder = fs::absolute(folder_of(file), ignored).lexically_normal();
    std::uint64_t hash = k_fnv_offset;
    for (const Char unit : folder.native()) {
        hash = (hash ^ static_cast<std::uint64_t>(unit)) * k_fnv_prime;
    }
    NativeName tag;
    for (int shift = 60; shift >= 0; shift -= 4) {
        tag.push_back(
            static_cast<Char>("0123456789abcdef"[(hash >> static_cast<unsigned>(shift)) & 0xFU]));
    }
    return tag + native("-");
}

Result<fs::path, std::string> copy_into(InPlaceFile& file, const fs::path& folder,
                                        const NativeName& prefix) {
    const fs::path copy = writer_tagged_path(folder, prefix);
    if (auto saved = file.save_to(copy); !saved) {
        return Unexpected(std::move(saved).error());
    }
    return copy;
}

// A copy of the file's old bytes, beside it where its folder takes a new file, else in the
// cache folder. Fails with the text of why the copy beside it could not be made.
Result<fs::path, std::string> keep_a_copy(InPlaceFile& file, const fs::path& path) {
    const fs::path beside = folder_of(path);
    auto kept = copy_into(file, beside, leftover_prefix(path, LeftoverKind::SafetyCopy, beside));
    if (kept) {
        return kept;
    }
    const std::optional<fs::path> cache = velk_cache_dir(process_environment());
    if (!cache || !create_private_dirs(*cache)) {
        return kept;
    }
    auto cached = copy_into(file, *cache, leftover_prefix(path, LeftoverKind::CachedCopy, *cache));
    return cached ? std::move(cached) : std::move(kept);
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

NativeName leftover_prefix(const fs::path& file, LeftoverKind kind, const fs::path& in) {
    NativeName name = file.filename().native();
    if (kind == LeftoverKind::CachedCopy) {
        name = folder_tag(file) + name;
    }
    const std::size_t name_max = name_max_in(in);
    const std::size_t room =
        name_max > k_writer_suffix_size + 1 ? name_max - k_writer_suffix_size - 1 : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && continues_a_character(name[cut])) {
            --cut;
        }
        name.resize(cut);
    }
    return native(".") + name + native(kind == LeftoverKind::Temporary ? ".tmp" : ".bak");
}

fs::path writer_tagged_path(const fs::path& folder, const NativeName& prefix) {
    std::random_device seed;
    const unsigned value = seed();
    NativeName tag = native(std::to_string(this_process_id()) + "-");
    for (int shift = 28; shift >= 0; shift -= 4) {
        tag.push_back(
            static_cast<Char>("0123456789abcdef"[(value >> static_cast<unsigned>(shift)) & 0xFU]));
    }
    return folder / (prefix + tag);
}

std::uint64_t writer_of(const NativeName& name, const NativeName& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::basic_string_view<Char> rest =
        std::basic_string_view<Char>(name).substr(prefix.size());
    const std::size_t dash = rest.find(static_cast<Char>('-'));
    if (dash == 0 || dash == NativeName::npos || dash > k_max_pid_digits ||
        rest.size() != dash + 1 + k_random_digits) {
        return 0;
    }
    std::uint64_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') {
            return 0;
        }
        pid = pid * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    }
    for (std::size_t i = dash + 1; i < rest.size(); ++i) {
        if (!is_hex_digit(rest[i])) {
            return 0;
        }
    }
    return pid;
}

void remove_leftovers(const fs::path& folder, const NativeName& prefix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::uint64_t writer = writer_of(entry->path().filename().native(), prefix);
        std::error_code kind;
        if (writer != 0 && writer != this_process_id() && !process_may_run(writer) &&
            entry->symlink_status(kind).type() == fs::file_type::regular) {
            remove_quietly(entry->path());
        }
    }
}

void remove_leftover_copies(const fs::path& file) {
    const fs::path beside = folder_of(file);
    remove_leftovers(beside, leftover_prefix(file, LeftoverKind::SafetyCopy, beside));
    if (const std::optional<fs::path> cache = velk_cache_dir(process_environment())) {
        remove_leftovers(*cache, leftover_prefix(file, LeftoverKind::CachedCopy, *cache));
    }
}

Result<void, ReplaceError> overwrite_keeping_a_copy(InPlaceFile& file, const fs::path& path,
                                                    std::string_view content,
                                                    const std::function<bool()>& still_unchanged) {
    const HeldSignals held;
    std::optional<fs::path> copy;
    if (!file.empty()) {
        auto kept = keep_a_copy(file, path);
        if (!kept) {
            return Unexpected(ReplaceError{false, "'" + shown(path) +
                                                      "' was not written: no copy of its old "
                                                      "content could be kept (" +
                                                      kept.error() + ")"});
        }
        copy = std::move(kept).value();
    }
    const auto drop_copy = [&] {
        if (copy) {
            remove_quietly(*copy);
        }
    };
    if (still_unchanged && !still_unchanged()) {
        drop_copy();
        return Unexpected(ReplaceError{true, {}});
    }
    if (auto written = file.overwrite(content); !written) {
        auto restored = copy ? file.restore_from(*copy) : file.overwrite({});
        if (!restored && copy) {
            // The copy is the one whole version left: it stays, and the user is told where.
            return Unexpected(ReplaceError{
                false, written.error() + "; its old content is kept in '" + shown(*copy) + "'"});
        }
        drop_copy();
        return Unexpected(ReplaceError{false, std::move(written).error()});
    }
    drop_copy();
    remove_leftover_copies(path);
    return {};
}

}  // namespace velk::platform::detail
