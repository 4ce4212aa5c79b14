// Holds a file open the way another program would (an editor, the search indexer, a virus
// scanner), so the smoke suite can see what velk does meanwhile.
//   velk_hold_file PATH SHARE MILLISECONDS
// SHARE lists what the holder lets others do: r (read), w (write), d (delete), or "none".
// Prints "held" once the file is open, then keeps it for MILLISECONDS.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: velk_hold_file PATH SHARE MILLISECONDS\n", stderr);
        return 2;
    }
    const std::wstring letters = argv[2];
    DWORD share = 0;
    for (const wchar_t letter : letters) {
        share |= letter == L'r'   ? FILE_SHARE_READ
                 : letter == L'w' ? FILE_SHARE_WRITE
                 : letter == L'd' ? FILE_SHARE_DELETE
                                  : 0;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open: error %lu\n", GetLastError());
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
