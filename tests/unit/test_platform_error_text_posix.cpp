/*
 * Calls error_text for several numbers from many threads at once and checks that each thread got
 * the text for its own number.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/error_text.hpp"

namespace velk::platform {
namespace {

TEST(PlatformErrorText, GivesTheSystemsTextForEachNumberOnAnyThread) {
    const struct {
        int number;
        std::string text;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {98765, "Unknown error 98765"},
    };
    std::vector<std::thread> threads;
    // There are four slots per case, and slot i gets case i % 4, so each number is asked for on
    // four threads; for example, slot 5 gets EACCES.
    std::vector<std::string> seen(std::size(cases) * 4);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = error_text(cases[i % std::size(cases)].number); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], cases[i % std::size(cases)].text);
    }
}

}  // namespace
}  // namespace velk::platform
