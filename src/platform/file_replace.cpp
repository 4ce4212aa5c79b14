// The order of a careful replacement, written once for every system over its back-end.

#include "platform/file_replace.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/replace_backend.hpp"
#include "platform/safety_copy.hpp"
#include "platform/signals.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace detail {

namespace {

Unexpected<ReplaceError> failure(std::string text) {
    return Unexpected(ReplaceError{false, std::move(text)});
}

Unexpected<ReplaceError> yielded() {
    return Unexpected(ReplaceError{true, {}});
}

// A failure of the write in place that a failed rename fell back to, with the rename's reason.
ReplaceError with_rename_reason(ReplaceError error, const std::string& rename_reason) {
    if (!rename_reason.empty() && !error.changed_meanwhile) {
        error.text += " (a new file could not take its place either: " + rename_reason + ")";
    }
    return error;
}

// The stream of a device or a pipe as a sink.
class InPlaceSink final : public ContentSink {
public:
    explicit InPlaceSink(InPlaceFile& file) : m_file(file) {}
    Result<void, std::string> write(std::string_view bytes) override { return m_file.write(bytes); }

private:
    InPlaceFile& m_file;
};

class Replacement {
public:
    Replacement(ReplaceBackend& backend, const ContentProducer& produce,
                const ReplaceOptions& options)
        : m_backend(backend), m_produce(produce), m_options(options) {}

    Result<FileStamp, ReplaceError> run(const fs::path& given,
                                        const std::optional<fs::path>& copy_of) {
        auto target = m_backend.resolve(given, m_options);
        if (!target) {
            return Unexpected(std::move(target).error());
        }
        const fs::path& path = target->path;
        if (target->kind == ReplaceTarget::InPlace) {
            return in_place(path, false, target->folder_keeps_entries, std::nullopt, {});
        }
        const bool exists = target->kind == ReplaceTarget::Replace;
        if (exists) {
            // Written over, the file would lose what may be its only whole version.
            if (auto copies = interrupted_copies_of(m_backend, path, true); !copies.empty()) {
                return Unexpected(interrupted_refusal(path, copies));
            }
            // A new file would split from the file's other names; one made in a folder that
            // keeps every entry would stay there for good.
            if (target->links > 1 || target->folder_keeps_entries) {
                return in_place(path, true, target->folder_keeps_entries, std::nullopt, {});
            }
        }
        NewFileLooks looks;
        looks.copied = copy_of.value_or(fs::path());
        if (exists) {
            // The replacement is the same file to its users.
            looks.replaced = path;
        }
        if (m_options.owner_only) {
            looks.kind = NewFileLooks::OwnerOnly;
        } else if (copy_of) {
            looks.kind = NewFileLooks::CopyOf;
        } else if (exists) {
            looks.kind = NewFileLooks::SameAs;
        }
        if (!exists && target->folder_keeps_entries) {
            return create_where_it_stays(path, looks);
        }
        auto replaced = by_rename(path, exists, looks);
        if (replaced && !exists) {
            (void)interrupted_copies_of(m_backend, path, true);
        }
        return replaced;
    }

private:
    Result<void, std::string> produce_into(ContentSink& sink) { return m_produce(sink); }

    // The new content in a temporary file beside `path`, renamed over it, so that a reader sees
    // the old file or the new one, never a part.
    Result<FileStamp, ReplaceError> by_rename(const fs::path& path, bool exists,
                                              const NewFileLooks& looks) {
        // Interrupted from here to the rename, a run would leave its temporary file behind.
        const HeldSignals held;
        const fs::path temporary = leftover_path(m_backend, path, LeftoverKind::Temporary,
                                                 LeftoverPlace::Beside, folder_of(path));
        auto created = m_backend.create(temporary, looks);
        if (!created) {
            if (exists && created.error().then == SystemFailure::Then::WriteInPlace) {
                return in_place(path, true, false, std::nullopt, created.error().text);
            }
            return failure(std::move(created).error().text);
        }
        std::unique_ptr<NewFile> file = std::move(created).value();
        if (auto produced = produce_into(*file); !produced) {
            file.reset();
            m_backend.remove(temporary);
            return failure(std::move(produced).error());
        }
        auto finished = file->finish();
        file.reset();
        if (!finished) {
            m_backend.remove(temporary);
            return failure(std::move(finished).error().text);
        }
        return move_into_place(temporary, path, exists, *finished);
    }

