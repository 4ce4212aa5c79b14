#pragma once

// One operation per subcommand; the dispatcher calls exactly one of them. Every operation
// reports its own outcome on the console and returns: none fails.

#include <optional>
#include <string>

#include "cli/output_mode.hpp"

namespace velk::cli {

void run_ask(const OutputMode& mode, const std::string& message, bool force_powershell);
void run_explain(const std::string& command);
void run_explain_log(const std::string& file, unsigned long long lines);
void run_review(const std::string& file, const std::string& prompt,
                const std::optional<std::string>& output);
void run_status();

void doctor_command();
void run_edit(const std::string& file, const std::optional<std::string>& editor);
void run_login(const std::optional<std::string>& given);
void init_for_shell(const std::string& shell, bool apply);
void config_show();
void config_path_command();
void config_set(const std::string& key, const std::string& value);
void provider_list();
void provider_test();
void run_watch(const std::string& path, bool recursive);

}  // namespace velk::cli
