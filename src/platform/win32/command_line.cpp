#include "platform/win32/command_line.hpp"

#include <string_view>

namespace velk::platform::win32 {

namespace {

// Quotes `argument` when `needs_quotes` says so, doubling the backslashes that would otherwise
// escape a quote, so the C runtime's parser gives the argument back unchanged.
void append_quoted(std::wstring& line, std::wstring_view argument, bool needs_quotes) {
    if (!needs_quotes) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

void append_argument(std::wstring& line, std::wstring_view argument) {
    append_quoted(line, argument,
                  argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring::npos);
}

// Letters, digits and these few are plain text to the interpreter outside quotes as well;
// anything else of ASCII is quoted rather than listed one by one.
bool plain_to_interpreter(wchar_t c) {
    constexpr std::wstring_view k_plain = L"#$*+-./:?@\\_";
    return c >= 0x80 || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
           (c >= L'0' && c <= L'9') || k_plain.find(c) != std::wstring_view::npos;
}

bool interpreter_would_change(std::wstring_view text) {
    return text.find_first_of(L"%\"\r\n") != std::wstring_view::npos;
}

void append_batch_argument(std::wstring& line, std::wstring_view argument) {
    bool needs_quotes = argument.empty() || argument.back() == L'\\';
    for (const wchar_t c : argument) {
        needs_quotes = needs_quotes || !plain_to_interpreter(c);
    }
    append_quoted(line, argument, needs_quotes);
}

}  // namespace

std::wstring program_command_line(const std::wstring& program,
                                  const std::vector<std::wstring>& arguments) {
    std::wstring line;
    append_argument(line, program);
    for (const std::wstring& argument : arguments) {
        line += L' ';
        append_argument(line, argument);
    }
    return line;
}

Result<std::wstring, std::string> batch_command_line(const std::filesystem::path& interpreter,
                                                     const std::filesystem::path& batch,
                                                     const std::vector<std::wstring>& arguments) {
    const std::wstring& name = batch.native();
    if (interpreter_would_change(name)) {
        return Unexpected(std::string(
            "the batch file's name holds %, \" or a line break, which cmd.exe would not pass on "
            "unchanged"));
    }
    for (const std::wstring& argument : arguments) {
        if (interpreter_would_change(argument)) {
            return Unexpected(std::string(
                "a batch file cannot be given an argument that holds %, \" or a line break: "
                "cmd.exe would read them as its own syntax"));
        }
    }
    // With /s the interpreter takes the text between the first and the last quote after /c as
    // the command, whatever quotes the batch file's name and the arguments bring.
    std::wstring line;
    append_argument(line, interpreter.native());
    line += L" /d /v:off /s /c \"\"";
    line += name;
    line += L'"';
    for (const std::wstring& argument : arguments) {
        line += L' ';
        append_batch_argument(line, argument);
    }
    line += L'"';
    return line;
}

}  // namespace velk::platform::win32