    Result<FileStamp, ReplaceError> move_into_place(const fs::path& temporary, const fs::path& path,
                                                    bool exists, const FileStamp& stamp) {
        const auto give_back = [&] {
            m_backend.remove(temporary);
            return yielded();
        };
        // Watched before the last look, so that no new writer gets to the old file unseen from
        // there to the move.
        std::unique_ptr<WriterWatch> watch;
        if (m_options.yield_to_writers && exists) {
            auto watched = m_backend.watch_writers(path);
            if (!watched) {
                m_backend.remove(temporary);
                return failure("'" + shown(path) + "' was not written: its writers could not be " +
                               "known (" + watched.error().text + ")");
            }
            watch = std::move(watched).value();
            if (watch->writing()) {
                return give_back();
            }
        }
        if (m_options.still_unchanged && !m_options.still_unchanged()) {
            return give_back();
        }
        // A move keeps the file and its modification time: this is the stamp it lands with.
        if (m_options.landing) {
            m_options.landing(stamp);
        }
        FileStamp landed = stamp;
        bool moved = false;
        if (watch) {
            // The old file stays under the temporary name a moment longer: a writer that came
            // to it after the last look (or a save that put another file there) would otherwise
            // write into a file no name leads to. That writer gets its file back.
            auto traded = m_backend.trade_names(temporary, path);
            if (!traded) {
                watch.reset();
                return after_failed_move(std::move(traded).error(), temporary, path, exists);
            }
            if (*traded) {
                if (!watch->kept_alone(temporary)) {
                    auto back = m_backend.trade_names(temporary, path);
                    if (back && *back) {
                        return give_back();
                    }
                    return failure("'" + shown(path) +
                                   "' was replaced while another program wrote to it; the file "
                                   "it wrote to is kept in '" +
                                   shown(temporary) + "'");
                }
                m_backend.remove(temporary);
                moved = true;
            }
        }
        if (!moved) {
            auto put = m_backend.move_into_place(temporary, path, exists, m_options.owner_only);
            if (!put) {
                watch.reset();
                return after_failed_move(std::move(put).error(), temporary, path, exists);
            }
            if (*put) {
                landed = **put;
            }
        }
        return landed;
    }

    Result<FileStamp, ReplaceError> after_failed_move(SystemFailure failed,
                                                      const fs::path& temporary,
                                                      const fs::path& path, bool exists) {
        switch (failed.then) {
            case SystemFailure::Then::KeepTemporary:
                return failure(std::move(failed.text));
            case SystemFailure::Then::WriteInPlace:
                if (exists) {
                    // The temporary file holds the new content already: it is staged.
                    return in_place(path, true, false, temporary, failed.text);
                }
                [[fallthrough]];
            case SystemFailure::Then::GiveUp:
                break;
        }
        m_backend.remove(temporary);
        return failure(std::move(failed.text));
    }

    // The new content staged in a file readable by the user alone, beside `path` (unless
    // `nothing_beside`) or in the cache folder, so that the old bytes are still there while it
    // is made and memory does not grow with its size.
    Result<fs::path, ReplaceError> stage(const fs::path& path, bool nothing_beside) {
        std::string why;
        std::unique_ptr<NewFile> file;
        fs::path staged;
        const auto try_in = [&](LeftoverPlace place, const fs::path& folder) {
            staged = leftover_path(m_backend, path, LeftoverKind::Temporary, place, folder);
            auto created = m_backend.create(staged, NewFileLooks{NewFileLooks::OwnerOnly, {}, {}});
            if (created) {
                file = std::move(created).value();
            } else if (why.empty()) {
                why = std::move(created).error().text;
            }
        };
        if (!nothing_beside) {
            try_in(LeftoverPlace::Beside, folder_of(path));
        }
        if (!file) {
            if (const auto cache = m_backend.private_cache_folder(true)) {
                try_in(LeftoverPlace::Cache, *cache);
            }
        }
        if (!file) {
            return failure("'" + shown(path) +
                           "' was not written: no place for its new content was found (" +
                           (why.empty() ? std::string("there is no cache folder") : why) + ")");
        }
        if (auto produced = produce_into(*file); !produced) {
            file.reset();
            m_backend.remove(staged);
            return failure(std::move(produced).error());
        }
        auto finished = file->finish();
        file.reset();
        if (!finished) {
            m_backend.remove(staged);
            return failure(std::move(finished).error().text);
        }
        return staged;
    }

    // Opens `path` as it is, then truncates and writes it: for files a new file cannot stand in
    // for. `staged` holds the new content when it is made already; `rename_reason` tells why a
    // rename did not do.
    Result<FileStamp, ReplaceError> in_place(const fs::path& path, bool resolved,
                                             bool nothing_beside, std::optional<fs::path> staged,
                                             const std::string& rename_reason) {
        const auto drop_staged = [&] {
            if (staged) {
                m_backend.remove(*staged);
            }
        };
        auto opened = m_backend.open_in_place(path, resolved, m_options);
        if (!opened) {
            drop_staged();
            return Unexpected(with_rename_reason(std::move(opened).error(), rename_reason));
        }
        InPlaceFile& file = **opened;
        if (!file.regular()) {
            drop_staged();
            return as_stream(file);
        }
        if (!staged) {
            auto made = stage(path, nothing_beside);
            if (!made) {
                return Unexpected(with_rename_reason(std::move(made).error(), rename_reason));
            }
            staged = std::move(made).value();
        }
        auto written = overwrite_keeping_a_copy(m_backend, file, path, *staged, nothing_beside,
                                                m_options.still_unchanged);
        drop_staged();
        if (!written) {
            return Unexpected(with_rename_reason(std::move(written).error(), rename_reason));
        }
        auto stamp = file.stamp();
        const FileStamp landed = stamp ? *stamp : m_backend.stamp(path).value_or(FileStamp{});
        if (m_options.landing) {
            m_options.landing(landed);
        }
        // The new bytes were flushed: a close that fails now loses none of them.
        (void)file.close();
        return landed;
    }

