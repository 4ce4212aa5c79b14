#include "cli/refusal.hpp"

#include <algorithm>
#include <filesystem>

#include "cli/help_formatter.hpp"
#include "cli/suggest.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/files.hpp"

namespace velk::cli {

namespace {

// How an argument is named in a report: "<PROMPT>", "--raw", "--output <OUTPUT>", "-h".
std::string argument_label(const CLI::Option& opt) {
    if (opt.get_positional()) {
        return positional_label(opt);
    }
    std::string label =
        opt.get_lnames().empty() ? "-" + opt.get_snames().front() : "--" + opt.get_lnames().front();
    if (opt.get_expected_max() != 0) {
        label += " <" + opt.get_type_name() + ">";
    }
    return label;
}

// The apps from the root down to the selected subcommand.
std::vector<const CLI::App*> selected_chain(const CLI::App& root) {
    std::vector<const CLI::App*> chain{&root};
    while (!chain.back()->get_subcommands().empty()) {
        chain.push_back(chain.back()->get_subcommands().front());
    }
    return chain;
}

std::vector<std::string> subcommand_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : named_subcommands(app)) {
        names.push_back(sub->get_name());
    }
    return names;
}

std::vector<std::string> long_option_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* opt : app.get_options()) {
        for (const auto& name : opt->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// A word that `app` could not place. Written after the separator it can only have been a value.
Refusal leftover_refusal(const CLI::App& app, const std::string& token, bool after_separator) {
    const bool looks_like_option = !after_separator && token.size() > 1 && token.front() == '-';
    if (!after_separator && !looks_like_option && !named_subcommands(app).empty()) {
        return unrecognized_subcommand(app, token);
    }
    Refusal refusal{"unexpected argument '" + token + "' found", std::nullopt, &app};
    if (looks_like_option && token.rfind("--", 0) == 0 && token.size() > 2) {
        const std::string name = token.substr(0, token.find('='));
        if (auto similar = closest_name(name, long_option_names(app))) {
            refusal.tip = "a similar argument exists: '" + *similar + "'";
        }
    }
    // A word such as "-la" may well be the start of a question meant as the value.
    const auto options = app.get_options();
    const bool awaits_value = std::any_of(
        options.begin(), options.end(),
        [](const CLI::Option* opt) { return opt->get_positional() && opt->count() == 0; });
    if (looks_like_option && !refusal.tip && awaits_value) {
        refusal.tip = "to pass '" + token + "' as a value, use '-- " + token + "'";
    }
    return refusal;
}

const CLI::Option* option_named_in(const CLI::App& app, const std::string& message) {
    for (const CLI::Option* opt : app.get_options()) {
        if (message.rfind(opt->get_name() + ":", 0) == 0) {
            return opt;
        }
    }
    return nullptr;
}

Refusal missing_arguments(const CLI::App& app) {
    std::vector<std::string> missing;
    for (const CLI::Option* opt : app.get_options()) {
        if (opt->get_required() && opt->count() == 0) {
            missing.push_back(argument_label(*opt));
        }
    }
    if (missing.empty()) {
        return {"a subcommand is required but one was not provided", std::nullopt, &app};
    }
    if (missing.size() == 1) {
        return {"the following required argument was not provided: " + missing.front(),
                std::nullopt, &app};
    }
    std::string error = "the following required arguments were not provided:";
    for (const auto& label : missing) {
        error += "\n  " + label;
    }
    return {error, std::nullopt, &app};
}

Refusal mismatch(const CLI::App& app, const CLI::ParseError& error) {
    for (const CLI::Option* opt : user_arguments(app)) {
        if (opt->count() > 1) {
            return {"the argument '" + argument_label(*opt) + "' cannot be used multiple times",
                    std::nullopt, &app};
        }
    }
    const std::string message = error.what();
    if (const CLI::Option* opt = option_named_in(app, message)) {
        return missing_value(app, *opt);
    }
    return {message, std::nullopt, &app};
}

Refusal invalid_value(const CLI::App& app, const CLI::ParseError& error) {
    const std::string message = error.what();
    const CLI::Option* opt = option_named_in(app, message);
    if (opt == nullptr || opt->results().empty()) {
        return {message, std::nullopt, &app};
    }
    const std::string reason = message.substr(opt->get_name().size() + 2);
    return {"invalid value '" + opt->results().front() + "' for '" + argument_label(*opt) +
                "': " + reason,
            std::nullopt, &app};
}

}  // namespace

Refusal missing_value(const CLI::App& app, const CLI::Option& opt) {
    return {"a value is required for '" + argument_label(opt) + "' but none was supplied",
            std::nullopt, &app};
}

Refusal value_for_flag(const CLI::App& app, const CLI::Option& opt, const std::string& value) {
    return {"unexpected value '" + value + "' for '" + argument_label(opt) +
                "' found; no more were expected",
            std::nullopt, &app};
}

Refusal unrecognized_subcommand(const CLI::App& app, const std::string& name) {
    Refusal refusal{"unrecognized subcommand '" + name + "'", std::nullopt, &app};
    if (auto similar = closest_name(name, subcommand_names(app))) {
        refusal.tip = "a similar subcommand exists: '" + *similar + "'";
    }
    return refusal;
}

std::string format_refusal(const Refusal& refusal) {
    // Both quote the words typed, which may be anything a shell lets through.
    std::string out = "error: " + core::make_controls_visible(refusal.error) + "\n\n";
    if (refusal.tip) {
        out += "  tip: " + core::make_controls_visible(*refusal.tip) + "\n\n";
    }
    out += help_formatter_of(*refusal.command).usage(*refusal.command) + "\n\n";
    out += "For more information, try '--help'.\n";
    return out;
}

const CLI::App& selected_command(const CLI::App& root) {
    return *selected_chain(root).back();
}

std::optional<Refusal> leftover_words(const CLI::App& root, const std::vector<std::string>& words) {
    const auto chain = selected_chain(root);
    const CLI::App& deepest = *chain.back();
    const auto separator = std::find(words.begin(), words.end(), "--");
    // CLI11 sometimes keeps the separator among the leftovers and sometimes drops it; every
    // other "--" was written as a value, and is either a parsed value or a leftover.
    const auto dashes_written = std::count(words.begin(), words.end(), "--");
    std::ptrdiff_t dashes_seen = 0;
    for (const CLI::App* app : chain) {
        const auto left = app->remaining(false);
        dashes_seen += std::count(left.begin(), left.end(), "--");
        for (const CLI::Option* opt : app->get_options()) {
            dashes_seen += std::count(opt->results().begin(), opt->results().end(), "--");
        }
    }
    bool skip_separator = dashes_written > 0 && dashes_seen >= dashes_written;

    auto start = words.begin();
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const CLI::App& app = *chain[level];
        const auto child = level + 1 < chain.size()
                               ? std::find(start, words.end(), chain[level + 1]->get_name())
                               : words.end();
        if (app.get_name() != k_help_subcommand) {  // its extras are the names it was given
            for (const auto& left : app.remaining(false)) {
                if (left == "--" && skip_separator) {
                    skip_separator = false;
                    continue;
                }
                // CLI11 hands what a subcommand cannot place after the separator up to its
                // parent; a word written after the subcommand's name is still that
                // subcommand's.
                const auto written = std::find(start, words.end(), left);
                const CLI::App& owner = written < child ? app : deepest;
                return leftover_refusal(owner, left, written > separator);
            }
        }
        start = child == words.end() ? child : child + 1;
    }
    return std::nullopt;
}

Refusal diagnose_refusal(const CLI::App& root, const CLI::ParseError& error,
                         const std::vector<std::string>& words) {
    if (auto left = leftover_words(root, words)) {
        return *left;
    }
    const CLI::App& app = selected_command(root);
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        return missing_arguments(app);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        return mismatch(app, error);
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        return invalid_value(app, error);
    }
    return {error.what(), std::nullopt, &app};
}

std::string program_file_name(const std::string& argv0) {
    const std::string name = platform::path_from_utf8(argv0).filename().string();
    return name.empty() ? "velk" : name;
}

}  // namespace velk::cli
