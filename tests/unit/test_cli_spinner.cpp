#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cli/spinner.hpp"

namespace velk::cli {
namespace {

std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(CliSpinner, DrawsFramesAndClearsItsLineWhenFinished) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        Spinner spinner(stream, "Pensando...", Painter(false), true);
        std::this_thread::sleep_for(Spinner::k_tick * 3);
        spinner.finish();
        spinner.finish();  // a second finish changes nothing
    }
    const std::string text = contents(stream);
    EXPECT_EQ(text.rfind("\r\x1b[2K\xe2\xa0\x8b Pensando...", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "\r\x1b[2K");
    std::fclose(stream);
}

TEST(CliSpinner, ColoursTheGlyphOnly) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        Spinner spinner(stream, "Pensando...", Painter(true), true);
        std::this_thread::sleep_for(Spinner::k_tick);
    }
    EXPECT_NE(contents(stream).find("\x1b[36m\xe2\xa0\x8b\x1b[0m Pensando..."), std::string::npos);
    std::fclose(stream);
}

TEST(CliSpinner, InvisibleSpinnerWritesNothing) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        Spinner spinner(stream, "Pensando...", Painter(true), false);
        std::this_thread::sleep_for(Spinner::k_tick * 2);
    }
    EXPECT_EQ(contents(stream), "");
    std::fclose(stream);
}

}  // namespace
}  // namespace velk::cli
