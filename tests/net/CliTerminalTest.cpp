// quenvar-cli on a terminal: a zone transfer's progress line and its records
// share the screen, and Ctrl-C ends a transfer cleanly. The binary runs on a
// pseudo-terminal, and what it wrote is replayed on a small screen model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LanZone.h"
#include "ReplyBuilders.h"
#include "ScriptedServer.h"

namespace quenvar {
namespace {

using testing::Concat;
using testing::Framed;
using testing::kAxfrQuestion;
using testing::kMail;
using testing::kSoa5;
using testing::kWww;
using testing::Message;
using testing::ScriptedServer;
using testing::TcpStep;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The lines a terminal shows for output: "\r" goes back to the line's start,
// ESC [ K erases from the cursor to the line's end, other bytes overwrite.
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        std::string& line = lines.back();
        const char c = output[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (output.compare(i, 3, "\x1b[K") == 0) {
            line.resize(std::min(line.size(), column));
            i += 2;
        } else {
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            ++column;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

struct TerminalRun {
    int ExitStatus = -1;
    std::string Output;  // standard output and standard error, as the terminal got them
};

// Whether the moment for whenShown has come, told what the terminal got so far.
using Trigger = std::function<bool(const std::string& output)>;

// Runs quenvar-cli with both outputs on a pseudo-terminal, or standard
// output into the file outputPath when one is given; typed is typed on the
// terminal at the start. whenShown, if given, is called with the child's PID
// once trigger says so.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const Trigger& trigger,
                          const std::function<void(pid_t)>& whenShown, const std::string& outputPath = "",
                          const std::string& typed = "") {
    std::vector<std::string> argv = {QUENVAR_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers = testing::NullTerminated(argv);
    std::vector<std::string> environment = testing::MergedEnvironment({});
    std::vector<char*> environmentPointers = testing::NullTerminated(environment);

    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (!outputPath.empty()) {
            const int file = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
        }
        ::execve(pointers[0], pointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (child < 0) return run;
    if (!typed.empty() && ::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        ADD_FAILURE() << "could not type on the terminal";
    bool triggered = !trigger;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd entry{terminal, POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;  // EIO once the child has gone
            run.Output.append(buffer, static_cast<std::size_t>(got));
        }
        if (!triggered && trigger(run.Output)) {
            triggered = true;
            whenShown(child);
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child, SIGKILL);
            break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The same, whenShown called once the terminal shows the text trigger.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const std::string& trigger = "",
                          const std::function<void(pid_t)>& whenShown = {}, const std::string& outputPath = "") {
    Trigger shown;
    if (!trigger.empty())
        shown = [trigger](const std::string& output) { return output.find(trigger) != std::string::npos; };
    return RunOnTerminal(arguments, shown, whenShown, outputPath);
}

// Three messages with pauses between them, so that the progress line shows.
TcpStep ZoneInThreeSlowMessages() {
    const TBytes first = Framed(Message(kAxfrQuestion, {kSoa5, kWww}));
    const TBytes second = Framed(Message("", {kMail}));
    const TBytes third = Framed(Message("", {kSoa5}));
    return TcpStep{Concat({first, second, third}), true, {first.size(), second.size()}, true, 200};
}

TEST(CliTerminalTest, TheProgressLineIsErasedBeforeRecordsAreWritten) {
    ScriptedServer server;
    server.ScriptTcp({ZoneInThreeSlowMessages()});

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "lan", "AXFR"});

    ASSERT_EQ(run.ExitStatus, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr(";; 2 records, 1 messages, "));  // it was shown
    const std::vector<std::string> screen = Screen(run.Output);
    ASSERT_GE(screen.size(), 6u) << run.Output;
    EXPECT_EQ(screen[0], ";; ANSWER SECTION:");
    EXPECT_EQ(screen[1], "lan.\t\t\t3600\tIN\tSOA\t. . 5 3600 900 604800 300");
    EXPECT_EQ(screen[2], "www.lan.\t\t3600\tIN\tA\t192.0.2.1");
    EXPECT_EQ(screen[3], "mail.lan.\t\t3600\tIN\tA\t192.0.2.25");
    EXPECT_EQ(screen[4], "lan.\t\t\t3600\tIN\tSOA\t. . 5 3600 900 604800 300");
    EXPECT_THAT(screen[5], ::testing::StartsWith(";; Query time: "));
}

// The first message, then silence: the transfer waits for the rest.
TcpStep FirstMessageThenSilence() {
    return TcpStep{Framed(Message(kAxfrQuestion, {kSoa5, kWww})), true, {}, true};
}

void Interrupt(pid_t child) { ::kill(child, SIGINT); }

TEST(CliTerminalTest, CtrlCEndsATransferWithStatus130AndTheProgressLineErased) {
    ScriptedServer server;
    server.ScriptTcp({FirstMessageThenSilence()});

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "10000", "lan",
                                           "AXFR"},
                                          " records, 1 messages, ", Interrupt);

    EXPECT_EQ(run.ExitStatus, 130) << run.Output;
    EXPECT_THAT(Screen(run.Output), ::testing::ElementsAre(";; ANSWER SECTION:",
                                                           "lan.\t\t\t3600\tIN\tSOA\t. . 5 3600 900 604800 300",
                                                           "www.lan.\t\t3600\tIN\tA\t192.0.2.1"));
}

// JSON written to a file ends as a whole line, a document that parses and
// says that the transfer is not complete.
TEST(CliTerminalTest, CtrlCEndsJsonOnAWholeLine) {
    ScriptedServer server;
    server.ScriptTcp({FirstMessageThenSilence()});
    char path[] = "/tmp/quenvar-json.XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::close(file);

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "10000", "--json",
                                           "lan", "AXFR"},
                                          " records, 1 messages, ", Interrupt, path);

