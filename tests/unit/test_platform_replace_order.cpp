// The order of a careful replacement, step by step, over a back-end that fails any step or
// brings a writer after it: whatever fails, the file holds its old content or its new one,
// nothing is left beside it that is not told of, and the error names what went wrong.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/replace_backend.hpp"
#include "platform/safety_copy.hpp"
#include "support/fake_replace_backend.hpp"

namespace velk::platform {
namespace {

namespace fs = std::filesystem;

using detail::SystemFailure;
using test::FakeReplaceBackend;
using test::Step;
using Then = SystemFailure::Then;

const fs::path k_file = "/home/user/notes.txt";

struct Outcome {
    Result<FileStamp, ReplaceError> result;
    std::string content;
    std::vector<fs::path> left;  // every other file in the folder or the cache
};

Outcome replace_in(FakeReplaceBackend& backend, const ReplaceOptions& options = {}) {
    auto result = detail::replace_with(
        backend, k_file, [](ContentSink& sink) { return sink.write("new\n"); }, options,
        std::nullopt);
    std::vector<fs::path> left = backend.others_in(backend.folder, {k_file});
    if (backend.cache) {
        for (const fs::path& cached : backend.others_in(*backend.cache, {})) {
            left.push_back(cached);
        }
    }
    return {std::move(result), backend.files.count(k_file) ? backend.files.at(k_file).bytes : "",
            std::move(left)};
}

struct FailingStep {
    const char* name;
    Step step;
    SystemFailure failure;
    std::uint64_t links;  // 1: replaced by a rename; 2: written in place
    bool yield_to_writers;
    std::string content;   // what the file holds afterwards
    std::string error;     // the error's text, empty when the write succeeds
    std::size_t left = 0;  // files left beside it (each one told of in the error)
};

// Each step failing with the errors that matter there.
TEST(PlatformReplaceOrder, AStepThatFailsLosesNothingAndNamesItsError) {
    const std::string in_place_too = " (a new file could not take its place either: ";
    const FailingStep cases[] = {
        {"no room for a new file",
         Step::Create,
         {"Disk quota exceeded"},
         1,
         false,
         "old\n",
         "Disk quota exceeded"},
        {"a folder closed to new files",
         Step::Create,
         {"Permission denied", Then::WriteInPlace},
         1,
         false,
         "new\n",
         ""},
        {"a full disk",
         Step::Write,
         {"No space left on device"},
         1,
         false,
         "old\n",
         "No space left on device"},
        {"a flush that fails",
         Step::Finish,
         {"Input/output error"},
         1,
         false,
         "old\n",
         "Input/output error"},
        {"a read-only file system",
         Step::Move,
         {"Read-only file system"},
         1,
         false,
         "old\n",
         "Read-only file system"},
        {"another file system",
         Step::Move,
         {"Invalid cross-device link", Then::WriteInPlace},
         1,
         false,
         "new\n",
         ""},
        {"the new content stranded",
         Step::Move,
         {"Access is denied; the new content is in /home/user/x", Then::KeepTemporary},
         1,
         false,
         "old\n",
         "Access is denied; the new content is in /home/user/x",
         1},
        {"no descriptor for the writers' watch",
         Step::WatchWriters,
         {"Too many open files"},
         1,
         true,
         "old\n",
         "'/home/user/notes.txt' was not written: its writers could not be known (Too many open "
         "files)"},
        {"a trade of names refused",
         Step::TradeNames,
         {"Operation not permitted"},
         1,
         true,
         "old\n",
         "Operation not permitted"},
        {"a file mounted on its own",
         Step::TradeNames,
         {"Device or resource busy", Then::WriteInPlace},
         1,
         true,
         "new\n",
         ""},
        {"an open refused",
         Step::OpenInPlace,
         {"Permission denied"},
         2,
         false,
         "old\n",
         "Permission denied"},
        {"no place to stage",
         Step::Create,
         {"Permission denied"},
         2,
         false,
         "old\n",
         "'/home/user/notes.txt' was not written: no place for its new content was found "
         "(Permission denied)"},
        {"no place for a copy",
         Step::SaveCopy,
         {"Permission denied"},
         2,
         false,
         "old\n",
         "'/home/user/notes.txt' was not written: no copy of its old content could be kept "
         "(Permission denied)"},
        {"a truncation refused",
         Step::Truncate,
         {"Operation not permitted"},
         2,
         false,
         "old\n",
         "Operation not permitted"},
        {"a full disk in place",
         Step::AppendFrom,
         {"No space left on device"},
         2,
         false,
         "old\n",
         "No space left on device"},
        {"a flush in place",
         Step::Flush,
         {"Input/output error"},
         2,
         false,
         "old\n",
         "Input/output error"},
    };
    for (const FailingStep& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReplaceBackend backend;
        backend.put(k_file, "old\n", c.links);
        // Where only one place is tried, its failure is the whole story.
        if (c.step == Step::Create || c.step == Step::SaveCopy) {
            backend.cache.reset();
        }
        backend.fail(c.step, c.failure);
        ReplaceOptions options;
        options.yield_to_writers = c.yield_to_writers;
        const Outcome outcome = replace_in(backend, options);
        EXPECT_EQ(outcome.content, c.content);
        EXPECT_EQ(outcome.left.size(), c.left);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.result) << outcome.result.error().text;
        } else {
            ASSERT_FALSE(outcome.result);
            EXPECT_EQ(outcome.result.error().text, c.error);
            EXPECT_FALSE(outcome.result.error().changed_meanwhile);
        }
    }
}

