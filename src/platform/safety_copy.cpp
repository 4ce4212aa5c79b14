// The portable half of a careful replacement's leftovers: their names, their cleanup, and a
// write in place that keeps the old bytes until the new ones are safe.

#include "platform/safety_copy.hpp"

#include <array>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/signals.hpp"

namespace velk::platform::detail {

namespace fs = std::filesystem;

namespace {

using Char = fs::path::value_type;
using NativeView = std::basic_string_view<Char>;

constexpr std::size_t k_name_hash_digits = 16;
constexpr std::size_t k_host_digits = 8;
constexpr std::size_t k_max_pid_digits = 10;
constexpr std::size_t k_random_digits = 16;
// "." before the name; ".velk-tmp-", the name's hash and "-" after it; then the host, "-", the
// process id, "-" and the random part.
constexpr std::size_t k_name_overhead =
    1 + 10 + k_name_hash_digits + 1 + k_host_digits + 1 + k_max_pid_digits + 1 + k_random_digits;

NativeName native(std::string_view ascii) {
    return NativeName(ascii.begin(), ascii.end());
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

std::uint64_t fnv1a(NativeView units) {
    constexpr std::uint64_t k_fnv_offset = 14695981039346656037ULL;
    constexpr std::uint64_t k_fnv_prime = 1099511628211ULL;
    std::uint64_t hash = k_fnv_offset;
    for (const Char unit : units) {
        hash = (hash ^ static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Char>>(unit))) *
               k_fnv_prime;
    }
    return hash;
}

NativeName hex(std::uint64_t value, std::size_t digits) {
    NativeName text(digits, static_cast<Char>('0'));
    for (std::size_t i = digits; i-- > 0; value >>= 4U) {
        text[i] = static_cast<Char>("0123456789abcdef"[value & 0xFU]);
    }
    return text;
}

// The start every leftover name of `file` of that kind in that place shares.
NativeName leftover_prefix(ReplaceBackend& backend, const fs::path& file, LeftoverKind kind,
                           LeftoverPlace place, const fs::path& folder) {
    NativeName name = file.filename().native();
    NativeName whole = name;
    if (place == LeftoverPlace::Cache) {
        // Files of one name in different folders share the cache folder.
        std::error_code ignored;
        whole = (fs::absolute(folder_of(file), ignored).lexically_normal() / name).native();
    }
    const std::size_t name_max = backend.name_max_in(folder);
    const std::size_t room = name_max > k_name_overhead ? name_max - k_name_overhead : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && continues_a_character(name[cut])) {
            --cut;
        }
        name.resize(cut);
    }
    return native(".") + name +
           native(kind == LeftoverKind::Temporary ? ".velk-tmp-" : ".velk-bak-") +
           hex(fnv1a(whole), k_name_hash_digits) + native("-");
}

// Bytes of the two files differ, or one cannot be read: the copy may be all that is left.
bool settled(ReplaceBackend& backend, const fs::path& file, const fs::path& copy) {
    const auto same = backend.same_content(file, copy);
    return same && *same;
}

// Truncates `file` and writes `source` into it, flushed.
Result<void, std::string> fill(InPlaceFile& file, const fs::path& source) {
    if (auto cut = file.truncate(); !cut) {
        return cut;
    }
    if (auto copied = file.append_from(source); !copied) {
        return copied;
    }
    return file.flush();
}

// A copy of the file's old bytes, beside it where its folder takes a new file, else in the
// cache folder. Fails with the text of why the first place tried could not take it.
Result<fs::path, std::string> keep_a_copy(ReplaceBackend& backend, InPlaceFile& file,
                                          const fs::path& path, bool nothing_beside) {
    std::string why;
    if (!nothing_beside) {
        const fs::path beside = folder_of(path);
        const fs::path copy =
            leftover_path(backend, path, LeftoverKind::SafetyCopy, LeftoverPlace::Beside, beside);
        auto saved = file.save_to(copy);
        if (saved) {
            return copy;
        }
        why = std::move(saved).error();
    }
    if (const std::optional<fs::path> cache = backend.private_cache_folder(true)) {
        const fs::path copy =
            leftover_path(backend, path, LeftoverKind::SafetyCopy, LeftoverPlace::Cache, *cache);
        auto saved = file.save_to(copy);
        if (saved) {
            return copy;
        }
        if (why.empty()) {
            why = std::move(saved).error();
        }
    } else if (why.empty()) {
        why = "its folder keeps every file made in it, and there is no cache folder";
    }
    return Unexpected(std::move(why));
}

}  // namespace

std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

std::uint32_t host_tag(const std::string& host_name) {
    const NativeName units = native(host_name);
    return static_cast<std::uint32_t>(fnv1a(units) & 0xFFFFFFFFU);
}

fs::path leftover_path(ReplaceBackend& backend, const fs::path& file, LeftoverKind kind,
                       LeftoverPlace place, const fs::path& folder) {
    return folder / (leftover_prefix(backend, file, kind, place, folder) +
                     hex(host_tag(backend.host_name()), k_host_digits) + native("-") +
                     native(std::to_string(backend.process_id())) + native("-") +
                     hex(backend.random(), k_random_digits));
}