    EXPECT_EQ(run.ExitStatus, 130) << run.Output;
    EXPECT_THAT(Screen(run.Output), ::testing::IsEmpty());  // the progress line, erased
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path);
    ASSERT_TRUE(written.ends_with("}\n")) << written;
    EXPECT_EQ(written.find('\n'), written.size() - 1);
    const auto document = nlohmann::json::parse(written);
    EXPECT_EQ(document["complete"], false);
    EXPECT_EQ(document["answerRRs"].size(), 2u);
}

}  // namespace
}  // namespace quenvar

namespace quenvar {
namespace {

using testing::UdpStep;
using ::testing::HasSubstr;
using ::testing::Not;

// host.example A with two addresses of different TTLs.
TBytes TwoAddresses() {
    return FromHex("0000 8180 0001 0002 0000 0000 04686f7374 076578616d706c65 00 0001 0001 "
                   "c00c 0001 0001 00000e10 0004 c0000201 c00c 0001 0001 0000012c 0004 c0000202");
}

std::string TemporaryPath() {
    char path[] = "/tmp/quenvar-colour.XXXXXX";
    const int file = ::mkstemp(path);
    if (file >= 0) ::close(file);
    return path;
}

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path.c_str());
    return text;
}

// On a terminal: the type and the status in colour, the columns aligned.
TEST(CliColourTest, ATerminalGetsColourAndColumns) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(TwoAddresses())});

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "host.example"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("status: \x1b[32mNOERROR\x1b[0m"));
    EXPECT_THAT(run.Output, HasSubstr("host.example. 3600 IN \x1b[36mA\x1b[0m 192.0.2.1"));
    EXPECT_THAT(run.Output, HasSubstr("host.example.  300 IN \x1b[36mA\x1b[0m 192.0.2.2"));  // TTLs to the right
}

// --idnout on a terminal: CNAMEs whose punycode decodes to the 8-bit CSI, a
// next line or a right-to-left override are written as A-labels, so that a
// server cannot steer the terminal or reverse what it shows.
TEST(CliTerminalTest, IdnOutWritesNoControlCharacterAServerHidesInPunycode) {
    // host.example CNAME xn--31mred-ofa.example., xn--ab-qa.example. and
    // xn--abc-7q0a.example. (U+009B, U+0085, U+202E).
    const TBytes reply = FromHex(
        "0000 8180 0001 0003 0000 0000 04686f7374 076578616d706c65 00 0005 0001 "
        "c00c 0005 0001 00000e10 0011 0e786e2d2d33316d7265642d6f6661 c011 "
        "c00c 0005 0001 00000e10 000c 09786e2d2d61622d7161 c011 "
        "c00c 0005 0001 00000e10 000f 0c786e2d2d6162632d37713061 c011");
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(reply)});

    const TerminalRun run =
        RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "--idnout", "host.example", "CNAME"});

    EXPECT_EQ(run.ExitStatus, 0) << run.Output;
    for (const char* target : {"xn--31mred-ofa.example.", "xn--ab-qa.example.", "xn--abc-7q0a.example."})
        EXPECT_THAT(run.Output, HasSubstr(target));
    for (const char* control : {"\xc2\x9b", "\xc2\x85", "\xe2\x80\xae"})
        EXPECT_THAT(run.Output, Not(HasSubstr(control)));
}

