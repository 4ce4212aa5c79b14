#pragma once

// A read lease on a file, which tells whether another program writes to it.

#include <sys/stat.h>

#include <filesystem>

namespace velk::platform::detail {

// The kernel grants a read lease only while no one holds the file open for writing. Once
// granted, an open for writing (or a truncation) breaks it and waits until the lease is given
// back, so nothing new is written to the file while the lease is held and the holder learns
// that a writer came.
class WriterLease {
public:
    enum class State {
        Held,         // no one writes to the file, and anyone who comes to write waits
        Writing,      // another program holds the file open for writing
        Unsupported,  // no lease here (not the user's file, a file system without leases, or
                      // no file to open), and none of the programs whose open files this user
                      // can see writes to it
    };

    explicit WriterLease(const std::filesystem::path& path);
    ~WriterLease();  // gives the lease back: a writer waiting on it goes on
    WriterLease(const WriterLease&) = delete;
    WriterLease& operator=(const WriterLease&) = delete;
    WriterLease(WriterLease&&) = delete;
    WriterLease& operator=(WriterLease&&) = delete;

    [[nodiscard]] State state() const { return m_state; }
    // The file leased, as it was when the lease was asked for; meaningful unless the file
    // could not be opened.
    [[nodiscard]] const struct stat& facts() const { return m_facts; }
    // True when a writer came to the file after the lease was granted, or, with no lease, when
    // the file has changed since or a program this user can see holds it open for writing.
    [[nodiscard]] bool writer_came() const;

private:
    int m_fd = -1;
    State m_state = State::Unsupported;
    struct stat m_facts {};
};

}  // namespace velk::platform::detail
