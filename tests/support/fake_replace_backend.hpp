#pragma once

// A replacement back-end over files kept in memory, so that each step of the order can be made
// to fail with a chosen error, or a writer brought to the file right after it, without racing
// the system.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/replace_backend.hpp"

namespace velk::test {

// The steps of a replacement as the back-end sees them.
enum class Step {
    Create,        // a new file made (a temporary, a staged content)
    Write,         // a piece written into a new file
    Finish,        // a new file flushed and closed
    OpenInPlace,   // the file opened to be written where it stands
    SaveCopy,      // the old bytes copied aside
    Truncate,      // the file cut to nothing
    AppendFrom,    // the staged content (or a copy) written into the file
    Flush,         // the file's new bytes flushed
    WatchWriters,  // the file's writers watched
    TradeNames,    // two names traded
    Move,          // the new file moved into place
};

class FakeReplaceBackend final : public platform::detail::ReplaceBackend {
public:
    struct File {
        std::string bytes;
        std::uint64_t id = 0;
        std::uint64_t links = 1;
        bool own_private = true;
        int writers_came = 0;  // how often a writer wrote to it
    };

    // The files by path; `folder` is the folder of every file written, `cache` the cache folder.
    std::map<std::filesystem::path, File> files;
    std::filesystem::path folder = "/home/user";
    std::optional<std::filesystem::path> cache = std::filesystem::path("/home/user/.cache/velk");
    bool folder_keeps_entries = false;
    bool can_trade_names = true;
    std::set<std::uint64_t> running = {1};
    // This process as the names of its leftovers tell it.
    std::uint64_t pid = 4242;
    std::string host = "fake-host";

    // Makes the `nth` (from 1) call of `step` fail with `failure`.
    void fail(Step step, platform::detail::SystemFailure failure, int nth = 1);
    // Runs `come` right after the first call of `step` has done its work: a writer that opens
    // `path` and appends `bytes` (and, from then on, holds it open for writing).
    void writer_after(Step step, const std::filesystem::path& path, std::string bytes);

    // Every step taken, in order.
    std::vector<Step> steps;

    // Puts a file there with `bytes`.
    void put(const std::filesystem::path& path, std::string bytes, std::uint64_t links = 1);
    // The paths of the files in `in`, other than the given ones.
    std::vector<std::filesystem::path> others_in(
        const std::filesystem::path& in, const std::set<std::filesystem::path>& known) const;

    // --- The back-end -----------------------------------------------------------------------
    Result<platform::detail::ReplaceTarget, platform::ReplaceError> resolve(
        const std::filesystem::path& given, const platform::ReplaceOptions& options) override;
    Result<std::unique_ptr<platform::detail::InPlaceFile>, platform::ReplaceError> open_in_place(
        const std::filesystem::path& path, bool resolved,
        const platform::ReplaceOptions& options) override;
    platform::detail::SystemResult<std::unique_ptr<platform::detail::NewFile>> create(
        const std::filesystem::path& path, const platform::detail::NewFileLooks& looks) override;
    void remove(const std::filesystem::path& path) override;
    std::optional<platform::FileStamp> stamp(const std::filesystem::path& path) override;
    Result<void, ReadFailure> read_into(const std::filesystem::path& path,
                                        platform::ContentSink& sink) override;
    Result<bool, std::string> same_content(const std::filesystem::path& a,
                                           const std::filesystem::path& b) override;
    platform::detail::SystemResult<std::unique_ptr<platform::detail::WriterWatch>> watch_writers(
        const std::filesystem::path& path) override;
    platform::detail::SystemResult<bool> trade_names(const std::filesystem::path& a,
                                                     const std::filesystem::path& b) override;
    platform::detail::SystemResult<std::optional<platform::FileStamp>> move_into_place(
        const std::filesystem::path& temporary, const std::filesystem::path& path, bool exists,
        bool owner_only) override;
    std::vector<platform::detail::FolderEntry> list(const std::filesystem::path& in) override;
    std::size_t name_max_in(const std::filesystem::path& in) override;
    std::optional<std::filesystem::path> private_cache_folder(bool make) override;
    std::string host_name() override;
    std::uint64_t process_id() override;
    bool process_may_run(std::uint64_t writer) override;
    std::uint64_t random() override;

    // Called by the fake's files: records `step`, fails it if told to, and brings a writer
    // after it if told to.
    std::optional<platform::detail::SystemFailure> take(Step step);
    void after(Step step);
    std::uint64_t next_id() { return ++m_ids; }
    bool writer_holds(const std::filesystem::path& path) const;

private:
    std::map<Step, std::pair<int, platform::detail::SystemFailure>> m_failures;
    std::map<Step, int> m_calls;
    struct Writer {
        Step after;
        std::filesystem::path path;
        std::string bytes;
    };
    std::optional<Writer> m_writer;
    std::optional<std::filesystem::path> m_writer_holds;
    std::uint64_t m_ids = 100;
    std::uint64_t m_random = 0;
};

}  // namespace velk::test
