#pragma once

// A tmux server for tests that need a real terminal: a private socket, no user configuration,
// one session "main" whose screen is read with capture-pane.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace velk::test {

// A tmux server of its own (private socket, no user configuration), ended when destroyed.
class Tmux {
public:
    explicit Tmux(const std::filesystem::path& dir) : m_socket((dir / "tmux.sock").string()) {}
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    ProcessResult run(std::vector<std::string> args, const Env& env = {}) const {
        args.insert(args.begin(), {"tmux", "-S", m_socket, "-f", "/dev/null"});
        return run_process(args, env);
    }
    std::string screen() const { return run({"capture-pane", "-p", "-J", "-t", "main"}).out; }

    // Polls the screen until it holds `text`; the last screen either way.
    std::string wait_for(const std::string& text,
                         std::chrono::seconds limit = std::chrono::seconds(60)) const {
        return wait_until(
            [&](const std::string& shown) { return shown.find(text) != std::string::npos; }, limit);
    }

    // Polls the screen until `done` holds for it; the last screen either way.
    std::string wait_until(const std::function<bool(const std::string&)>& done,
                           std::chrono::seconds limit = std::chrono::seconds(60)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string shown = screen();
        while (!done(shown) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = screen();
        }
        return shown;
    }

private:
    std::string m_socket;
};

}  // namespace velk::test
