#pragma once

// Tables of 2xx bodies as providers send them, and what a reply reader makes of each.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velk::core {

struct ReplyShape {
    const char* what;
    std::string body;
    std::string text;   // the reply text when `error` is empty
    std::string error;  // the invalid-response text
};

template <typename Reader, std::size_t N>
void expect_reply_shapes(Reader read, const ReplyShape (&shapes)[N]) {
    for (const ReplyShape& shape : shapes) {
        const Result<std::string, std::string> got = read(std::string_view(shape.body));
        if (shape.error.empty()) {
            ASSERT_TRUE(got) << shape.what << ": " << got.error();
            EXPECT_EQ(*got, shape.text) << shape.what;
        } else {
            ASSERT_FALSE(got) << shape.what << ": " << *got;
            EXPECT_EQ(got.error(), shape.error) << shape.what;
        }
    }
}

}  // namespace velk::core
