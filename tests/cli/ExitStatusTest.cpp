// The exit status of each kind of failure, raised where the library raises
// it, and the classes that callers of the library catch it by.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "DohMessage.h"
#include "Exceptions.h"
#include "ExitStatus.h"
#include "IdQuenvar.h"
#include "Idn.h"
#include "Interrupt.h"
#include "Options.h"

namespace quenvar::cli {
namespace {

// The status of what raise throws; -1 when it throws nothing of the hierarchy.
int StatusOfRaised(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const Exception& error) {
        return ExitStatusOf(error);
    }
    return -1;
}

struct RaisedCase {
    const char* Label;
    std::function<void()> Raise;
    int Status;
};

const RaisedCase RaisedCases[] = {
    {"a read that waited too long", [] { throw EIdReadTimeout(); }, ExitNoReply},
    {"a connect that waited too long", [] { throw EIdConnectTimeout(); }, ExitNoReply},
    {"a zone transfer past its limit", [] { throw EIdQuenvarTimeout("Zone transfer not done within 100 ms"); },
     ExitNoReply},
    {"a socket call the system ended with ETIMEDOUT", [] { RaiseSocketError(ETIMEDOUT); }, ExitNoReply},
    {"a refused connection", [] { RaiseSocketError(ECONNREFUSED); }, ExitLookupFailed},
    {"a name with an empty label", [] { CheckHostName("a..b"); }, ExitBadUsage},
    {"an HTTPS URL without https://", [] { ParseHttpsUrl("http://127.0.0.1/dns-query"); }, ExitBadUsage},
    {"a PTR name that is no IPv6 address", [] { ReverseNameIPv6("1:2:3:4:5:6:7:8:9"); }, ExitBadUsage},
    {"a name IDNA refuses", [] { throw EInvalidName("'a\xe2\x80\x8b' is not a valid internationalized name"); },
     ExitBadUsage},
    {"a command line that cannot run", [] { throw EUsageError("'banana' is not a port (1 to 65535)"); },
     ExitBadUsage},
    {"an error status from the server", [] { throw EIdServerError(3, "DNS Server Reports Query Name Error"); },
     ExitLookupFailed},
    {"a TLS reply cut short", [] { throw EIdReplyCutShort("TLS: 127.0.0.1 port 853 closed the connection"); },
     ExitLookupFailed},
    {"a zone transfer cut short", [] { throw EIdTransferCutShort("Zone transfer cut short after 3 records"); },
     ExitLookupFailed},
    {"a reply that is no DNS message", [] { throw EIdMalformedReply("Invalid Packet Size 3"); }, ExitLookupFailed},
    {"Ctrl-C", [] { throw EInterrupted(); }, ExitInterrupted},
    {"a silent failure", [] { throw EAbort(""); }, ExitLookupFailed},
};

TEST(ExitStatusOf, FollowsTheClassOfTheError) {
    for (const auto& c : RaisedCases) EXPECT_EQ(StatusOfRaised(c.Raise), c.Status) << c.Label;
}

TEST(ExitStatusOf, AnErrorOutsideTheHierarchyIsALookupThatFailed) {
    EXPECT_EQ(ExitStatusOf(std::runtime_error("bad_alloc")), ExitLookupFailed);
}

// Whether raise throws a T, and with that text.
template <typename T>
bool RaisesAs(const std::function<void()>& raise, const std::string& text) {
    try {
        raise();
    } catch (const T& error) {
        return std::string(dynamic_cast<const std::exception&>(error).what()) == text;
    } catch (...) {
    }
    return false;
}

// The time-outs share one base, and every class keeps its old place and text.
TEST(TimeOutClasses, ShareOneBaseAndKeepTheirOwnClassAndText) {
    const struct {
        const char* Label;
        std::function<void()> Raise;
        std::string Text;
        bool (*KeepsItsClass)(const std::function<void()>&, const std::string&);
    } cases[] = {
        {"EIdReadTimeout", [] { throw EIdReadTimeout(); }, "Read Timeout", RaisesAs<EIdException>},
        {"EIdConnectTimeout", [] { throw EIdConnectTimeout(); }, "Connect timed out.", RaisesAs<EIdException>},
        {"EIdQuenvarTimeout", [] { throw EIdQuenvarTimeout("TimedOut"); }, "TimedOut", RaisesAs<EIdQuenvarError>},
        {"a socket's ETIMEDOUT", [] { RaiseSocketError(ETIMEDOUT); }, "Socket Error # 110\r\nConnection timed out",
         RaisesAs<EIdSocketError>},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(RaisesAs<EIdTimeout>(c.Raise, c.Text)) << c.Label;
        EXPECT_TRUE(RaisesAs<Exception>(c.Raise, c.Text)) << c.Label;
        EXPECT_TRUE(c.KeepsItsClass(c.Raise, c.Text)) << c.Label;
    }
}

// The new classes sit under the ones callers already catch, with the texts
// they had; the command line's own errors are of the one hierarchy.
TEST(RefusedAndCutShort, StayUnderTheClassesCallersCatch) {
    const std::string emptyLabel = R"(Invalid host name: ".a" has an empty label (a leading dot or two dots in a row))";
    EXPECT_TRUE(RaisesAs<EIdQuenvarError>([] { CheckHostName(".a"); }, emptyLabel));
    EXPECT_TRUE(RaisesAs<EIdInputRefused>([] { CheckHostName(".a"); }, emptyLabel));
    EXPECT_TRUE(RaisesAs<EIdQuenvarError>([] { throw EIdReplyCutShort("cut"); }, "cut"));
    EXPECT_TRUE(RaisesAs<Exception>([] { throw EUsageError("no name"); }, "no name"));
    EXPECT_TRUE(RaisesAs<Exception>([] { throw EInvalidName("not IDNA"); }, "not IDNA"));
}

}  // namespace
}  // namespace quenvar::cli
