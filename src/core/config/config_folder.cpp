/*
 * Writes and reads the configuration folder's files through the platform layer. write_config_file
 * makes the folder, asks config_write_refusal whether the folder and the file are the user's own,
 * and only then replaces the file privately. read_config_file turns a platform read failure into a
 * ConfigFileFailure, keeping distrust apart from every other error.
 */
#include "core/config/config_folder.hpp"

#include "core/config/folder_trust.hpp"
#include "platform/file_replace.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace velk::core {

Result<std::filesystem::path, std::string> write_config_file(const std::filesystem::path& dir,
                                                             std::string_view name,
                                                             std::string_view content) {
    // The folder is made before it is judged, so the refusal check looks at the folder that will
    // actually hold the file.
    if (auto created = platform::create_private_dirs(dir); !created) {
        return Unexpected(std::move(created).error());
    }
    std::filesystem::path path = dir / name;
    // What is written where another user may swap or read the file is theirs.
    if (auto refusal = config_write_refusal(dir, path)) {
        return Unexpected(std::move(*refusal));
    }
    platform::ReplaceOptions options;
    options.owner_only = true;
    options.regular_only = true;
    if (auto written = platform::replace_file_content(path, content, options); !written) {
        return Unexpected(std::move(written.error().text));
    }
    return path;
}

Result<std::optional<std::string>, ConfigFileFailure> read_config_file(
    const std::filesystem::path& dir, std::string_view name, bool secret, const EnvLookup& env) {
    auto read = platform::read_trusted_file(dir, std::filesystem::path(std::string(name)), secret,
                                            platform::user_profile_dir(env));
    if (read) {
        return std::move(read).value();
    }
    platform::TrustedReadFailure failure = std::move(read).error();
    if (failure.distrust) {
        // A distrust becomes the user's text here and marks the failure untrusted; every other
        // failure keeps the platform's own text.
        return Unexpected(ConfigFileFailure{true, distrust_text(*failure.distrust)});
    }
    return Unexpected(ConfigFileFailure{false, std::move(failure.text)});
}

}  // namespace velk::core
