#pragma once

// velk-api's few arguments: a server takes its settings from the environment, so the command
// line only asks for help or the version.

#include <string>
#include <string_view>
#include <vector>

namespace velk::api {

// What the command line asks for, and the text to write for it.
struct CommandLine {
    enum class Action { Serve, Help, Version, Refuse } action = Action::Serve;
    // Help and Version: for standard output; Refuse: the one line for standard error.
    std::string text;
};

// "-h" or "--help": the usage (what is served, the environment read); "--version": the version
// and a line feed; no argument: serve; anything else, or more than one: refused with
// "velk-api: unexpected argument '...'" and a hint at --help.
CommandLine read_command_line(const std::vector<std::string_view>& args);

// The exit status of a refused command line.
inline constexpr int k_usage_status = 2;

}  // namespace velk::api
