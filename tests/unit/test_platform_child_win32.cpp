#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/program_search.hpp"
#include "platform/wide_text.hpp"
#include "platform/win32/command_line.hpp"
#include "support/env.hpp"
#include "support/temp_dir.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

TEST(PlatformChild, ReportsHowTheChildEnded) {
    auto ok = run_on_terminal("cmd", {"/c", "exit 0"});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    auto failed = run_on_terminal("cmd", {"/c", "exit 3"});
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->description, "exit code: 3");
    auto crashed = run_on_terminal("cmd", {"/c", "exit -1073741819"});
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->description, "exit code: 0xc0000005");
    // The program text is one name, never split at blanks.
    EXPECT_EQ(run_on_terminal("cmd /c exit 0", {}).error(), "No such file or directory");
    EXPECT_EQ(run_on_terminal("", {}).error(), "No such file or directory");
}

// Restores the current folder when the test ends.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : m_before(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(m_before); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path m_before;
};

TEST(PlatformChild, ProgramsAreFoundOnPathWithItsExtensionsAndNeverInTheCurrentFolder) {
    const test::TempDir temp;
    const fs::path bin = temp.path() / "bin";
    const fs::path here = temp.path() / "here";
    for (const char* name : {"tool.exe", "tool.bat", "ed.cmd", "notes.txt", "plain"}) {
        temp.write(fs::path("bin") / name, "");
    }
    temp.write("here/planted.exe", "");
    // A folder whose name holds a semicolon is written quoted, as the command interpreter reads
    // it; so may be any other.
    temp.write("semi;colon/only.exe", "");
    const InFolder in_here(here);
    const std::string path = bin.string() + ";.;here;\"" + (temp.path() / "semi;colon").string() +
                             "\";C:\\nowhere\\\"quoted\"";
    struct Case {
        const char* name;
        const char* pathext;
        std::optional<fs::path> found;
    };
    const Case cases[] = {
        // The extension is spelt as PATHEXT spells it.
        {"tool", ".COM;.EXE;.BAT;.CMD", bin / "tool.EXE"},
        {"TOOL", ".com;.exe", bin / "TOOL.exe"},
        {"tool", ".BAT;.EXE", bin / "tool.BAT"},
        {"ed", ".COM;.EXE;.BAT;.CMD", bin / "ed.CMD"},
        {"tool.bat", ".EXE", bin / "tool.bat"},
        // Extensions that need a file association are no program; nor is a name without one.
        {"notes", ".TXT;.EXE", std::nullopt},
        {"notes.txt", ".EXE", std::nullopt},
        {"plain", ".EXE", std::nullopt},
        // Without PATHEXT, or with none of the four, all four are tried.
        {"ed", "", bin / "ed.cmd"},
        {"ed", ".VBS;.JS", bin / "ed.cmd"},
        // The current folder is never searched, not even through a relative PATH entry; a name
        // with a folder in it is taken as it stands.
        {"planted", ".EXE", std::nullopt},
        {"planted.exe", ".EXE", std::nullopt},
        {".\\planted", ".exe", fs::path(".\\planted.exe")},
        {"./planted.exe", ".EXE", fs::path("./planted.exe")},
        {"only", ".EXE", temp.path() / "semi;colon" / "only.EXE"},
    };
    for (const Case& c : cases) {
        const auto found =
            find_in_path(c.name, test::env_of({{"PATH", path}, {"PATHEXT", c.pathext}}));
        EXPECT_EQ(found, c.found) << c.name << " with " << c.pathext;
    }
}

TEST(PlatformChild, ABatchFileGetsItsArgumentsUnchangedOrIsNotStarted) {
    const fs::path cmd = "C:\\windows\\system32\\cmd.exe";
    const fs::path batch = "C:\\my tools\\ed.bat";
    const std::wstring start =
        L"C:\\windows\\system32\\cmd.exe /d /v:off /s /c \"\"C:\\my tools\\ed.bat\"";
    struct Case {
        std::wstring argument;
        std::optional<std::wstring> written;  // absent: refused
    };
    const Case cases[] = {
        {L"notes.txt", L"notes.txt"},
        {L"C:\\dir\\n-1_2.py", L"C:\\dir\\n-1_2.py"},
        {L"a&calc", L"\"a&calc\""},
        {L"x|y>z<w^v", L"\"x|y>z<w^v\""},
        {L"(a),b;c=d!e", L"\"(a),b;c=d!e\""},
        {L"my file.txt", L"\"my file.txt\""},
        {L"", L"\"\""},
        {L"dir\\", L"\"dir\\\\\""},
        {L"caf\u00e9.txt", L"caf\u00e9.txt"},
        {L"%USERNAME%.txt", std::nullopt},
        {L"100%", std::nullopt},
        {L"a\"&calc", std::nullopt},
        {L"a\r\ncalc", std::nullopt},
        {L"a\ncalc", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto line = win32::batch_command_line(cmd, batch, {L"first", c.argument});
        if (!c.written) {
            EXPECT_FALSE(line) << from_wide(c.argument);
            continue;
        }
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(*line, start + L" first " + *c.written + L"\"") << from_wide(c.argument);
    }
    EXPECT_FALSE(win32::batch_command_line(cmd, "C:\\100%\\ed.bat", {}));
}

TEST(PlatformChild, ABatchEditorIsRunByTheCommandInterpreterWithTheNameWhole) {
    const test::TempDir temp;
    // Ends with 5 only when its argument arrived as one piece, the ampersand in it unread.
    const fs::path batch =
        temp.write("ed.bat", "@if \"%~1\"==\"a&calc\" exit /b 5\r\n@exit /b 1\r\n");
    const auto ran = run_on_terminal(batch.string(), {"a&calc"});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->description, "exit code: 5");
    // Named without its extension, it is found on PATH as it is for detect_editor, and started.
    const std::string path = process_environment()("PATH").value_or("");
    SetEnvironmentVariableW(L"PATH", to_wide(temp.path().string() + ";" + path).c_str());
    const auto by_name = run_on_terminal("ed", {"a&calc"});
    SetEnvironmentVariableW(L"PATH", to_wide(path).c_str());
    ASSERT_TRUE(by_name) << by_name.error();
    EXPECT_EQ(by_name->description, "exit code: 5");
    const auto refused = run_on_terminal(batch.string(), {"%USERNAME%.txt"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("cmd.exe"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace velk::platform
