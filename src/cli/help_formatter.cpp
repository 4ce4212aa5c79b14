/*
 * Lays out help for any command of the CLI11 tree. make_help, the CLI11 entry point, maps the
 * format mode to short or long help, and help assembles the about text, usage line and aligned
 * Commands, Arguments and Options sections. Long about texts are looked up by App pointer, so they
 * must be registered on the very App objects the tree holds.
 */
#include "cli/help_formatter.hpp"

#include <algorithm>
#include <utility>

namespace velk::cli {

namespace {

constexpr const char* k_help_line_short = "Print help ('--help' shows more)";
constexpr const char* k_help_line = "Print help";
constexpr const char* k_version_line = "Print version";

struct Row {
    std::string label;
    std::string text;
};

// Rows of one section, with the labels padded to one column.
std::string section(const std::string& heading, const std::vector<Row>& rows) {
    // The widest label fixes the column: with "-o, --output <OUTPUT>" (21 chars) and "    --raw"
    // (9), texts start two spaces past the longest label, so the raw row gets 21-9+2 = 14 spaces.
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.label.size());
    }
    std::string out = heading + ":\n";
    for (const auto& row : rows) {
        out += "  " + row.label;
        // A row without text gets no padding, so it ends without trailing spaces.
        if (!row.text.empty()) {
            out += std::string(width - row.label.size() + 2, ' ') + row.text;
        }
        out += '\n';
    }
    return out;
}

std::string with_default(const CLI::Option& opt) {
    std::string text = opt.get_description();
    if (!opt.get_default_str().empty()) {
        text += " [default: " + opt.get_default_str() + "]";
    }
    return text;
}

}  // namespace

HelpFormatter::HelpFormatter(std::string program) : m_program(std::move(program)) {}

void HelpFormatter::set_long_about(const CLI::App* app, std::string text) {
    m_long_about[app] = std::move(text);
}

std::string HelpFormatter::long_about(const CLI::App& app) const {
    auto found = m_long_about.find(&app);
    return found == m_long_about.end() ? app.get_description() : found->second;
}

std::string HelpFormatter::usage(const CLI::App& app) const {
    std::string line = "Usage: " + m_program;
    for (const auto& word : command_words(app)) {
        line += " " + word;
    }
    const auto args = user_arguments(app);
    // "[OPTIONS]" appears once when any named option exists; positional labels follow in the order
    // user_arguments gives them.
    if (std::any_of(args.begin(), args.end(),
                    [](const CLI::Option* opt) { return !opt->get_positional(); })) {
        line += " [OPTIONS]";
    }
    for (const CLI::Option* opt : args) {
        if (opt->get_positional()) {
            line += " " + positional_label(*opt);
        }
    }
    // A command with subcommands expects one of them; the help subcommand has none but takes the
    // names of commands to describe.
    if (!named_subcommands(app).empty()) {
        line += " <COMMAND>";
    } else if (app.get_name() == k_help_subcommand) {
        line += " [COMMAND]...";
    }
    return line;
}

std::string HelpFormatter::help(const CLI::App& app, HelpKind kind) const {
    // Whether a long about is registered decides if the short help's -h line hints that --help
    // shows more.
    const bool has_long = m_long_about.count(&app) != 0;
    std::string out = kind == HelpKind::Long ? long_about(app) : app.get_description();
    out += "\n\n" + usage(app) + "\n";

    const auto subcommands = named_subcommands(app);
    if (!subcommands.empty()) {
        std::vector<Row> rows;
        rows.reserve(subcommands.size());
        for (const CLI::App* sub : subcommands) {
            rows.push_back({sub->get_name(), sub->get_description()});
        }
        out += "\n" + section("Commands", rows);
    }

    std::vector<Row> positionals;
    std::vector<Row> options;
    for (const CLI::Option* opt : user_arguments(app)) {
        if (opt->get_positional()) {
            positionals.push_back({positional_label(*opt), with_default(*opt)});
        } else {
            options.push_back({option_label(*opt), with_default(*opt)});
        }
    }
    // Help is always the last option row, and version is listed only on the root, whose parent is
    // null.
    options.push_back(
        {"-h, --help", kind == HelpKind::Short && has_long ? k_help_line_short : k_help_line});
    if (app.get_parent() == nullptr) {
        options.push_back({"-V, --version", k_version_line});
    }
    if (!positionals.empty()) {
        out += "\n" + section("Arguments", positionals);
    }
    out += "\n" + section("Options", options);

    if (!app.get_footer().empty()) {
        out += "\n" + app.get_footer() + "\n";
    }
    return out;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string,
                                     CLI::AppFormatMode mode) const {
    // The All mode gives the long help and every other mode the short one; the name argument is
    // not used.
    return help(*app, mode == CLI::AppFormatMode::All ? HelpKind::Long : HelpKind::Short);
}

const HelpFormatter& help_formatter_of(const CLI::App& app) {
    // The tree is always built with a HelpFormatter at its root (build_cli_command).
    return dynamic_cast<const HelpFormatter&>(*app.get_formatter());
}

std::string positional_label(const CLI::Option& opt) {
    std::string name = "<" + opt.get_type_name() + ">";
    // An optional positional swaps the angle brackets for square ones, and "..." is added when it
    // accepts more than one value.
    if (!opt.get_required()) {
        name = "[" + opt.get_type_name() + "]";
    }
    if (opt.get_expected_max() > 1) {
        name += "...";
    }
    return name;
}

std::string option_label(const CLI::Option& opt) {
    // Without a short name, four spaces keep the long name aligned with "-o, " rows; an option
    // that takes a value adds its type name in angle brackets.
    std::string label = opt.get_snames().empty() ? "    " : "-" + opt.get_snames()[0] + ", ";
    label += "--" + opt.get_lnames()[0];
    if (opt.get_expected_max() != 0) {
        label += " <" + opt.get_type_name() + ">";
    }
    return label;
}

}  // namespace velk::cli
