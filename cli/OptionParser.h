#pragma once
// The walk over a command line's words, left to right, as dig reads them:
// @SERVER, options, TYPE and CLASS words and names in any order. Each name
// (or -q NAME, or -x ADDR) begins a question that takes the types, class and
// query options after it; those before the first name hold for every
// question. The connection's settings hold for the whole run wherever they
// are written. The option table's rows call the setters below.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OptionTable.h"
#include "Options.h"

namespace quenvar::cli {

class TOptionParser {
public:
    // The first defaultWords words come from the user's options file: the
    // words after them override what they chose, an exclusive choice (a
    // format, a transport, -4/-6, the port) included, and servers named
    // after them replace the file's.
    explicit TOptionParser(const std::vector<std::string>& arguments, std::size_t defaultWords = 0);

    // A batch line: parsed over the command line's settings; the servers it
    // names replace the command line's.
    TOptionParser(const std::vector<std::string>& arguments, const TCliOptions& commandLine);

    // Every question of the line, each with the run's settings. A line that
    // asks for help, the version, a list, or names a batch file gives one
    // entry without a name.
    std::vector<TCliOptions> Parse();

    // What the rows set. Run-wide settings:
    void SetServer(const std::string& server, const std::string& how);
    void SetPort(const std::string& text);
    void SetTransport(TTransport transport);
    void SetTcp(bool on);
    void SetQuic(bool on);
    void SetHttps(const std::optional<std::string>& url);
    void SetHttpsGet();
    void SetTlsOption(const std::string& name, std::string TTlsSettings::*setting, const std::string& value);
    void AddPin(const std::string& text);
    void SetInsecure();
    void SetTransferWithoutAlpn();
    void SetFamily(TIdIPVersion family);
    void SetRootHints(const std::string& path);
    void SetTrustAnchor(const std::string& path);
    void SetBatchFile(const std::string& path);
    void SetParallel(const std::string& text);
    void SetColour(const std::string& word);
    void SetTsigFromText(const std::string& text);
    void SetTsigFromFile(const std::string& path);
    void Stop(bool TCliOptions::*what);  // --help, --version, --list-types, --list-options

    // The question's settings (before the first name: every question's):
    TCliOptions& Settings();
    void StartQuestion(const std::string& name);
    void StartReverseQuestion(const std::string& address);
    void AddType(const std::string& word);
    void SetClass(const std::string& word);
    void SetFormat(TOutputFormat format, bool on);
    void SetEdns(const TOptionUse& use);
    void SetAllParts(bool on);
    void SetWaitingTime(const std::string& text);
    void SetWaitingSeconds(const std::string& text);
    void SetTries(const std::string& text, int extra);
    void SetTransferTimeLimit(const std::string& text);
    void SetSerial(const std::string& text);
    void SetRepeat(const std::string& text);

private:
    // The settings of one question while its words are read.
    struct TQuestion {
        TCliOptions Options;
        std::vector<std::uint16_t> Types;  // named for it, in the order typed, each once
        bool Reverse = false;              // Name is an address to ask the reverse name of
        bool FormatSeen = false;
    };

    void TakeWord(const std::string& word);
    void TakeDefaultWord(const std::string& word);
    void EndOfDefaults();
    void TakeOption(const std::string& word);
    void TakePositional(const std::string& word);
    std::string ValueOf(const std::string& name, const std::optional<std::string>& attached);
    bool Stopped() const;

    enum class PortFrom { None, Server, Option };
    void TakePort(int port, PortFrom from);
    void ApplyTransport();
    void CheckBatch() const;
    TCliOptions Finish(TQuestion question) const;
    TCliOptions WithRunSettings(TCliOptions question) const;
    void CheckQuestion(const TCliOptions& options, const TQuestion& question) const;
    void CheckTrace(const TCliOptions& options) const;
    void AddOnce(std::uint16_t type);

    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    std::size_t defaultWords_ = 0;
    bool serversAreDefaults_ = false;  // the servers so far came from the options file
    TCliOptions run_;                  // the connection and the run: servers, port, transport, TLS, key, ...
    TQuestion all_;                    // what the words before the first name set for every question
    std::vector<TQuestion> questions_;
    std::optional<std::string> typeWordTaken_;  // a word read as a type that could have been a name
    bool optionsEnded_ = false;
    bool familySeen_ = false;
    bool transportSeen_ = false;
    std::string tlsOptionSeen_;  // the last TLS option given, for the message when it has no TLS to go with
    bool inBatchLine_ = false;
    bool portFollowsTransport_ = true;
    bool serverSeen_ = false;
    PortFrom portFrom_ = PortFrom::None;
};

}  // namespace quenvar::cli
