// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <gtest/gtest.h>

#include "platform/sockets.hpp"

// Windows lets a socket that asks for address reuse take a port another socket listens on,
// unless that one claimed it exclusively. wine follows Linux here and refuses the second bind
// either way, so the option itself is what this test can show.

namespace velk::platform {
namespace {

class Socket {
public:
    Socket() : m_socket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() { closesocket(m_socket); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return m_socket; }

private:
    SOCKET m_socket;
};

BOOL option(SOCKET socket, int name) {
    BOOL value = FALSE;
    int size = sizeof(value);
    getsockopt(socket, SOL_SOCKET, name, reinterpret_cast<char*>(&value), &size);
    return value;
}

TEST(PlatformListener, AListeningSocketClaimsItsAddressAlone) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    {
        const Socket first;
        ASSERT_NE(first.get(), INVALID_SOCKET);
        ASSERT_TRUE(set_listener_address_option(static_cast<std::uintptr_t>(first.get())));
        EXPECT_TRUE(option(first.get(), SO_EXCLUSIVEADDRUSE));
        EXPECT_FALSE(option(first.get(), SO_REUSEADDR));

        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(first.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(first.get(), 1), 0);
        int size = sizeof(address);
        ASSERT_EQ(getsockname(first.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);

        const Socket second;
        const BOOL on = TRUE;
        setsockopt(second.get(), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on),
                   sizeof(on));
        EXPECT_EQ(bind(second.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)),
                  SOCKET_ERROR);
    }
    WSACleanup();
}

}  // namespace
}  // namespace velk::platform
