#pragma once

// Ctrl+C, Ctrl+Break and closing the console end a Windows program from a thread of their own,
// whatever its other threads are doing. While a file is rewritten in place, an end then would
// leave it cut short: the end waits until the file is whole again, as SIGINT and SIGTERM do on
// POSIX systems.

namespace velk::platform::win32 {

// Held while a file is not whole; the console's end of the program waits for every holder.
class InterruptHold {
public:
    InterruptHold();
    ~InterruptHold();
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
};

}  // namespace velk::platform::win32
