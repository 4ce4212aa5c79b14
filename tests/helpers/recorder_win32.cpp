// A stand-in program for the Windows smoke suite: appends its arguments, one a line in UTF-8, to
// the file named like itself with ".log" added, and exits with status 0. Planted under another
// program's name (where.exe, net.exe, calc.exe) its log shows that it ran; behind a batch-file
// editor, what the editor was given.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    std::vector<wchar_t> self(32768);
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) {
        return 1;
    }
    const std::wstring log = std::wstring(self.data(), length) + L".log";
    std::FILE* file = _wfopen(log.c_str(), L"ab");
    if (file == nullptr) {
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()),
                                nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()),
                            text.data(), size, nullptr, nullptr);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), file);
    }
    std::fclose(file);
    return 0;
}
