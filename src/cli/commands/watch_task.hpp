#pragma once

// What watch does with one saved file: the extension filter it applies first, and the task that
// answers the file's markers and rewrites it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "base/env_lookup.hpp"
#include "cli/markers/answer.hpp"
#include "platform/files.hpp"

namespace velk::cli {

// True for the text-file extensions watch answers in (case-sensitive), and for names without
// an extension, with an empty one ("notes.") or with one that is not UTF-8.
bool is_watchable_path(const std::filesystem::path& path);

// The question as sent for a marker of `path`.
std::string watch_prompt(const std::filesystem::path& path, const std::string& question);

// How long answers wait for another program to close the file it is writing into.
constexpr std::chrono::minutes k_writer_patience{10};

// Answers every marker that `scan` found in `path`, printing a progress line per question on
// standard output (errors on standard error), and rewrites the file; the OK line of each answer
// follows once the rewrite has landed. The rewrite waits while another program holds the file
// open for writing, and is dropped with a warning when that lasts longer than
// `writer_patience`. `landing` is told the rewritten version before the watcher can see it.
void process_marked_file(const std::filesystem::path& path, const MarkerScan& scan,
                         const EnvLookup& env,
                         const std::function<void(const LandedVersion&)>& landing = {},
                         std::chrono::milliseconds writer_patience = k_writer_patience);

}  // namespace velk::cli