    // A device, a pipe or a terminal holds no content that a half-done write could spoil.
    Result<FileStamp, ReplaceError> as_stream(InPlaceFile& file) {
        if (m_options.still_unchanged && !m_options.still_unchanged()) {
            return yielded();
        }
        InPlaceSink sink(file);
        if (auto produced = produce_into(sink); !produced) {
            return failure(std::move(produced).error());
        }
        const FileStamp stamp = file.stamp().value_or(FileStamp{});
        if (m_options.landing) {
            m_options.landing(stamp);
        }
        if (auto closed = file.close(); !closed) {
            return failure(std::move(closed).error());
        }
        return stamp;
    }

    // A new file in a folder that keeps every entry: made under its own name and written there,
    // since a temporary name could never be removed again.
    Result<FileStamp, ReplaceError> create_where_it_stays(const fs::path& path,
                                                          const NewFileLooks& looks) {
        if (m_options.still_unchanged && !m_options.still_unchanged()) {
            return yielded();
        }
        auto created = m_backend.create(path, looks);
        if (!created) {
            return failure(std::move(created).error().text);
        }
        std::unique_ptr<NewFile> file = std::move(created).value();
        if (auto produced = produce_into(*file); !produced) {
            return failure(std::move(produced).error());
        }
        auto finished = file->finish();
        if (!finished) {
            return failure(std::move(finished).error().text);
        }
        if (m_options.landing) {
            m_options.landing(*finished);
        }
        return *finished;
    }

    ReplaceBackend& m_backend;
    const ContentProducer& m_produce;
    const ReplaceOptions& m_options;
};

Result<void, std::string> plain(Result<FileStamp, ReplaceError> replaced) {
    if (!replaced) {
        return Unexpected(std::move(replaced).error().text);
    }
    return {};
}

// The bytes of `path` into `sink`; a missing file counts as empty when `missing_is_empty`.
Result<void, std::string> read_into(const fs::path& path, ContentSink& sink,
                                    bool missing_is_empty) {
    auto read = system_backend().read_into(path, sink);
    if (!read && !(missing_is_empty && read.error().missing)) {
        return Unexpected(std::move(read).error().text);
    }
    return {};
}

}  // namespace

Result<FileStamp, ReplaceError> replace_with(ReplaceBackend& backend, const fs::path& link_or_file,
                                             const ContentProducer& produce,
                                             const ReplaceOptions& options,
                                             const std::optional<fs::path>& copy_of) {
    return Replacement(backend, produce, options).run(link_or_file, copy_of);
}

}  // namespace detail

Result<FileStamp, ReplaceError> replace_file_content(const fs::path& link_or_file,
                                                     const ContentProducer& produce,
                                                     const ReplaceOptions& options) {
    return detail::replace_with(detail::system_backend(), link_or_file, produce, options,
                                std::nullopt);
}

Result<FileStamp, ReplaceError> replace_file_content(const fs::path& link_or_file,
                                                     std::string_view content,
                                                     const ReplaceOptions& options) {
    return replace_file_content(
        link_or_file, [content](ContentSink& sink) { return sink.write(content); }, options);
}

Result<void, std::string> write_file_atomically(const fs::path& link_or_file,
                                                std::string_view content, bool owner_only) {
    ReplaceOptions options;
    options.owner_only = owner_only;
    return detail::plain(replace_file_content(link_or_file, content, options));
}

Result<void, std::string> append_file_atomically(const fs::path& link_or_file,
                                                 std::string_view tail) {
    const ContentProducer old_then_tail = [&](ContentSink& sink) -> Result<void, std::string> {
        if (auto old = detail::read_into(link_or_file, sink, true); !old) {
            return old;
        }
        return sink.write(tail);
    };
    return detail::plain(replace_file_content(link_or_file, old_then_tail, {}));
}

Result<void, std::string> copy_file_atomically(const fs::path& from, const fs::path& to) {
    const ContentProducer copied = [&](ContentSink& sink) {
        return detail::read_into(from, sink, false);
    };
    return detail::plain(detail::replace_with(detail::system_backend(), to, copied, {}, from));
}

std::vector<fs::path> interrupted_copies(const fs::path& link_or_file) {
    detail::ReplaceBackend& backend = detail::system_backend();
    auto target = backend.resolve(link_or_file, {});
    if (!target || target->kind != detail::ReplaceTarget::Replace) {
        return {};
    }
    return detail::interrupted_copies_of(backend, target->path, false);
}

}  // namespace velk::platform
