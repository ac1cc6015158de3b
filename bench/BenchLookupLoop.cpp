// Sequential A lookups against a DNS server on this machine: the library's
// Resolve beside a bare socket loop, in one process and one run.
//
//   bench_lookup_loop SERVER PORT [NAME] [LOOKUPS] [ROUNDS]
//
// The floor is what any UDP lookup must do: socket, connect, send, poll, recv
// and close, one fresh socket (and so one fresh source port) per lookup, the
// query built once beforehand with only its identifier changed (counted up).
// It runs a second time with the identifier drawn by getrandom, as a lookup
// that cannot be spoofed needs it: the system call's price shows beside it.
// The library runs twice: a fresh TIdQuenvar per lookup, as quenvar-cli makes
// one, and one resolver reused for every lookup. All take turns in rounds, so
// that a slow spell of the machine falls on all of them alike.
//
// Each lookup is timed on its own. A local server answers most lookups within
// a few tens of microseconds, but a share of them wait some 50 to 80 us more
// whenever the server's worker thread wakes on the other CPU; means mix the
// two. So the figure that compares is the median of the fast path: of the
// lookups that took less than the fastest one plus FastPathMarginUs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "IdQuenvar.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double FastPathMarginUs = 30.0;
constexpr int WaitMs = 5000;
constexpr int WarmUpLookups = 200;

struct TSettings {
    std::string Server;
    int Port = 0;
    std::string Name = "pool.quenvar.test";
    int Lookups = 20000;  // per kind
    int Rounds = 20;
};

// The bare minimum: one socket per lookup, the reply's identifier checked.
class TFloorLookup {
public:
    TFloorLookup(const TSettings& settings, quenvar::TBytes query, bool drawId)
        : query_(std::move(query)), drawId_(drawId) {
        address_.sin_family = AF_INET;
        address_.sin_port = htons(static_cast<std::uint16_t>(settings.Port));
        if (inet_pton(AF_INET, settings.Server.c_str(), &address_.sin_addr) != 1)
            throw std::runtime_error("the floor loop needs an IPv4 address, not " + settings.Server);
    }

    void operator()() {
        std::uint16_t id = ++id_;
        if (drawId_ && getrandom(&id, sizeof id, 0) != sizeof id) Fail("getrandom");
        query_[0] = static_cast<std::uint8_t>(id >> 8);
        query_[1] = static_cast<std::uint8_t>(id & 0xFF);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) Fail("socket");
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) Fail("connect");
        if (::send(fd, query_.data(), query_.size(), 0) != static_cast<ssize_t>(query_.size())) Fail("send");
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, WaitMs) != 1) Fail("poll (no reply)");
        const ssize_t got = ::recv(fd, reply_, sizeof reply_, 0);
        if (got < 12 || reply_[0] != query_[0] || reply_[1] != query_[1]) Fail("recv (no reply to this query)");
        ::close(fd);
    }

private:
    [[noreturn]] static void Fail(const char* what) {
        std::perror(what);
        std::exit(2);
    }

    quenvar::TBytes query_;
    bool drawId_;
    sockaddr_in address_{};
    std::uint16_t id_ = 0;
    std::uint8_t reply_[65535];  // never cleared: recv writes what it needs
};

void Configure(quenvar::TIdQuenvar& resolver, const TSettings& settings) {
    resolver.Host = settings.Server;
    resolver.Port = settings.Port;
    resolver.QueryType = {quenvar::qtA};
    resolver.WaitingTime = WaitMs;
}

void RequireAnswer(const quenvar::TIdQuenvar& resolver) {
    if (resolver.RawReply.empty() || resolver.Results.Count() == 0) {
        std::fprintf(stderr, "bench_lookup_loop: no records in the reply\n");
        std::exit(2);
    }
}

struct TKind {
    const char* Name;
    std::function<void()> Lookup;
    std::vector<double> Us;  // one time per lookup, in microseconds
};

struct TSummary {
    double FastMedian = 0;
    double FastShare = 0;
    double Median = 0;
    double Mean = 0;
};

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

