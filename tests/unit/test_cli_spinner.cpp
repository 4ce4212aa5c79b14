#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/spinner.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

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
    // Written through one stream and read through another, so the test never moves the
    // spinner's own file position while its ticker writes.
    const test::TempDir dir;
    const std::filesystem::path path = dir.path() / "spinner.txt";
    std::FILE* stream = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    const std::string frame = "\r\x1b[2K";
    const std::string first = frame + "\xe2\xa0\x8b Pensando...";
    const std::string advanced =
        first + frame + "\xe2\xa0\x99 Pensando..." + frame + "\xe2\xa0\xb9 Pensando...";
    {
        Spinner spinner(stream, "Pensando...", Painter(false), true);
        // The frames advance tick by tick, one after another, the first drawn at once.
        EXPECT_TRUE(test::eventually([&] { return test::read_file(path).rfind(advanced, 0) == 0; }))
            << test::read_file(path);
        spinner.finish();
        spinner.finish();  // a second finish changes nothing
    }
    std::fclose(stream);
    const std::string text = test::read_file(path);
    EXPECT_EQ(text.substr(text.size() - 5), "\r\x1b[2K");
    EXPECT_EQ(text.find("\r\x1b[2K\r\x1b[2K"), std::string::npos) << "cleared twice: " << text;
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
