#pragma once

// Help and usage texts of the command line, laid out from the CLI11 tree itself.

#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_tree.hpp"

namespace velk::cli {

// The name of the automatic help subcommand of the root, `config` and `provider`.
inline constexpr const char* k_help_subcommand = "help";
inline constexpr const char* k_help_subcommand_about =
    "Print this message or the help of the given subcommand(s)";

// Short help comes with -h, long help with --help and the help subcommand.
enum class HelpKind { Short, Long };

// Renders help from the tree: about (or long about), usage, subcommands or arguments and
// options, and the command's footer. Installed on the root before the subcommands are added,
// so every command of the tree shares it.
class HelpFormatter : public CLI::Formatter {
public:
    // `program` is the file name shown at the start of every usage line.
    explicit HelpFormatter(std::string program);

    void set_long_about(const CLI::App* app, std::string text);

    // The text shown at the top of the long help: the long about, else the about.
    std::string long_about(const CLI::App& app) const;

    std::string help(const CLI::App& app, HelpKind kind) const;

    // "Usage: " followed by the program, the subcommand path and the command's arguments.
    std::string usage(const CLI::App& app) const;

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;

private:
    std::string m_program;
    std::map<const CLI::App*, std::string> m_long_about;
};

// The formatter of the tree that `app` belongs to.
const HelpFormatter& help_formatter_of(const CLI::App& app);

// "<NAME>" for a required positional, "[NAME]" for an optional one; "[NAME]..." when several.
std::string positional_label(const CLI::Option& opt);

// "-o, --output <OUTPUT>", "    --raw", "-r, --recursive".
std::string option_label(const CLI::Option& opt);

}  // namespace velk::cli
