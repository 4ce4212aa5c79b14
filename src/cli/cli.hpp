#pragma once

// The client's command line: the parsed records and the CLI11 tree that parses, documents and
// completes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "cli/known_values.hpp"

namespace CLI {
class App;
}

namespace velk::cli {

// The subcommand under `config`.
struct ConfigAction {
    struct Show {
        bool operator==(const Show&) const = default;
    };
    struct Path {
        bool operator==(const Path&) const = default;
    };
    struct Set {
        std::string key;
        std::string value;
        bool operator==(const Set&) const = default;
    };
    std::variant<Show, Path, Set> value;
    bool operator==(const ConfigAction&) const = default;
};

// The subcommand under `provider`.
struct ProviderAction {
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Test {
        bool operator==(const Test&) const = default;
    };
    std::variant<List, Test> value;
    bool operator==(const ProviderAction&) const = default;
};

// One variant per subcommand, in help order; fields are named after the argument ids.
struct Commands {
    struct Ask {
        std::string message;
        bool raw = false;
        std::optional<std::string> output;
        bool operator==(const Ask&) const = default;
    };
    struct Cmd {
        std::string message;
        bool raw = false;
        std::optional<std::string> output;
        bool operator==(const Cmd&) const = default;
    };
    struct Explain {
        std::string command;
        bool operator==(const Explain&) const = default;
    };
    struct ExplainLog {
        std::string file = "-";
        std::uint64_t lines = 50;
        bool operator==(const ExplainLog&) const = default;
    };
    struct Powershell {
        std::string message;
        bool operator==(const Powershell&) const = default;
    };
    struct Doctor {
        bool operator==(const Doctor&) const = default;
    };
    struct Edit {
        std::string file;
        std::optional<std::string> editor;
        bool operator==(const Edit&) const = default;
    };
    struct Review {
        std::string file;
        std::string prompt;
        std::optional<std::string> output;
        bool operator==(const Review&) const = default;
    };
    struct Status {
        bool operator==(const Status&) const = default;
    };
    struct Login {
        std::optional<std::string> token;
        bool operator==(const Login&) const = default;
    };
    struct Init {
        std::string shell;
        bool apply = false;
        bool operator==(const Init&) const = default;
    };
    struct Completions {
        std::string shell;
        bool operator==(const Completions&) const = default;
    };
    struct Config {
        ConfigAction action;
        bool operator==(const Config&) const = default;
    };
    struct Provider {
        ProviderAction action;
        bool operator==(const Provider&) const = default;
    };
    struct Watch {
        std::string path;
        bool recursive = false;
        bool operator==(const Watch&) const = default;
    };

    std::variant<Ask, Cmd, Explain, ExplainLog, Powershell, Doctor, Edit, Review, Status, Login,
                 Init, Completions, Config, Provider, Watch>
        value;
    bool operator==(const Commands&) const = default;
};

// The parsed command line.
struct Cli {
    Commands command;
    bool operator==(const Cli&) const = default;
};

// How the process ends instead of running a command: help and version (status 0, text on
// standard output) or a refused command line (status 2, report on standard error).
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

// The root command `velk` with its 15 subcommands, arguments and help texts. `program` is the
// file name shown in usage lines. Built anew at every call.
std::unique_ptr<CLI::App> build_cli_command(const std::string& program = "velk");

// Adds the 15 subcommands, with their arguments and nested actions, to `root`.
void build_subcommands(CLI::App& root);

// The values that the command line knows for its positional arguments: the shells of init and
// completions, and config set's keys with the provider names and safety words as their values.
std::vector<KnownValues> known_values();

// Parses `args` (the first is the program's own path) into a Cli, or says how the process
// ends instead.
Result<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args);

// Parses the process arguments; on help, version or a refused command line it prints the
// text and ends the process with the status of the ParseExit.
Cli parse_cli(int argc, const char* const* argv);

}  // namespace velk::cli
