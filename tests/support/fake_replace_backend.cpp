/*
 * Fakes the platform's replacement back-end over the in-memory `files` map, so a replacement runs
 * against map entries instead of the disk. The calls that stand for steps, on the back-end and on
 * the file and watch objects it hands out, go through take(), which appends the step to `steps`,
 * counts it and may return a planned failure. Once a step's work is done, they go through after(),
 * which lets a planned writer append to a file. Files carry an id that survives trades of names,
 * so open handles and watches follow the file rather than its name.
 */
#include "support/fake_replace_backend.hpp"

#include <utility>

namespace velk::test {

namespace fs = std::filesystem;

using platform::ContentSink;
using platform::FileStamp;
using platform::ReplaceError;
using platform::ReplaceOptions;
using platform::detail::FolderEntry;
using platform::detail::InPlaceFile;
using platform::detail::NewFile;
using platform::detail::NewFileLooks;
using platform::detail::ReplaceTarget;
using platform::detail::SystemFailure;
using platform::detail::SystemResult;
using platform::detail::WriterWatch;

namespace {

// Keeps only the failure's text, for the interfaces whose errors are plain strings.
Unexpected<std::string> as_text(const SystemFailure& failure) {
    return Unexpected(failure.text);
}

// A file made by create(). Its bytes live in the back-end's entry for `m_path`, so that path must
// still be in `files` when write() or finish() runs, or std::map::at throws.
class FakeNewFile final : public NewFile {
public:
    FakeNewFile(FakeReplaceBackend& backend, fs::path path)
        : m_backend(backend), m_path(std::move(path)) {}

    // A planned failure returns before any byte is added, so the file keeps what earlier writes
    // gave it. after() runs only on success, so a writer planned for Write comes after these bytes
    // are in.
    Result<void, std::string> write(std::string_view bytes) override {
        if (auto failed = m_backend.take(Step::Write)) {
            return as_text(*failed);
        }
        m_backend.files.at(m_path).bytes += bytes;
        m_backend.after(Step::Write);
        return {};
    }

    // The stamp is taken after after(), so bytes that a writer planned for Finish appended are
    // counted in it.
    SystemResult<FileStamp> finish() override {
        if (auto failed = m_backend.take(Step::Finish)) {
            return Unexpected(*failed);
        }
        m_backend.after(Step::Finish);
        return *m_backend.stamp(m_path);
    }

private:
    FakeReplaceBackend& m_backend;
    fs::path m_path;
};

// The file opened where it stands. It remembers the id the file had when opened, so a later trade
// of names does not switch it to another file.
class FakeInPlace final : public InPlaceFile {
public:
    FakeInPlace(FakeReplaceBackend& backend, fs::path path)
        : m_backend(backend), m_path(std::move(path)), m_id(backend.files.at(m_path).id) {}

    bool regular() override { return true; }
    bool empty() override { return file().bytes.empty(); }

    // Copies the current bytes under `copy` with a fresh id, replacing any file already there.
    Result<void, std::string> save_to(const fs::path& copy) override {
        return step(Step::SaveCopy, [&] {
            m_backend.files[copy] = {file().bytes, m_backend.next_id()};
        });
    }
    Result<void, std::string> truncate() override {
        return step(Step::Truncate, [&] { file().bytes.clear(); });
    }
    Result<void, std::string> append_from(const fs::path& source) override {
        return step(Step::AppendFrom, [&] { file().bytes += m_backend.files.at(source).bytes; });
    }
    // Goes round take(), so it is not recorded in `steps`, cannot be failed and is never followed
    // by a writer.
    Result<void, std::string> write(std::string_view bytes) override {
        file().bytes += bytes;
        return {};
    }
    // Changes no bytes; it is only recorded, failed or followed by a writer.
    Result<void, std::string> flush() override {
        return step(Step::Flush, [] {});
    }
    Result<FileStamp, std::string> stamp() override { return *m_backend.stamp(m_path); }
    Result<void, std::string> close() override { return {}; }

private:
    // Looks the opened file up by id first, since trade_names() swaps entries and the file may now
    // sit under the other name. Only when no entry has the id does it fall back to `m_path`, where
    // at throws if that is gone too.
    FakeReplaceBackend::File& file() {
        for (auto& [path, file] : m_backend.files) {
            if (file.id == m_id) {
                return file;
            }
        }
        return m_backend.files.at(m_path);
    }

    // The order every counted step keeps: take() may fail it before `work` runs, and after() runs
    // only once `work` has changed the files.
    template <typename Work>
    Result<void, std::string> step(Step taken, Work work) {
        if (auto failed = m_backend.take(taken)) {
            return as_text(*failed);
        }
        work();
        m_backend.after(taken);
        return {};
    }

