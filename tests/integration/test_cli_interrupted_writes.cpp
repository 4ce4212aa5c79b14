// What an interrupted write leaves, and what the next velk write makes of it: a copy that may be
// the file's only whole version is never removed, and the write refuses until the user settles
// it; files that only look like velk's leftovers are never touched.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_support.hpp"
#include "harness.hpp"
#include "platform/safety_copy.hpp"
#include "support/leftover_names.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

using platform::detail::LeftoverKind;
using platform::detail::LeftoverPlace;

// The safety copies in `folder`.
std::vector<fs::path> copies_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".velk-bak-") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A process id that no process has now.
std::uint64_t finished_process() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<std::uint64_t>(child);
}

// A copy of `file`'s old content, as a write in place killed on this host would have left it.
fs::path plant_interrupted_copy(const fs::path& file, const std::string& bytes) {
    const fs::path copy =
        file.parent_path() / leftover_named(file, LeftoverKind::SafetyCopy, LeftoverPlace::Beside,
                                            file.parent_path(), finished_process());
    std::ofstream(copy, std::ios::binary) << bytes;
    fs::permissions(copy, fs::perms(0600));
    return copy;
}

std::string refusal_of(const fs::path& file, const fs::path& copy) {
    return "'" + file.string() +
           "' was not written: an earlier write of it was interrupted, and '" + copy.string() +
           "' keeps the content it had before.";
}

// velk killed while it writes a hard-linked file in place leaves a part of the file and a
// whole copy of the old one; the next write of the file keeps both and says how to settle them.
TEST(CliInterruptedWrites, AWriteKilledAtTheTruncationKeepsItsCopyAndTheNextWriteRefuses) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const TempDir dir;
    const fs::path file = dir.path() / "deploy.sh";
    const fs::path linked = dir.path() / "deploy-link.sh";
    const std::string old = marked_text(std::size_t{32} * 1024 * 1024);
    const fs::path answers = dir.write("answers", "s\n");
    const Env env = {{"VELK_API_ENDPOINT", api.endpoint()},
                     {"XDG_CACHE_HOME", (dir.path() / "c").string()}};
    const std::vector<std::string> argv = {"sh",
                                           "-c",
                                           "exec \"$0\" edit \"$1\" --editor true < \"$2\"",
                                           VELK_CLI_BINARY,
                                           file.string(),
                                           answers.string()};

    // Killed once the file is cut and before it is whole again; a run that gets to the end
    // first is tried again.
    bool killed_midway = false;
    for (int attempt = 0; attempt < 10 && !killed_midway; ++attempt) {
        fs::remove(linked);
        for (const fs::path& copy : copies_in(dir.path())) {
            fs::remove(copy);
        }
        std::ofstream(file, std::ios::trunc | std::ios::binary) << old;
        fs::create_hard_link(file, linked);
        BackgroundProcess velk(argv, env);
        for (;;) {
            std::error_code error;
            const auto size = fs::file_size(file, error);
            if (!error && size < old.size() && !copies_in(dir.path()).empty()) {
                ::kill(velk.pid(), SIGKILL);
                break;
            }
            if (!velk.running()) {
                break;
            }
        }
        ASSERT_TRUE(velk.wait_exit(std::chrono::seconds(30)).has_value());
        killed_midway = fs::file_size(file) < old.size();
    }
    if (!killed_midway) {
        GTEST_SKIP() << "every write ended before it could be killed";
    }
    const std::vector<fs::path> copies = copies_in(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file(copies[0]), old);
    const std::string partial = read_file(file);

    // The part holds no question left to answer; a command written to the file is a write.
    const auto again = run_velk({"cmd", "-o", file.string(), "q"}, api.endpoint(),
                                {{"XDG_CACHE_HOME", (dir.path() / "c").string()}});
    EXPECT_NE(again.err.find(refusal_of(file, copies[0])), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("OK: Archivo generado"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(file), partial);
    EXPECT_EQ(read_file(copies[0]), old);
}

