#include "platform/writer_probe.hpp"

#include "platform/posix/writer_lease.hpp"

namespace velk::platform {

bool held_open_for_writing(const std::filesystem::path& path) {
    return detail::WriterLease(path).state() == detail::WriterLease::State::Writing;
}

}  // namespace velk::platform