    FakeReplaceBackend& m_backend;
    fs::path m_path;
    std::uint64_t m_id;
};

// Captures the file's id and its writer count at the moment watching begins.
class FakeWatch final : public WriterWatch {
public:
    FakeWatch(FakeReplaceBackend& backend, fs::path path)
        : m_backend(backend),
          m_path(std::move(path)),
          m_id(backend.files.at(m_path).id),
          m_came_before(backend.files.at(m_path).writers_came) {}

    // True once a planned writer has come to this exact path, whichever watch asks.
    bool writing() override { return m_backend.writer_holds(m_path); }
    // True only if `name` still holds the same file (same id) and no writer has written to it
    // since the watch began. A trade, a move over it or a removed entry all make it false.
    bool kept_alone(const fs::path& name) override {
        const auto found = m_backend.files.find(name);
        return found != m_backend.files.end() && found->second.id == m_id &&
               found->second.writers_came == m_came_before;
    }

private:
    FakeReplaceBackend& m_backend;
    fs::path m_path;
    std::uint64_t m_id;
    int m_came_before;
};

}  // namespace

// One plan per step: a second call for the same step replaces the first. Example:
// fail(Step::Write, f, 2) lets the first Write pass, fails the second and lets the third pass
// again, since take() tests for equality.
void FakeReplaceBackend::fail(Step step, SystemFailure failure, int nth) {
    m_failures[step] = {nth, std::move(failure)};
}

// Only one writer can be planned; a later call replaces one that has not come yet.
void FakeReplaceBackend::writer_after(Step step, const fs::path& path, std::string bytes) {
    m_writer = Writer{step, path, std::move(bytes)};
}

// Each call gives a new id, so putting a file again at the same path makes it another file as far
// as ids and watches are concerned.
void FakeReplaceBackend::put(const fs::path& path, std::string bytes, std::uint64_t links) {
    files[path] = {std::move(bytes), next_id(), links};
}

// Only direct children count: the parent must equal `in` exactly, so files in subfolders are left
// out.
std::vector<fs::path> FakeReplaceBackend::others_in(const fs::path& in,
                                                    const std::set<fs::path>& known) const {
    std::vector<fs::path> found;
    for (const auto& [path, file] : files) {
        if (path.parent_path() == in && known.count(path) == 0) {
            found.push_back(path);
        }
    }
    return found;
}

// Counts are kept per step and start at 1. The step is recorded and counted even when it fails.
std::optional<SystemFailure> FakeReplaceBackend::take(Step step) {
    steps.push_back(step);
    const int call = ++m_calls[step];
    const auto failing = m_failures.find(step);
    if (failing != m_failures.end() && failing->second.first == call) {
        return failing->second.second;
    }
    return std::nullopt;
}

// Does nothing unless a writer is planned for this very step. Then it appends the writer's bytes,
// counts the write, marks the path as held and forgets the plan, so the writer comes at most once.
// The path must exist in `files`, or at throws.
void FakeReplaceBackend::after(Step step) {
    if (!m_writer || m_writer->after != step) {
        return;
    }
    File& written = files.at(m_writer->path);
    written.bytes += m_writer->bytes;
    ++written.writers_came;
    m_writer_holds = m_writer->path;
    m_writer.reset();
}

bool FakeReplaceBackend::writer_holds(const fs::path& path) const {
    return m_writer_holds == path;
}

// A missing path becomes a Create target with one link, an existing one a Replace target with its
// stored link count. Resolving is neither recorded as a step nor failable.
Result<ReplaceTarget, ReplaceError> FakeReplaceBackend::resolve(const fs::path& given,
                                                                const ReplaceOptions& /*options*/) {
    const auto found = files.find(given);
    if (found == files.end()) {
        return ReplaceTarget{ReplaceTarget::Create, given, 1, folder_keeps_entries};
    }
    return ReplaceTarget{ReplaceTarget::Replace, given, found->second.links, folder_keeps_entries};
}

// Only the failure's text reaches the ReplaceError. On success after() runs before the handle is
// built.
Result<std::unique_ptr<InPlaceFile>, ReplaceError> FakeReplaceBackend::open_in_place(
    const fs::path& path, bool /*resolved*/, const ReplaceOptions& /*options*/) {
    if (auto failed = take(Step::OpenInPlace)) {
        return Unexpected(ReplaceError{false, failed->text});
    }
    after(Step::OpenInPlace);
    return std::unique_ptr<InPlaceFile>(std::make_unique<FakeInPlace>(*this, path));
}

// take() runs before the existence check, so creating a taken path is still recorded and counted;
// it then fails with "File exists" and no writer comes. A new file starts empty with a fresh id.
SystemResult<std::unique_ptr<NewFile>> FakeReplaceBackend::create(const fs::path& path,
                                                                  const NewFileLooks& /*looks*/) {
    if (auto failed = take(Step::Create)) {
        return Unexpected(*failed);
    }
    if (files.count(path) != 0) {
        return Unexpected(SystemFailure{"File exists"});
    }
    files[path] = {{}, next_id()};
    after(Step::Create);
    return std::unique_ptr<NewFile>(std::make_unique<FakeNewFile>(*this, path));
}

void FakeReplaceBackend::remove(const fs::path& path) {
    files.erase(path);
}

// Built from the file's id and byte count with the other fields fixed, so two stamps of one path
// differ only when the file was replaced or its size changed.
std::optional<FileStamp> FakeReplaceBackend::stamp(const fs::path& path) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return std::nullopt;
    }
    return FileStamp{1, found->second.id, found->second.bytes.size(), 0};
}

