#pragma once

// Each program defines its body as `velk_main`; the platform's own entry point calls it with
// the command-line arguments as UTF-8 (on Windows a wide `wmain` converts them first).
int velk_main(int argc, char** argv);
