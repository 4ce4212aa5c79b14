// Read leases on files, as Linux grants them.

#include "platform/posix/writer_lease.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/seen_writers.hpp"

namespace velk::platform::detail {

namespace {

bool same_content_facts(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

WriterLease::WriterLease(const std::filesystem::path& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (m_fd < 0 || ::fstat(m_fd, &m_facts) != 0) {
        return;
    }
#if defined(F_SETLEASE)
    // A broken lease is told by SIGURG, which is ignored unless handled, rather than by SIGIO,
    // which would end the process.
    if (::fcntl(m_fd, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(m_fd, F_SETLEASE, F_RDLCK) == 0) {
            m_state = State::Held;
            return;
        }
        if (errno == EAGAIN) {
            m_state = State::Writing;
            return;
        }
    }
#endif
    // No lease for this file (another user's, as a rule): the writers that can be seen are
    // waited for all the same.
    if (detail::seen_open_for_writing(m_facts)) {
        m_state = State::Writing;
    }
}

WriterLease::~WriterLease() {
    if (m_fd < 0) {
        return;
    }
#if defined(F_SETLEASE)
    if (m_state == State::Held) {
        (void)::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }
#endif
    ::close(m_fd);
}

bool WriterLease::writer_came() const {
    if (m_fd < 0) {
        return false;
    }
#if defined(F_SETLEASE)
    // While a writer waits for the lease, the kernel already reports it as given up.
    if (m_state == State::Held) {
        return ::fcntl(m_fd, F_GETLEASE) != F_RDLCK;
    }
#endif
    struct stat now {};
    return ::fstat(m_fd, &now) != 0 || !same_content_facts(now, m_facts) ||
           detail::seen_open_for_writing(m_facts);
}

}  // namespace velk::platform::detail
