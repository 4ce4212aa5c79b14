#include "platform/win32/interrupt_hold.hpp"

#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace velk::platform::win32 {

namespace {

struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
};

Holds& holds() {
    // Never destroyed: the console's thread may still wait on it while the process ends.
    static auto* const shared = new Holds;
    return *shared;
}

BOOL WINAPI wait_for_whole_files(DWORD /*event*/) {
    Holds& shared = holds();
    std::unique_lock lock(shared.mutex);
    shared.released.wait(lock, [&] { return shared.count == 0; });
    // Not handled here: the next handler, the system's own, ends the program as it would have.
    return FALSE;
}

}  // namespace

InterruptHold::InterruptHold() {
    static const bool installed = SetConsoleCtrlHandler(wait_for_whole_files, TRUE) != 0;
    (void)installed;
    Holds& shared = holds();
    const std::lock_guard lock(shared.mutex);
    ++shared.count;
}

InterruptHold::~InterruptHold() {
    Holds& shared = holds();
    {
        const std::lock_guard lock(shared.mutex);
        --shared.count;
    }
    shared.released.notify_all();
}

}  // namespace velk::platform::win32
