#pragma once

// The edit command's memory of each file it finished with: `.velk.cache` beside the file, one
// line per file name, "name<TAB>checksum", so closing an unchanged file sends nothing again.
// Every failure is silent: a missing or unreadable cache reads as empty, a failed write leaves
// the old cache in place. The folder may be shared (/tmp): the cache is read only from a
// regular file, without following a link or waiting on a pipe, and written only over a regular
// file or as a new one, so a link or FIFO planted there by someone else leads nowhere.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::cli {

using EditCache = std::map<std::string, std::string>;

// The cache file that serves `file`: ".velk.cache" in the file's folder.
std::filesystem::path edit_cache_path(const std::filesystem::path& file);

// The key of `file` in its cache: its name, invalid UTF-8 repaired; empty when it has none.
std::string edit_cache_key(const std::filesystem::path& file);

// False when something other than a regular file stands where the cache of `file` goes (a
// link, a FIFO, a device, a folder): edit then leaves it alone and goes on without the cache.
bool edit_cache_usable(const std::filesystem::path& file);

// The entries of a cache text: lines without a TAB are skipped, a later key replaces an
// earlier one.
EditCache parse_edit_cache(std::string_view text);
EditCache load_edit_cache(const std::filesystem::path& file);
std::vector<std::string> format_cache_entries(const EditCache& cache);

// The checksum stored for `file`, absent when there is none or the path has no file name.
std::optional<std::string> cached_checksum(const std::filesystem::path& file);

// Sets the entry of `file` and writes the whole cache again.
void store_edit_cache(const std::filesystem::path& file, const std::string& checksum);

// The byte count and the wrapping 64-bit sum of the bytes, both in lowercase hexadecimal:
// "abc" gives "3126", the empty text "00".
std::string text_checksum(std::string_view text);

// The checksum of the file read as UTF-8 text; empty when it cannot be read or is not UTF-8.
std::string file_checksum(const std::filesystem::path& file);

}  // namespace velk::cli
