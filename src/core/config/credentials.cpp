/*
 * Stores, reads and checks the bearer token kept in credentials.toml. save_credentials checks the
 * token, builds the file with credentials_text and hands it to write_config_file. read_token reads
 * the file through read_config_file as a secret, parses it with parse_credentials and reports only
 * distrust as a failure. check_token compares a given token with the stored one through
 * constant_time_equals, while load_token and verify_token fold every failure into no token or a
 * refused check.
 */
#include "core/config/credentials.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/config/config.hpp"
#include "core/config/config_folder.hpp"
#include "core/config/toml_depth.hpp"
#include "core/text/utf8.hpp"

namespace velk::core {

namespace {

constexpr std::string_view k_file_name = "credentials.toml";

// C0 controls but tab, DEL and C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in
// well-formed UTF-8): an Authorization header can never carry them, so a token holding one
// could never open the gate.
bool holds_control_character(std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto byte = static_cast<unsigned char>(token[i]);
        // The C1 test looks only at the byte after 0xC2; save_credentials checks UTF-8 first, so
        // that byte is a continuation byte and only U+0080 to U+009F match here.
        const bool c1 = byte == 0xC2 && i + 1 < token.size() &&
                        static_cast<unsigned char>(token[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

Result<AuthSection, std::string> deserialize_auth_section(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
        return Unexpected(std::string("invalid type for key `auth`, expected struct AuthSection"));
    }
    AuthSection section;
    // A missing token key leaves the section with no token; a token of any other type fails, and
    // other keys of the table are ignored.
    if (const toml::node* token = table->get("token")) {
        const auto* value = token->as_string();
        if (value == nullptr) {
            return Unexpected(std::string("invalid type for key `auth.token`, expected a string"));
        }
        section.token = value->get();
    }
    return section;
}

Result<Credentials, std::string> deserialize_credentials(const toml::table& root) {
    Credentials credentials;
    // Without an auth key the credentials have no auth section at all, which read_token treats as
    // no token.
    if (const toml::node* auth = root.get("auth")) {
        auto section = deserialize_auth_section(*auth);
        if (!section) {
            return Unexpected(std::move(section).error());
        }
        credentials.auth = std::move(section).value();
    }
    return credentials;
}

// TOML's escapes for a basic string; every other character stands as it is.
void append_basic_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    out += fmt::format("\\u{:04X}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string credentials_text(std::string_view token) {
    std::string text =
        "# VELK Credentials\n"
        "# Este archivo contiene tokens sensibles. No compartir.\n"
        "\n"
        "[auth]\n"
        "token = ";
    append_basic_string(text, token);
    text += '\n';
    return text;
}

Result<std::string, std::string> save_credentials(std::string_view token, const EnvLookup& env) {
    const auto dir = config_dir(env);
    if (!dir) {
        return Unexpected(std::string(k_no_credentials_dir_text));
    }
    // UTF-8 is checked before the control scan, whose C1 test needs well-formed input, and before
    // anything is written.
    if (!is_valid_utf8(token)) {
        return Unexpected(std::string("el token no es texto UTF-8 valido"));
    }
    if (holds_control_character(token)) {
        return Unexpected(std::string("el token contiene caracteres de control"));
    }
    auto written = write_config_file(*dir, k_file_name, credentials_text(token));
    if (!written) {
        return Unexpected(std::move(written).error());
    }
    return path_text(*written);
}

// Only joins the path; nothing on disk is looked at.
std::optional<std::filesystem::path> credentials_path(const EnvLookup& env) {
    auto dir = config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / k_file_name;
}

Result<Credentials, std::string> parse_credentials(std::string_view text) {
    // Ill-formed UTF-8 is refused before the depth guard and the TOML reader see the text.
    if (!is_valid_utf8(text)) {
        return Unexpected(std::string("stream is not valid UTF-8"));
    }
    if (toml_depth_excess(text)) {
        return Unexpected(std::string(toml_depth_text()));
    }
    try {
        // The reader skips a leading byte-order mark and refuses repeated keys and tables itself.
        return deserialize_credentials(toml::parse(text));
    } catch (const toml::parse_error& error) {
        // Only the reader's description is kept, with no position.
        return Unexpected(std::string(error.description()));
    }
}

Result<std::optional<std::string>, std::string> read_token(const EnvLookup& env) {
    const auto dir = config_dir(env);
    if (!dir) {
        return std::nullopt;
    }
    // A token others may read is anyone's: it opens the gate as much as one they wrote.
    auto text = read_config_file(*dir, k_file_name, true, env);
    // Only distrust is a failure; any other read problem gives no token.
    if (!text) {
        if (text.error().untrusted) {
            return Unexpected("credentials not trusted: " + std::move(text).error().text);
        }
        return std::nullopt;
    }
    if (!*text) {
        return std::nullopt;
    }
    auto credentials = parse_credentials(**text);
    // A parse failure and a file without an auth table both give no token; a table without a token
    // key gives the absent token returned below.
    if (!credentials || !credentials->auth) {
        return std::nullopt;
    }
    return credentials->auth->token;
}

std::optional<std::string> load_token(const EnvLookup& env) {
    // A distrusted file collapses into no token here.
    return read_token(env).value_or(std::nullopt);
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Every byte is looked at whatever the earlier ones held; volatile keeps the compiler from
    // turning the loop back into an early exit.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<unsigned char>(
            difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    }
    return difference == 0;
}

Result<bool, std::string> check_token(std::string_view given, const EnvLookup& env) {
    auto stored = read_token(env);
    if (!stored) {
        return Unexpected(std::move(stored).error());
    }
    // An empty stored token opens nothing, so an empty given token never passes against an empty
    // file entry.
    if (!*stored || (*stored)->empty()) {
        return false;
    }
    return constant_time_equals(given, **stored);
}

bool verify_token(std::string_view given, const EnvLookup& env) {
    // value_or(false) turns distrust into a refused check.
    return check_token(given, env).value_or(false);
}

}  // namespace velk::core
