#include "cli/refusal.hpp"

#include <filesystem>

#include "cli/help_formatter.hpp"
#include "cli/suggest.hpp"

namespace velk::cli {

namespace {

// How an argument is named in a report: "<PROMPT>", "--raw", "--output <OUTPUT>".
std::string argument_label(const CLI::Option& opt) {
    if (opt.get_positional()) {
        return positional_label(opt);
    }
    std::string label = "--" + opt.get_lnames().front();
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

Refusal leftover_refusal(const CLI::App& app, const std::string& token) {
    const bool looks_like_option = token.size() > 1 && token.front() == '-';
    if (!looks_like_option && !named_subcommands(app).empty()) {
        return unrecognized_subcommand(app, token);
    }
    Refusal refusal{"unexpected argument '" + token + "' found", std::nullopt, &app};
    if (token.rfind("--", 0) == 0 && token.size() > 2) {
        const std::string name = token.substr(0, token.find('='));
        if (auto similar = closest_name(name, long_option_names(app))) {
            refusal.tip = "a similar argument exists: '" + *similar + "'";
        }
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
        return {"a value is required for '" + argument_label(*opt) + "' but none was supplied",
                std::nullopt, &app};
    }
    for (const CLI::Option* opt : user_arguments(app)) {
        if (is_flag_option(*opt) && message.rfind(opt->get_lnames().front() + " ", 0) == 0) {
            return {
                "unexpected value for '" + argument_label(*opt) + "' found; no more were expected",
                std::nullopt, &app};
        }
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

Refusal unrecognized_subcommand(const CLI::App& app, const std::string& name) {
    Refusal refusal{"unrecognized subcommand '" + name + "'", std::nullopt, &app};
    if (auto similar = closest_name(name, subcommand_names(app))) {
        refusal.tip = "a similar subcommand exists: '" + *similar + "'";
    }
    return refusal;
}

std::string format_refusal(const Refusal& refusal) {
    std::string out = "error: " + refusal.error + "\n\n";
    if (refusal.tip) {
        out += "  tip: " + *refusal.tip + "\n\n";
    }
    out += help_formatter_of(*refusal.command).usage(*refusal.command) + "\n\n";
    out += "For more information, try '--help'.\n";
    return out;
}

const CLI::App& selected_command(const CLI::App& root) {
    return *selected_chain(root).back();
}

Refusal diagnose_refusal(const CLI::App& root, const CLI::ParseError& error) {
    const auto chain = selected_chain(root);
    for (const CLI::App* app : chain) {
        if (app->get_name() == k_help_subcommand) {
            continue;  // its extras are the names it was given
        }
        for (const auto& left : app->remaining(false)) {
            if (left != "--") {  // CLI11 keeps the separator with what follows it
                return leftover_refusal(*app, left);
            }
        }
    }
    const CLI::App& app = *chain.back();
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
    const std::string name = std::filesystem::path(argv0).filename().string();
    return name.empty() ? "velk" : name;
}

}  // namespace velk::cli