// A write in place that a failed rename fell back to tells both reasons when it fails too.
TEST(PlatformReplaceOrder, TheRenamesReasonStaysWithAFailedWriteInPlace) {
    FakeReplaceBackend backend;
    backend.put(k_file, "old\n");
    backend.fail(Step::Move, {"Invalid cross-device link", Then::WriteInPlace});
    backend.fail(Step::OpenInPlace, {"Permission denied"});
    const Outcome outcome = replace_in(backend);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().text,
              "Permission denied (a new file could not take its place either: Invalid "
              "cross-device link)");
    EXPECT_EQ(outcome.content, "old\n");
    EXPECT_TRUE(outcome.left.empty());
}

// When the old bytes cannot be put back, their copy is the one whole version: it stays, and the
// error says why the write failed, why they could not be put back, and where they are.
TEST(PlatformReplaceOrder, AFailedRestoreKeepsTheCopyAndItsReason) {
    FakeReplaceBackend backend;
    backend.put(k_file, "old\n", 2);
    backend.fail(Step::AppendFrom, {"No space left on device"});
    backend.fail(Step::Truncate, {"Input/output error"}, 2);
    const Outcome outcome = replace_in(backend);
    ASSERT_FALSE(outcome.result);
    ASSERT_EQ(outcome.left.size(), 1u);
    EXPECT_EQ(backend.files.at(outcome.left[0]).bytes, "old\n");
    EXPECT_EQ(outcome.result.error().text,
              "No space left on device; its old content could not be put back (Input/output "
              "error) and is kept in '" +
                  outcome.left[0].string() + "'");
}

// A writer that comes to the file after any step up to the move keeps what it wrote: the
// replacement yields, or (once the new file has the name) the writer writes into the new file.
TEST(PlatformReplaceOrder, AWriterThatComesAfterAnyStepKeepsItsBytes) {
    struct Case {
        Step after;
        std::string content;
        bool yields;
    };
    const Case cases[] = {
        {Step::Create, "old\nlate\n", true},      {Step::Write, "old\nlate\n", true},
        {Step::Finish, "old\nlate\n", true},      {Step::WatchWriters, "old\nlate\n", true},
        {Step::TradeNames, "new\nlate\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.after));
        FakeReplaceBackend backend;
        backend.put(k_file, "old\n");
        backend.writer_after(c.after, k_file, "late\n");
        ReplaceOptions options;
        options.yield_to_writers = true;
        const Outcome outcome = replace_in(backend, options);
        EXPECT_EQ(outcome.content, c.content);
        EXPECT_TRUE(outcome.left.empty());
        EXPECT_EQ(!outcome.result, c.yields);
        if (!outcome.result) {
            EXPECT_TRUE(outcome.result.error().changed_meanwhile);
        }
    }
}

// The last look comes after the writers' watch began and right before the move: a writer seen
// there leaves the file as it is, and so does a "no" from the caller.
TEST(PlatformReplaceOrder, TheLastLookComesAfterTheWatchAndBeforeTheMove) {
    FakeReplaceBackend backend;
    backend.put(k_file, "old\n");
    std::vector<Step> seen;
    ReplaceOptions options;
    options.yield_to_writers = true;
    options.still_unchanged = [&] {
        seen = backend.steps;
        return false;
    };
    const Outcome outcome = replace_in(backend, options);
    ASSERT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.result.error().changed_meanwhile);
    EXPECT_EQ(seen,
              (std::vector<Step>{Step::Create, Step::Write, Step::Finish, Step::WatchWriters}));
    EXPECT_EQ(outcome.content, "old\n");
    EXPECT_TRUE(outcome.left.empty());
}

