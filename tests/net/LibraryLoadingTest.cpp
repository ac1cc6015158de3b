// Which shared libraries a quenvar-cli process maps: a plain UDP or TCP
// lookup, and --version, map none of TLS, HTTP/2 or the crypto module, which
// only DNS over TLS or HTTPS and TSIG open. The dynamic loader's own account
// (LD_DEBUG=files, on stderr) names every object it maps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliBinary.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

using testing::RunCli;
using testing::ScriptedServer;
using testing::TcpStep;
using testing::UdpStep;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kReply = "0000 8180 0001 0001 0000 0000"
                           "03777777 076578616D706C65 0474657374 00 0001 0001"  // www.example.test A IN
                           "C00C 0001 0001 00000E10 0004 C0000250";             // 192.0.2.80

// The libraries that TLS, HTTP/2, QUIC and HMAC bring, and the module that holds them.
const char* const kCryptoLibraries[] = {"quenvar-crypto.so", "libgnutls", "libnghttp2", "libngtcp2", "libnettle",
                                        "libhogweed", "libp11-kit", "libtasn1", "libgmp"};

TEST(LibraryLoadingTest, LookupsWithoutTlsMapNoCryptoLibrary) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(FromHex(kReply))});
    server.ScriptTcp({TcpStep::Answer(FromHex(kReply))});
    const std::string port = std::to_string(server.Port());
    struct Case {
        const char* Label;
        std::vector<std::string> Arguments;
        std::string Out;
    };
    const Case cases[] = {
        {"a UDP lookup", {"@127.0.0.1", "-p", port, "--short", "www.example.test"}, "192.0.2.80\n"},
        {"a TCP lookup", {"@127.0.0.1", "-p", port, "--tcp", "--short", "www.example.test"}, "192.0.2.80\n"},
        {"--version", {"--version"}, ""},
    };
    for (const Case& c : cases) {
        const auto run = RunCli(c.Arguments, {{"LD_DEBUG", "files"}});
        EXPECT_EQ(run.ExitStatus, 0) << c.Label << ": " << run.Err;
        if (!c.Out.empty()) {
            EXPECT_EQ(run.Out, c.Out) << c.Label;
        }
        // The loader did report: the C library is always among what it maps.
        ASSERT_THAT(run.Err, HasSubstr("file=libc.so")) << c.Label;
        for (const char* library : kCryptoLibraries) EXPECT_THAT(run.Err, Not(HasSubstr(library))) << c.Label;
    }
}

}  // namespace
}  // namespace quenvar
