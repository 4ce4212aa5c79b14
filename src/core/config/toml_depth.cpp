#include "core/config/toml_depth.hpp"

namespace velk::core {

namespace {

// Walks the text once, skipping strings and comments, and keeps the depth of where it is.
class DepthScanner {
public:
    explicit DepthScanner(std::string_view text) : m_text(text) {}

    std::optional<TomlDepthExcess> run() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"' || c == '\'') {
                skip_string(c);
                continue;
            }
            if (c == '#') {
                skip_comment();
                continue;
            }
            if (!step(c)) {
                return TomlDepthExcess{m_line, m_at - m_line_start + 1};
            }
            advance();
        }
        return std::nullopt;
    }

private:
    // False once the depth passes the limit.
    bool step(char c) {
        switch (c) {
            case '[':
            case '{':
                ++m_open;
                m_parts = 0;
                break;
            case ']':
            case '}':
                m_open -= m_open > 0 ? 1 : 0;
                m_parts = 0;
                break;
            case '.':
                ++m_parts;
                break;
            case '=':
            case ',':
            case '\n':
                m_parts = 0;
                break;
            default:
                break;
        }
        return m_open + m_parts <= k_toml_depth_limit;
    }

    void advance() {
        if (m_text[m_at] == '\n') {
            ++m_line;
            m_line_start = m_at + 1;
        }
        ++m_at;
    }

    void skip_comment() {
        while (m_at < m_text.size() && m_text[m_at] != '\n') {
            ++m_at;
        }
    }

    // A quoted key or value: basic strings know escapes, literal ones do not, and either may
    // be a multi-line string of three quotes. An unclosed one runs to the end of its line (or
    // of the text), where the reader will refuse it anyway.
    void skip_string(char quote) {
        const bool multi_line = at_three(quote);
        m_at += multi_line ? 3 : 1;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\\' && quote == '"') {
                advance();
                if (m_at < m_text.size()) {
                    advance();
                }
                continue;
            }
            if (c == quote) {
                if (!multi_line) {
                    ++m_at;
                    return;
                }
                if (at_three(quote)) {
                    m_at += 3;
                    return;
                }
            }
            if (c == '\n' && !multi_line) {
                return;
            }
            advance();
        }
    }

    bool at_three(char quote) const {
        return m_text.substr(m_at, 3) == (quote == '"' ? std::string_view("\"\"\"") : "'''");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
    std::size_t m_line_start = 0;
    std::size_t m_open = 0;
    std::size_t m_parts = 0;
};

}  // namespace

std::optional<TomlDepthExcess> toml_depth_excess(std::string_view text) {
    return DepthScanner(text).run();
}

std::string_view toml_depth_text() {
    return "nested deeper than 100 levels";
}

}  // namespace velk::core
