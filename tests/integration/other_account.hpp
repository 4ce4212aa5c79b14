#pragma once

// A second local account, made for one test and removed after it, to play another user of this
// machine: its own group, whose only member it is, and a way to run programs as it. Only root
// can make one; elsewhere the test skips.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"

namespace velk::test {

class OtherAccount {
public:
    OtherAccount() : m_name("velkt" + std::to_string(::getpid())) {
        if (::geteuid() != 0) {
            m_skip_reason = "making a second account needs root";
            return;
        }
        run_process({"userdel", m_name});
        run_process({"groupdel", m_name});
        const auto group = run_process({"groupadd", m_name});
        const auto user = run_process({"useradd", "--no-create-home", "--no-user-group", "--gid",
                                       m_name, "--shell", "/usr/sbin/nologin", m_name});
        const passwd* entry = ::getpwnam(m_name.c_str());
        if (group.exit_status != 0 || user.exit_status != 0 || entry == nullptr) {
            m_skip_reason = "no second account could be made: " + group.err + user.err;
            return;
        }
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }

    ~OtherAccount() {
        if (m_skip_reason.empty()) {
            run_process({"userdel", m_name});
            run_process({"groupdel", m_name});
        }
    }

    OtherAccount(const OtherAccount&) = delete;
    OtherAccount& operator=(const OtherAccount&) = delete;

    // Empty when the account is there; otherwise why the test must skip.
    const std::string& skip_reason() const { return m_skip_reason; }
    const std::string& name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

    // Runs `command` through the shell as this account, in its group alone.
    ProcessResult run(const std::string& command) const {
        return run_process({"setpriv", "--reuid=" + std::to_string(m_uid),
                            "--regid=" + std::to_string(m_gid), "--clear-groups", "--", "sh", "-c",
                            command});
    }

    // Gives `path` to this account, mode and all.
    void hand_over(const std::filesystem::path& path) const {
        if (::chown(path.c_str(), m_uid, m_gid) != 0) {
            ADD_FAILURE() << "chown " << path;
        }
    }

private:
    std::string m_name;
    std::string m_skip_reason;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Trades the names `a` and `b` as `account`, over and over, until it is destroyed: the way
// another user races a reader that checks a path and then reads it.
class NameSwapper {
public:
    NameSwapper(const OtherAccount& account, const std::filesystem::path& a,
                const std::filesystem::path& b) {
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on: the test process may have other threads.
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid()) != 0 ||
                ::setuid(account.uid()) != 0) {
                ::_exit(1);
            }
            for (;;) {
                ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            }
        }
    }

    ~NameSwapper() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

private:
    pid_t m_pid = -1;
};

}  // namespace velk::test