TSummary Summarise(const std::vector<double>& us) {
    TSummary summary;
    const double fastest = *std::min_element(us.begin(), us.end());
    std::vector<double> fast;
    double sum = 0;
    for (const double t : us) {
        sum += t;
        if (t < fastest + FastPathMarginUs) fast.push_back(t);
    }
    summary.FastMedian = MedianOf(fast);
    summary.FastShare = static_cast<double>(fast.size()) / static_cast<double>(us.size());
    summary.Median = MedianOf(us);
    summary.Mean = sum / static_cast<double>(us.size());
    return summary;
}

void TimeLookups(TKind& kind, int count) {
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        kind.Lookup();
        const auto end = Clock::now();
        kind.Us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
}

TSettings ParseArguments(int argc, char* argv[]) {
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr, "usage: bench_lookup_loop SERVER PORT [NAME] [LOOKUPS] [ROUNDS]\n");
        std::exit(1);
    }
    TSettings settings;
    settings.Server = argv[1];
    settings.Port = std::atoi(argv[2]);
    if (argc > 3) settings.Name = argv[3];
    if (argc > 4) settings.Lookups = std::atoi(argv[4]);
    if (argc > 5) settings.Rounds = std::atoi(argv[5]);
    if (settings.Port < 1 || settings.Port > 65535 || settings.Lookups < 1 || settings.Rounds < 1) {
        std::fprintf(stderr, "bench_lookup_loop: PORT 1 to 65535, LOOKUPS and ROUNDS 1 or more\n");
        std::exit(1);
    }
    return settings;
}

}  // namespace

int main(int argc, char* argv[]) {
    const TSettings settings = ParseArguments(argc, argv);

    quenvar::TIdQuenvar reused;
    Configure(reused, settings);
    reused.BuildQuery(settings.Name, nullptr, 1);
    TFloorLookup floor(settings, reused.PendingQuery, false);
    TFloorLookup floorDrawingIds(settings, reused.PendingQuery, true);

    std::vector<TKind> kinds;
    kinds.push_back({"floor (bare socket loop)", std::ref(floor), {}});
    kinds.push_back({"floor + getrandom identifier", std::ref(floorDrawingIds), {}});
    kinds.push_back({"Resolve, fresh resolver", [&] {
                         quenvar::TIdQuenvar resolver;
                         Configure(resolver, settings);
                         resolver.Resolve(settings.Name);
                         RequireAnswer(resolver);
                     }, {}});
    kinds.push_back({"Resolve, one resolver reused", [&] {
                         reused.Resolve(settings.Name);
                         RequireAnswer(reused);
                     }, {}});

    for (TKind& kind : kinds) {
        TimeLookups(kind, WarmUpLookups);
        kind.Us.clear();
        kind.Us.reserve(static_cast<std::size_t>(settings.Lookups));
    }
    const int perRound = std::max(1, settings.Lookups / settings.Rounds);
    for (int round = 0; round < settings.Rounds; ++round)
        for (TKind& kind : kinds) TimeLookups(kind, perRound);

    std::printf("%d sequential A lookups of %s per kind at %s port %d, in %d rounds\n", perRound * settings.Rounds,
                settings.Name.c_str(), settings.Server.c_str(), settings.Port, settings.Rounds);
    std::printf("fast path: lookups under the fastest + %.0f us\n\n", FastPathMarginUs);
    std::printf("%-30s %12s %10s %10s %10s %14s\n", "kind", "fast median", "fast share", "median", "mean",
                "fast / floor");
    const TSummary floorSummary = Summarise(kinds[0].Us);
    for (const TKind& kind : kinds) {
        const TSummary s = Summarise(kind.Us);
        std::printf("%-30s %9.1f us %9.0f %% %7.1f us %7.1f us %13.3fx\n", kind.Name, s.FastMedian,
                    100 * s.FastShare, s.Median, s.Mean, s.FastMedian / floorSummary.FastMedian);
    }
    return 0;
}
