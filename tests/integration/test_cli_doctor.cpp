#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli_support.hpp"
#include "user_home.hpp"

namespace velk::test {
namespace {

const std::string k_nowhere = "http://127.0.0.1:9";

struct Row {
    std::string label;
    std::string value;
};

// The report's rows; every row must hold its value in column 26.
std::vector<Row> rows_of(const std::string& report) {
    std::vector<Row> rows;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) != 0) {
            continue;
        }
        EXPECT_GE(line.size(), 25u) << line;
        const std::string label = line.substr(2, 22);
        EXPECT_EQ(line[24], ' ') << line;
        EXPECT_NE(line[25], ' ') << line;
        rows.push_back({label.substr(0, label.find(':')), line.substr(25)});
    }
    return rows;
}

TEST(CliDoctor, ALinuxHostFillsItsRowsInOrderAndRunsNothing) {
    UserHome user;
    // A docker on PATH that would leave a trace if anything ran it.
    TempDir bin;
    const auto trace = bin.path() / "ran";
    const auto docker = bin.write("docker", "#!/bin/sh\ntouch '" + trace.string() + "'\n");
    chmod(docker.c_str(), 0755);
    const Env env = user.env({{"PATH", bin.path().string() + ":/usr/bin:/bin"},
                              {"USER", "ana"},
                              {"SHELL", "/usr/bin/zsh"}});
    const auto result = run_velk({"doctor"}, k_nowhere, env);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("\nVELK Doctor\n\n", 0), 0u);
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "\n\n");

    std::vector<std::string> labels;
    std::map<std::string, std::string> values;
    for (const Row& row : rows_of(result.out)) {
        labels.push_back(row.label);
        values[row.label] = row.value;
    }
    // Distro and package manager depend on the machine; every other Linux row is always there.
    std::vector<std::string> linux_rows = {"Host OS"};
    if (std::filesystem::exists("/etc/os-release") ||
        std::filesystem::exists("/usr/lib/os-release")) {
        linux_rows.push_back("Distro");
    }
    linux_rows.insert(linux_rows.end(), {"Kernel", "Architecture", "Shell", "Command dialect"});
    if (values.count("Package manager") != 0) {
        linux_rows.push_back("Package manager");
    }
    linux_rows.insert(linux_rows.end(),
                      {"Systemd", "Docker", "Git", "User", "Working dir", "Provider", "Safe mode"});
    EXPECT_EQ(labels, linux_rows);
    EXPECT_TRUE(values["Host OS"] == "Linux" || values["Host OS"] == "WSL 2 (Linux)");
    EXPECT_EQ(values["Shell"], "zsh");
    EXPECT_EQ(values["Command dialect"], "Linux shell");
    EXPECT_EQ(values["Docker"], "available");
    EXPECT_EQ(values["User"], "ana");
    EXPECT_EQ(values["Provider"], "gemini");
    EXPECT_EQ(values["Safe mode"], "available");
    EXPECT_FALSE(std::filesystem::exists(trace));

    user.write_config("[provider]\nactive = \"ollama\"\n[safety]\nenabled = false\n");
    const auto off = run_velk({"doctor"}, k_nowhere, user.env({{"CLICOLOR_FORCE", "1"}}));
    EXPECT_NE(off.out.find("\x1b[2mProvider:             \x1b[0m ollama\n"), std::string::npos)
        << off.out;
    EXPECT_NE(off.out.find("\x1b[2mSafe mode:            \x1b[0m \x1b[31mnot available\x1b[0m\n"),
              std::string::npos)
        << off.out;
}

}  // namespace
}  // namespace velk::test
