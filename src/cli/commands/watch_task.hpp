#pragma once

// What watch does with one saved file: the extension filter it applies first, and the task that
// answers the file's markers and rewrites it.

#include <filesystem>
#include <functional>
#include <string>

#include "base/env_lookup.hpp"
#include "cli/markers/answer.hpp"
#include "platform/platform.hpp"

namespace velk::cli {

// True for the text-file extensions watch answers in (case-sensitive), and for names without
// an extension, with an empty one ("notes.") or with one that is not UTF-8.
bool is_watchable_path(const std::filesystem::path& path);

// The question as sent for a marker of `path`.
std::string watch_prompt(const std::filesystem::path& path, const std::string& question);

// Answers every marker of `content`, the text read from `path`, printing one progress line per
// question on standard output (errors on standard error), and rewrites the file; `landing` is
// told the rewritten file's stamp before the watcher can see it.
void process_marked_file(const std::filesystem::path& path, const std::string& content,
                         const EnvLookup& env,
                         const std::function<void(const platform::FileStamp&)>& landing = {});

}  // namespace velk::cli
