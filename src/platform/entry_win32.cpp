#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/entry.hpp"
#include "platform/wide_text.hpp"

// The arguments arrive as UTF-16; the narrow ones of `main` would have passed through the
// ANSI code page and lost every character outside it.
int wmain(int argc, wchar_t** argv) {
    // Before anything can load a library: the system folder is the only place one comes from,
    // never the program's folder or the current one (where a planted winhttp.dll may wait). The
    // libraries that are no KnownDLLs are imported late, so none is loaded before this line.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Bytes pass through the standard streams unchanged: no line ends rewritten, no end of
    // input at a Ctrl+Z byte.
    for (std::FILE* stream : {stdin, stdout, stderr}) {
        _setmode(_fileno(stream), _O_BINARY);
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(velk::platform::from_wide(argv[i]));
    }
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return velk_main(argc, pointers.data());
}
