/*
 * Turns the leftover copies that interrupted in-place writes leave beside the configuration and
 * credentials files into warning text. Each copy gets one paragraph with the steps to restore the
 * old content or keep the file as it is. config_interrupted_copies_text asks
 * platform::interrupted_copies about each file whose path resolves and joins the results. A file
 * with no copies contributes no text.
 */
#include "cli/commands/interrupted_writes.hpp"

#include <optional>

#include "core/config/config.hpp"
#include "core/config/credentials.hpp"
#include "core/text/utf8.hpp"
#include "core/text/visible_controls.hpp"
#include "platform/file_replace.hpp"

namespace velk::cli {

namespace fs = std::filesystem;

std::string interrupted_copies_text(const fs::path& file, const std::vector<fs::path>& copies,
                                    const Painter& err) {
    std::string text;
    // Both paths are rendered with their controls made visible, so control characters in a file
    // name are shown rather than sent to the terminal.
    const std::string named = core::make_controls_visible(core::path_text(file));
    for (const fs::path& copy : copies) {
        const std::string kept = core::make_controls_visible(core::path_text(copy));
        text += warn_word(err);
        text += " una escritura de '" + named + "' se interrumpio; '";
        text += kept;
        text +=
            "' guarda su contenido anterior y velk no lo escribira mientras exista. Para "
            "recuperarlo, copia '";
        text += kept;
        text += "' sobre '";
        text += named;
        text += "' y borra la copia; para conservar el archivo como esta, borra la copia.\n";
    }
    return text;
}

std::string config_interrupted_copies_text(const EnvLookup& env, const Painter& err) {
    std::string text;
    for (const std::optional<fs::path>& file :
         {core::config_path(env), core::credentials_path(env)}) {
        // A path that cannot be resolved from the environment is skipped rather than reported.
        if (file) {
            text += interrupted_copies_text(*file, platform::interrupted_copies(*file), err);
        }
    }
    return text;
}

}  // namespace velk::cli
