#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/signals.hpp"

namespace velk::platform {
namespace {

using detail::HeldSignals;

// How a child that ran `body` ended, and what it wrote to standard error on the way.
struct ChildEnd {
    int status = 0;
    std::string err;
};

ChildEnd run_in_a_child(const std::function<void()>& body) {
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        body();
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildEnd end;
    std::array<char, 256> buffer{};
    for (ssize_t got = 0; (got = ::read(ends[0], buffer.data(), buffer.size())) > 0;) {
        end.err.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    EXPECT_EQ(::waitpid(child, &end.status, 0), child);
    return end;
}

void say(std::string_view text) {
    (void)::write(STDERR_FILENO, text.data(), text.size());
}

void expect_killed_by(const ChildEnd& end, int number) {
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status << ", said " << end.err;
    EXPECT_EQ(WTERMSIG(end.status), number);
}

// Each signal that ends the process waits for the last hold, then ends it as it would have,
// the interrupt text written first.
TEST(PlatformSignals, EachEndingSignalWaitsForTheLastHold) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(number);
        const ChildEnd end = run_in_a_child([number] {
            set_interrupt_text("[text]");
            const HeldSignals outer;
            {
                const HeldSignals inner;
                ::kill(::getpid(), number);
                say("inner ended;");
            }
            ::kill(::getpid(), number);
            say("outer ends;");
        });
        expect_killed_by(end, number);
        EXPECT_EQ(end.err, "inner ended;outer ends;[text]");
    }
}

// A text set before a hold and cleared inside it leaves the hold in force.
TEST(PlatformSignals, ATextClearedDuringAHoldLeavesTheSignalHeld) {
    const ChildEnd end = run_in_a_child([] {
        set_interrupt_text("[text]");
        {
            const HeldSignals held;
            set_interrupt_text("");
            ::kill(::getpid(), SIGINT);
            say("held;");
        }
        say("not held;");
    });
    expect_killed_by(end, SIGINT);
    EXPECT_EQ(end.err, "held;");
}

// A hold that ends before the text is cleared leaves nothing behind that would keep a signal.
TEST(PlatformSignals, SignalsEndTheProcessOnceTheHoldAndTheTextAreGone) {
    const ChildEnd end = run_in_a_child([] {
        {
            const HeldSignals held;
            set_interrupt_text("[text]");
        }
        set_interrupt_text("");
        ::kill(::getpid(), SIGINT);
        say("still running;");
    });
    expect_killed_by(end, SIGINT);
    EXPECT_EQ(end.err, "");
}

// The hold of one thread keeps back a signal that another thread takes.
TEST(PlatformSignals, AHoldOnOneThreadKeepsBackASignalTakenByAnother) {
    const ChildEnd end = run_in_a_child([] {
        std::array<int, 2> held{};
        std::array<int, 2> go{};
        if (::pipe(held.data()) != 0 || ::pipe(go.data()) != 0) {
            ::_exit(1);
        }
        std::thread holder([&] {
            const HeldSignals hold;
            char mark = 0;
            (void)::write(held[1], "x", 1);
            (void)::read(go[0], &mark, 1);
            say("whole;");
        });
        char mark = 0;
        (void)::read(held[0], &mark, 1);
        ::kill(::getpid(), SIGTERM);
        say("sent;");
        (void)::write(go[1], "x", 1);
        holder.join();
        say("after the hold;");
    });
    expect_killed_by(end, SIGTERM);
    EXPECT_EQ(end.err, "sent;whole;");
}

}  // namespace
}  // namespace velk::platform