// A copy an interrupted write in place left is settled when the file equals it; otherwise every
// replacement of the file is refused, naming it, until the user settles it. Copies the order
// may not judge (a running writer's, another host's, a file not private to the user) are left.
TEST(PlatformReplaceOrder, AnInterruptedCopyIsRemovedOnlyWhenTheFileEqualsIt) {
    struct Case {
        const char* name;
        std::string copy_bytes;
        std::uint64_t writer;
        std::string host;
        bool own_private;
        bool refused;
        bool copy_stays;
    };
    const Case cases[] = {
        {"settled", "old\n", 77, "fake-host", true, false, false},
        {"interrupted", "older\n", 77, "fake-host", true, true, true},
        {"its writer runs", "older\n", 1, "fake-host", true, false, true},
        {"another host's", "older\n", 77, "other-host", true, false, true},
        {"not the user's", "older\n", 77, "fake-host", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReplaceBackend backend;
        backend.put(k_file, "old\n");
        backend.pid = c.writer;
        backend.host = c.host;
        const fs::path copy =
            detail::leftover_path(backend, k_file, detail::LeftoverKind::SafetyCopy,
                                  detail::LeftoverPlace::Beside, backend.folder);
        backend.pid = 4242;
        backend.host = "fake-host";
        backend.put(copy, c.copy_bytes);
        backend.files.at(copy).own_private = c.own_private;

        const Outcome outcome = replace_in(backend);
        EXPECT_EQ(backend.files.count(copy), c.copy_stays ? 1u : 0u);
        if (!c.refused) {
            EXPECT_TRUE(outcome.result);
            EXPECT_EQ(outcome.content, "new\n");
            continue;
        }
        ASSERT_FALSE(outcome.result);
        EXPECT_TRUE(outcome.result.error().refused);
        EXPECT_EQ(outcome.result.error().text,
                  "'/home/user/notes.txt' was not written: an earlier write of it was "
                  "interrupted, and '" +
                      copy.string() +
                      "' keeps the content it had before. Compare the two; to get that content "
                      "back, copy '" +
                      copy.string() +
                      "' over '/home/user/notes.txt' and then delete the copy; to keep the file "
                      "as it is, delete the copy.");
        EXPECT_EQ(outcome.content, "old\n");
        EXPECT_EQ(backend.files.at(copy).bytes, "older\n");
    }
}

// In a folder that keeps every entry, nothing but the file itself is made there: a write in
// place stages its content and keeps its copy in the cache folder, which it leaves empty.
TEST(PlatformReplaceOrder, AFolderThatKeepsEveryEntryGetsNothingButTheFile) {
    FakeReplaceBackend backend;
    backend.folder_keeps_entries = true;
    backend.put(k_file, "old\n");
    std::vector<fs::path> beside_at_look;
    ReplaceOptions options;
    options.still_unchanged = [&] {
        beside_at_look = backend.others_in(backend.folder, {k_file});
        return true;
    };
    const Outcome outcome = replace_in(backend, options);
    ASSERT_TRUE(outcome.result) << outcome.result.error().text;
    EXPECT_EQ(outcome.content, "new\n");
    EXPECT_TRUE(beside_at_look.empty());
    EXPECT_TRUE(outcome.left.empty());
    EXPECT_EQ(std::count(backend.steps.begin(), backend.steps.end(), Step::Move), 0);
}

}  // namespace
}  // namespace velk::platform