// The configuration file of a dotfiles set-up (a second hard link) with a copy an interrupted
// write left: config set refuses and keeps the keys in the copy; show and doctor tell of it.
TEST(CliInterruptedWrites, TheConfigurationsCopyStaysAndEveryCommandTellsOfIt) {
    const UserHome user;
    const std::string whole =
        "[provider]\nactive = \"gemini\"\n\n[providers.gemini]\nendpoint = \"http://127.0.0.1:9\"\n"
        "api_key = \"AIza-kept\"\n";
    const Env env = user.env();
    user.write_config("");
    fs::create_hard_link(user.config_file(), user.home() / "dotfiles-config.toml");
    const fs::path copy = plant_interrupted_copy(user.config_file(), whole);
    const std::string warning = "una escritura de '" + user.config_file().string() +
                                "' se interrumpio; '" + copy.string() + "' guarda su contenido";

    const auto set = run_velk({"config", "set", "safety", "false"}, "http://127.0.0.1:9", env);
    EXPECT_NE(set.err.find(refusal_of(user.config_file(), copy)), std::string::npos) << set.err;
    EXPECT_EQ(set.out.find("OK"), std::string::npos) << set.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "show"}, std::vector<std::string>{"doctor"}}) {
        SCOPED_TRACE(args.back());
        const auto shown = run_velk(args, "http://127.0.0.1:9", env);
        EXPECT_NE(shown.err.find(warning), std::string::npos) << shown.err;
    }
    EXPECT_EQ(read_file(copy), whole);
    EXPECT_EQ(read_file(user.config_file()), "");

    // Settled as the text says, the file is written again.
    fs::copy_file(copy, user.config_file(), fs::copy_options::overwrite_existing);
    fs::remove(copy);
    const auto settled = run_velk({"config", "set", "safety", "false"}, "http://127.0.0.1:9", env);
    EXPECT_NE(settled.out.find("OK"), std::string::npos) << settled.err;
    EXPECT_NE(read_file(user.home() / "dotfiles-config.toml").find("AIza-kept"), std::string::npos);
}

// A user's files named like velk's leftovers, of today's form or of an older one, and the copy
// of a file whose name shares its first 240 bytes with the one written, are left alone.
TEST(CliInterruptedWrites, FilesThatOnlyLookLikeLeftoversAreNeverRemoved) {
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const TempDir dir;
    const std::string common(240, 'n');
    const fs::path file = dir.write(common + "-one.sh", "# VELK: q\n");
    const fs::path other = dir.write(common + "-two.sh", "# VELK: q\n");
    const fs::path others_copy = plant_interrupted_copy(other, "before\n");
    const std::vector<fs::path> users = {dir.write(".deploy.sh.bak20241201-10301500", "mine\n"),
                                         dir.write(".config.toml.bak20240115-09300000", "mine\n")};
    const fs::path deploy = dir.write("deploy.sh", "# VELK: q\n");

    for (const fs::path& written : {file, deploy}) {
        const auto result =
            run_velk({"edit", written.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
        EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n");
    }
    EXPECT_EQ(read_file(others_copy), "before\n");
    for (const fs::path& mine : users) {
        EXPECT_EQ(read_file(mine), "mine\n");
    }
    const auto refused =
        run_velk({"edit", other.string(), "--editor", "true"}, api.endpoint(), {}, "s\n");
    EXPECT_NE(refused.err.find(refusal_of(other, others_copy)), std::string::npos) << refused.err;
}

// In an append-only folder nothing can be removed: the file is written where it stands, and
// nothing is made beside it.
TEST(CliInterruptedWrites, AnAppendOnlyFolderGetsNothingButTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "chattr +a needs root";
    }
    const TempDir dir;
    const fs::path folder = dir.path() / "logs";
    const fs::path file = dir.write("logs/notes.sh", "# VELK: q\n");
    if (run_process({"chattr", "+a", folder.string()}).exit_status != 0) {
        GTEST_SKIP() << "this file system takes no append-only flag";
    }
    struct stat before {};
    ::stat(file.c_str(), &before);
    FakeApi api({200, ask_response_json("s", "ls"), "application/json", false});
    const auto result = run_velk({"edit", file.string(), "--editor", "true"}, api.endpoint(),
                                 {{"XDG_CACHE_HOME", (dir.path() / "cache").string()}}, "s\n");
    // The edit's own cache of the answers stays, as it does anywhere.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    struct stat after {};
    ::stat(file.c_str(), &after);
    run_process({"chattr", "-a", folder.string()});
    EXPECT_EQ(result.err, "  >> q\n  OK respuesta insertada\n");
    EXPECT_EQ(read_file(file), "#> VELK: q\nls\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(names, (std::vector<std::string>{".velk.cache", "notes.sh"}));
}

}  // namespace
}  // namespace velk::test