std::optional<LeftoverWriter> leftover_writer(ReplaceBackend& backend, const fs::path& file,
                                              LeftoverKind kind, LeftoverPlace place,
                                              const fs::path& folder, const NativeName& name) {
    const NativeName prefix = leftover_prefix(backend, file, kind, place, folder);
    const NativeView whole(name);
    if (whole.size() <= prefix.size() || whole.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const NativeView rest = whole.substr(prefix.size());
    const std::size_t host_end = k_host_digits;
    if (rest.size() < host_end + 3 + k_random_digits || rest[host_end] != '-' ||
        rest[rest.size() - k_random_digits - 1] != '-') {
        return std::nullopt;
    }
    const NativeView pid_digits =
        rest.substr(host_end + 1, rest.size() - host_end - 2 - k_random_digits);
    if (pid_digits.empty() || pid_digits.size() > k_max_pid_digits) {
        return std::nullopt;
    }
    LeftoverWriter writer;
    for (std::size_t i = 0; i < host_end; ++i) {
        if (!is_hex_digit(rest[i])) {
            return std::nullopt;
        }
        writer.host =
            (writer.host << 4U) |
            static_cast<std::uint32_t>(rest[i] <= '9' ? rest[i] - '0' : rest[i] - 'a' + 10);
    }
    for (const Char unit : pid_digits) {
        if (unit < '0' || unit > '9') {
            return std::nullopt;
        }
        writer.pid = writer.pid * 10 + static_cast<std::uint64_t>(unit - '0');
    }
    for (const Char unit : rest.substr(rest.size() - k_random_digits)) {
        if (!is_hex_digit(unit)) {
            return std::nullopt;
        }
    }
    return writer;
}

std::vector<fs::path> interrupted_copies_of(ReplaceBackend& backend, const fs::path& file,
                                            bool remove_settled) {
    const std::uint32_t here = host_tag(backend.host_name());
    const std::uint64_t self = backend.process_id();
    const bool file_exists = backend.stamp(file).has_value();
    std::vector<fs::path> interrupted;
    for (const LeftoverPlace place : {LeftoverPlace::Beside, LeftoverPlace::Cache}) {
        const std::optional<fs::path> folder = place == LeftoverPlace::Beside
                                                   ? std::optional<fs::path>(folder_of(file))
                                                   : backend.private_cache_folder(false);
        if (!folder) {
            continue;
        }
        for (const FolderEntry& entry : backend.list(*folder)) {
            const NativeName name = entry.path.filename().native();
            for (const LeftoverKind kind : {LeftoverKind::Temporary, LeftoverKind::SafetyCopy}) {
                const auto writer = leftover_writer(backend, file, kind, place, *folder, name);
                // Another host's writers cannot be told alive or dead from here.
                if (!writer || !entry.own_private_file || writer->host != here ||
                    writer->pid == self || backend.process_may_run(writer->pid)) {
                    continue;
                }
                if (kind == LeftoverKind::Temporary) {
                    // New content that never took the file's place; while the file is there,
                    // it is not the only version.
                    if (file_exists && remove_settled) {
                        backend.remove(entry.path);
                    }
                } else if (settled(backend, file, entry.path)) {
                    if (remove_settled) {
                        backend.remove(entry.path);
                    }
                } else {
                    interrupted.push_back(entry.path);
                }
            }
        }
    }
    return interrupted;
}

ReplaceError interrupted_refusal(const fs::path& file, const std::vector<fs::path>& copies) {
    const std::string named = "'" + shown(file) + "'";
    const std::string copy = "'" + shown(copies.front()) + "'";
    ReplaceError error;
    error.refused = true;
    error.text = named + " was not written: an earlier write of it was interrupted, and " + copy +
                 " keeps the content it had before. Compare the two; to get that content back, "
                 "copy " +
                 copy + " over " + named +
                 " and then delete the copy; to keep the file as it is, delete the copy.";
    if (copies.size() > 1) {
        error.text += " Other copies of it: ";
        for (std::size_t i = 1; i < copies.size(); ++i) {
            error.text += (i > 1 ? ", '" : "'") + shown(copies[i]) + "'";
        }
        error.text += ".";
    }
    return error;
}

Result<void, ReplaceError> overwrite_keeping_a_copy(ReplaceBackend& backend, InPlaceFile& file,
                                                    const fs::path& path, const fs::path& staged,
                                                    bool nothing_beside,
                                                    const std::function<bool()>& still_unchanged) {
    const HeldSignals held;
    std::optional<fs::path> copy;
    if (!file.empty()) {
        auto kept = keep_a_copy(backend, file, path, nothing_beside);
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
            backend.remove(*copy);
        }
    };
    if (still_unchanged && !still_unchanged()) {
        drop_copy();
        return Unexpected(ReplaceError{true, {}});
    }
    if (auto written = fill(file, staged); !written) {
        auto restored = copy ? fill(file, *copy) : file.truncate();
        if (!restored && copy) {
            // The copy is the one whole version left: it stays, and the user is told where.
            return Unexpected(ReplaceError{
                false, written.error() + "; its old content could not be put back (" +
                           restored.error() + ") and is kept in '" + shown(*copy) + "'"});
        }
        drop_copy();
        return Unexpected(ReplaceError{false, std::move(written).error()});
    }
    drop_copy();
    return {};
}

}  // namespace velk::platform::detail
