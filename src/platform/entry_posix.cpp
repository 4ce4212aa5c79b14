/*
 * The POSIX entry point passes the arguments unchanged to velk_main and returns its status.
 */
#include "platform/entry.hpp"

int main(int argc, char** argv) {
    return velk_main(argc, argv);
}
