// Batches of HTTP/2 requests on one connection against a scripted server that
// works on streams at once: responses out of order, a server that limits its
// streams, one that says GOAWAY after a few, refuses or resets a stream. Each
// request gets its own response, once, at its own index.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Http2Client.h"
#include "ScriptedTlsServer.h"
#include "TestCertificates.h"

namespace quenvar {
namespace {

using ::testing::HasSubstr;
using testing::HttpStreamHabits;
using testing::ScriptedTlsServer;
using testing::TestCertificates;

// Request i carries the body "request i"; the echoing server answers it with that body.
std::vector<THttpRequest> Requests(std::size_t count) {
    std::vector<THttpRequest> requests(count);
    for (std::size_t i = 0; i < count; ++i) {
        requests[i].Authority = "127.0.0.1";
        requests[i].Path = "/dns-query";
        requests[i].Accept = "application/dns-message";
        requests[i].ContentType = "application/dns-message";
        // The text differs from index to index, so a response handed to the wrong request shows as
        // a body that does not match: request 7 sends "request 7" and must get those bytes back.
        const std::string text = "request " + std::to_string(i);
        requests[i].Body.assign(text.begin(), text.end());
    }
    return requests;
}

// The pointer must hold an exception, as rethrowing a null one is undefined; the test below calls
// this only where Error is set. Something thrown that does not derive from std::exception passes
// the handler and fails the test that asked.
std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// One batch and its expected outcome: how many requests go out together, how the server treats
// their streams, and what the client and the server's own counts must show afterwards.
struct StreamsCase {
    const char* Name;
    std::size_t Requests;
    HttpStreamHabits Habits;
    // Connections the server has counted by the end of the batch; more than one where GOAWAY makes
    // the client open another for the requests left over.
    int Connections;
    // Requests that fail, by index, with words their error holds.
    std::map<std::size_t, std::string> Failures;
    // Responses the server sends: each request it worked on, once.
    std::size_t Answered;
};

class Http2StreamsTest : public ::testing::TestWithParam<StreamsCase> {
protected:
    // The certificates are made once for the whole suite. Without certtool the pointer stays null,
    // which SetUp turns into a skip before a test body can dereference it.
    static void SetUpTestSuite() {
        if (TestCertificates::Available()) certificates_ = std::make_unique<TestCertificates>();
    }
    static void TearDownTestSuite() { certificates_.reset(); }
    void SetUp() override {
        if (!certificates_) GTEST_SKIP() << "certtool is not installed; install gnutls-bin";
    }
    static inline std::unique_ptr<TestCertificates> certificates_;
};

TEST_P(Http2StreamsTest, EachRequestGetsItsOwnResponseOnce) {
    const StreamsCase& c = GetParam();
    // The server belongs to this case alone, so the connections and requests counted at the end
    // are those of this one batch.
    const auto server = ScriptedTlsServer::Https(certificates_->Server(), certificates_->ServerKey(), {}, c.Habits);
    TIdHTTP2Client client;
    client.Host = "127.0.0.1";
    client.Port = server->Port();
    client.Tls.CAFile = certificates_->CA();
    const std::vector<THttpRequest> requests = Requests(c.Requests);

    const std::vector<THttpResult> results = client.RequestAll(requests, Deadline(5000));

    // The loop indexes requests by the position of a result, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(results.size(), requests.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto failure = c.Failures.find(i);
        if (failure != c.Failures.end()) {
            // This stops the test when there is no error, because ErrorText on the next line needs
            // one to rethrow.
            ASSERT_TRUE(results[i].Error) << "request " << i;
            EXPECT_THAT(ErrorText(results[i].Error), HasSubstr(failure->second)) << "request " << i;
            continue;
        }
        // The message is built only when the assertion fails, so ErrorText is not reached with a
        // null error.
        ASSERT_FALSE(results[i].Error) << "request " << i << ": " << ErrorText(results[i].Error);
        EXPECT_EQ(results[i].Response.Status, 200) << "request " << i;
        EXPECT_EQ(results[i].Response.Body, requests[i].Body) << "request " << i;
    }
    EXPECT_EQ(server->Connections(), c.Connections);
    // A refused stream is not counted, nor is a reset one: of ten requests with one reset, nine
    // are expected here. A request sent twice and answered twice would push the count too high.
    EXPECT_EQ(server->Requests().size(), c.Answered);
}

// An echoing server, with the habits that change sets.
HttpStreamHabits Echo(const std::function<void(HttpStreamHabits&)>& change = nullptr) {
    HttpStreamHabits habits;
    habits.Echo = true;
    // The change runs after Echo is set, so a case adds to an echoing server; an empty function
    // leaves it as it is.
    if (change) change(habits);
    return habits;
}

// Each case's Name becomes the last part of its test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Batches, Http2StreamsTest,
    ::testing::Values(
        StreamsCase{"AllAtOnceOnOneConnection", 30, Echo(), 1, {}, 30},
        StreamsCase{"AnsweredLastFirst", 30, Echo([](HttpStreamHabits& h) { h.AnswerBatch = 30; }), 1, {}, 30},
        StreamsCase{"NoMoreStreamsThanTheServerAllows",
                    30,
                    Echo([](HttpStreamHabits& h) {
                        // Batches of three fit within the four streams allowed at once, so a full
                        // batch can be open without breaking the limit.
                        h.AnswerBatch = 3;
                        h.MaxConcurrentStreams = 4;
                    }),
                    1,
                    {},
                    30},
        StreamsCase{"GoAwayAfterTenSendsTheRestOnNewConnections",
                    30,
                    Echo([](HttpStreamHabits& h) { h.GoAwayAfter = 10; }),
                    3,
                    {},
                    30},
        StreamsCase{"GoAwayWhileAnsweringOutOfOrder",
                    30,
                    Echo([](HttpStreamHabits& h) {
                        // Ten requests to a connection make two batches of five, and thirty
                        // requests then need three connections.
                        h.AnswerBatch = 5;
                        h.GoAwayAfter = 10;
                    }),
                    3,
                    {},
                    30},
        StreamsCase{"ARefusedStreamGoesOnceMore", 10, Echo([](HttpStreamHabits& h) { h.Refuse = {4}; }), 1, {}, 10},
        StreamsCase{"AStreamRefusedTwiceFailsAlone",
                    3,
                    Echo([](HttpStreamHabits& h) {
                        // The numbers count requests as they arrive, from 1. The second to arrive
                        // is index 1; after the first three its retry arrives as the fourth and is
                        // refused too, so that request fails while the other two are answered.
                        h.Refuse = {2, 4};
                    }),
                    1,
                    {{1, "refused the request twice"}},
                    2},
        StreamsCase{"AResetStreamFailsOnlyItsRequest",
                    10,
                    Echo([](HttpStreamHabits& h) { h.Reset = {6}; }),
                    1,
                    {{5, "reset the request (HTTP/2 INTERNAL_ERROR)"}},
                    9}),
    [](const ::testing::TestParamInfo<StreamsCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quenvar
