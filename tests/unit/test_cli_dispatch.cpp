#include "cli/dispatch.hpp"

#include <gtest/gtest.h>

namespace velk::cli {
namespace {

TEST(Dispatch, OutputFileWinsOverRaw) {
    EXPECT_EQ(output_mode_for(false, std::nullopt).kind, OutputMode::Normal);
    EXPECT_EQ(output_mode_for(true, std::nullopt).kind, OutputMode::Raw);
    for (const bool raw : {false, true}) {
        const OutputMode mode = output_mode_for(raw, std::string("out.sh"));
        EXPECT_EQ(mode.kind, OutputMode::File);
        EXPECT_EQ(mode.path, "out.sh");
    }
}

}  // namespace
}  // namespace velk::cli