// NO_COLOR and --color=never keep a terminal plain (columns stay); a pipe or
// a file is plain unless --color=always asks for colour (for a pager).
TEST(CliColourTest, PlainWhenNoColorNeverOrPiped) {
    ScriptedServer server;
    const std::string port = std::to_string(server.Port());

    server.ScriptUdp({UdpStep::Answer(TwoAddresses())});
    ::setenv("NO_COLOR", "1", 1);
    const TerminalRun noColor = RunOnTerminal({"@127.0.0.1", "-p", port, "host.example"});
    ::unsetenv("NO_COLOR");
    EXPECT_THAT(noColor.Output, Not(HasSubstr("\x1b[")));
    EXPECT_THAT(noColor.Output, HasSubstr("host.example.  300 IN A 192.0.2.2"));

    server.ScriptUdp({UdpStep::Answer(TwoAddresses())});
    const TerminalRun never = RunOnTerminal({"@127.0.0.1", "-p", port, "--color=never", "host.example"});
    EXPECT_THAT(never.Output, Not(HasSubstr("\x1b[")));

    std::string path = TemporaryPath();
    server.ScriptUdp({UdpStep::Answer(TwoAddresses())});
    RunOnTerminal({"@127.0.0.1", "-p", port, "host.example"}, "", {}, path);
    const std::string piped = ReadAndRemove(path);
    EXPECT_THAT(piped, Not(HasSubstr("\x1b[")));
    EXPECT_THAT(piped, HasSubstr("host.example.\t\t300\tIN\tA\t192.0.2.2\n"));  // dig's tabs, for scripts

    path = TemporaryPath();
    server.ScriptUdp({UdpStep::Answer(TwoAddresses())});
    RunOnTerminal({"@127.0.0.1", "-p", port, "--color=always", "host.example"}, "", {}, path);
    EXPECT_THAT(ReadAndRemove(path), HasSubstr("\x1b[36mA\x1b[0m"));
}

// Errors on a terminal are red; the words stay the same.
TEST(CliColourTest, ErrorsOnATerminalAreRed) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Silent()});
    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "100", "host.example"});
    EXPECT_EQ(run.ExitStatus, 3);
    EXPECT_THAT(run.Output, HasSubstr("\x1b[31mquenvar-cli: no reply from 127.0.0.1 port "));
}

// --repeat and Ctrl-C, as with ping: the summary of the tries done, then 130.
// The first try is answered and the second waits on a silent server when the
// signal comes, so that the tries done are known: the cut one is not counted.
TEST(CliTerminalTest, CtrlCEndsRepeatedTriesWithTheirSummaryAndStatus130) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(TwoAddresses()), UdpStep::Silent()});
    const std::string port = std::to_string(server.Port());

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", port, "-w", "10000", "--repeat", "1000000",
                                           "host.example"},
                                          ";; 1/1000000: ", Interrupt);

    EXPECT_EQ(run.ExitStatus, 130) << run.Output;
    const std::regex times("[0-9]+\\.[0-9]{3}( ms|/| msec)");
    std::vector<std::string> screen;
    for (const std::string& line : Screen(run.Output)) screen.push_back(std::regex_replace(line, times, "T$1"));
    EXPECT_THAT(screen, ::testing::ElementsAre(";; 1/1000000: NOERROR from 127.0.0.1#" + port + " in T ms, 2 answers",
                                               ";; 1 queries, 1 replies, 0.000% loss; time min/avg/max = T/T/T msec"));
}

// With --json the summary is the one document, written whole.
TEST(CliTerminalTest, CtrlCEndsRepeatedTriesWithTheirJsonSummary) {
    ScriptedServer server;
    server.ScriptUdp({UdpStep::Answer(TwoAddresses()), UdpStep::Silent()});
    const std::string path = TemporaryPath();
    // --json writes nothing per try: the second query at the server says
    // that the first try is done.
    const auto secondTryAsked = [&server](const std::string&) { return server.UdpQueries().size() >= 2; };

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "-w", "10000",
                                           "--repeat", "1000000", "--json", "host.example"},
                                          secondTryAsked, Interrupt, path);

    EXPECT_EQ(run.ExitStatus, 130) << run.Output;
    const std::string written = ReadAndRemove(path);
    ASSERT_TRUE(written.ends_with("}\n")) << written;
    const auto document = nlohmann::json::parse(written);
    EXPECT_EQ(document["queries"], 1);
    EXPECT_EQ(document["replies"], 1);
    EXPECT_EQ(document["lossPercent"], 0.0);
    EXPECT_TRUE(document.contains("minMs"));
}

// -f - on a terminal: Ctrl-C while the batch waits for the next line ends it
// with 130, as it ends a lookup. The 64 lines typed are as many as a batch
// reads ahead, so that their answers are out before it waits for more.
TEST(CliTerminalTest, CtrlCEndsABatchThatWaitsForItsNextLine) {
    constexpr std::size_t BatchQuestionsAhead = 64;  // as cli/Batch.h has it
    ScriptedServer server;
    server.ScriptUdp(std::vector<UdpStep>(BatchQuestionsAhead, UdpStep::Answer(TwoAddresses())));
    std::string lines;
    for (std::size_t i = 0; i < BatchQuestionsAhead; ++i) lines += "host.example --short\n";
    const auto allAnswered = [](const std::string& output) {
        std::size_t answers = 0;
        for (std::size_t at = output.find("192.0.2.2"); at != std::string::npos; at = output.find("192.0.2.2", at + 1))
            ++answers;
        return answers == BatchQuestionsAhead;
    };

    const TerminalRun run = RunOnTerminal({"@127.0.0.1", "-p", std::to_string(server.Port()), "-f", "-"},
                                          allAnswered, Interrupt, "", lines);

    EXPECT_EQ(run.ExitStatus, 130) << run.Output;
    EXPECT_EQ(server.UdpQueries().size(), BatchQuestionsAhead);
}

}  // namespace
}  // namespace quenvar