// A missing path fails with the flag set to true. A sink that refuses the bytes has its error
// passed on by itself.
Result<void, FakeReplaceBackend::ReadFailure> FakeReplaceBackend::read_into(const fs::path& path,
                                                                            ContentSink& sink) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return Unexpected(ReadFailure{"No such file or directory", true});
    }
    if (auto taken = sink.write(found->second.bytes); !taken) {
        return Unexpected(ReadFailure{std::move(taken).error()});
    }
    return {};
}

// Compares whole byte strings; either path missing is an error, not false.
Result<bool, std::string> FakeReplaceBackend::same_content(const fs::path& a, const fs::path& b) {
    if (files.count(a) == 0 || files.count(b) == 0) {
        return Unexpected(std::string("No such file or directory"));
    }
    return files.at(a).bytes == files.at(b).bytes;
}

// The watch is built before after() runs, so a writer planned for WatchWriters counts as coming
// after watching began, and kept_alone() then sees it.
SystemResult<std::unique_ptr<WriterWatch>> FakeReplaceBackend::watch_writers(const fs::path& path) {
    if (auto failed = take(Step::WatchWriters)) {
        return Unexpected(*failed);
    }
    auto watch = std::make_unique<FakeWatch>(*this, path);
    after(Step::WatchWriters);
    return std::unique_ptr<WriterWatch>(std::move(watch));
}

// With `can_trade_names` false it answers false after the step is recorded, with no swap and no
// writer. Otherwise the two entries swap whole, ids included, so each name now holds the other's
// file; both paths must exist.
SystemResult<bool> FakeReplaceBackend::trade_names(const fs::path& a, const fs::path& b) {
    if (auto failed = take(Step::TradeNames)) {
        return Unexpected(*failed);
    }
    if (!can_trade_names) {
        return false;
    }
    std::swap(files.at(a), files.at(b));
    after(Step::TradeNames);
    return true;
}

// Copies the temporary's entry over `path`, keeping the temporary's id, and erases the temporary.
// The returned stamp is always empty.
SystemResult<std::optional<FileStamp>> FakeReplaceBackend::move_into_place(
    const fs::path& temporary, const fs::path& path, bool /*exists*/, bool /*owner_only*/) {
    if (auto failed = take(Step::Move)) {
        return Unexpected(*failed);
    }
    files[path] = files.at(temporary);
    files.erase(temporary);
    after(Step::Move);
    return std::optional<FileStamp>();
}

// Direct children of `in` only, each with its `own_private` flag.
std::vector<FolderEntry> FakeReplaceBackend::list(const fs::path& in) {
    std::vector<FolderEntry> entries;
    for (const auto& [path, file] : files) {
        if (path.parent_path() == in) {
            entries.push_back({path, file.own_private});
        }
    }
    return entries;
}

std::size_t FakeReplaceBackend::name_max_in(const fs::path& /*in*/) {
    return 255;
}

// Returns `cache` as set and ignores `make`, so an empty `cache` means there is no cache folder.
std::optional<fs::path> FakeReplaceBackend::private_cache_folder(bool /*make*/) {
    return cache;
}

std::string FakeReplaceBackend::host_name() {
    return host;
}

std::uint64_t FakeReplaceBackend::process_id() {
    return pid;
}

// With the defaults, 4242 (this process) and 1 may run, and any other id counts as gone.
bool FakeReplaceBackend::process_may_run(std::uint64_t writer) {
    return writer == pid || running.count(writer) != 0;
}

// Counts up from 1, so names built from it come out the same on every run.
std::uint64_t FakeReplaceBackend::random() {
    return ++m_random;
}

}  // namespace velk::test
