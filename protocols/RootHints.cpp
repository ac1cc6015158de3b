// Root hints as the zone-file lines of /usr/share/dns/root.hints. Only what
// such a file needs is understood; anything else is refused with its line
// number rather than skipped, since a hint read wrong sends the whole walk to
// the wrong servers.

#include "RootHints.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <sstream>
#include <string_view>

#include "Exceptions.h"
#include "IdQuenvar.h"

namespace quenvar {

namespace {

// The parameter is an unsigned char because tolower is undefined for negative values, which bytes
// above 0x7F would be in a signed char.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The words of a line, its comment left out.
std::vector<std::string> WordsOf(const std::string& line) {
    // Without a semicolon find gives npos and substr keeps the whole line. Splitting with >> drops
    // leading and repeated blanks, so a blank or comment-only line gives no words.
    std::istringstream words(line.substr(0, line.find(';')));
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
}

// A TTL as zone files write it: seconds, or numbers each with a unit (1h30m).
bool IsTtl(const std::string& word) {
    // The word must open with a digit, so a unit never stands without a number. Only the form is
    // checked; no value is computed, so a long number cannot overflow.
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word.front()))) return false;
    bool afterDigit = false;
    for (const char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            afterDigit = true;
        } else if (afterDigit && std::string_view("smhdwSMHDW").find(c) != std::string_view::npos) {
            // A unit uses up the digits before it: "1h30m" passes, "1hh" fails at the second h.
            // Digits may also end the word, so "1h30" passes.
            afterDigit = false;
        } else {
            return false;
        }
    }
    return true;
}

enum class THintType { NS, A, AAAA };

// One record as read, before any check across records. It keeps its line number because those
// checks run after the whole text has been read and still have to name the line.
struct TRecordLine {
    int Line = 0;
    std::string Owner;  // as the library writes names: no trailing dot, "" the root
    THintType Type = THintType::NS;
    std::string Data;  // a name for NS, the address's text otherwise
};

// Reads the text line by line, carrying the origin, the last owner and the line number from one
// line to the next. One reader serves one text: Read neither resets these nor keeps the records it
// hands out. Afterwards the reader still serves for Absolute and Fail, with SetLine choosing the
// line they report.
class THintsReader {
public:
    explicit THintsReader(std::string source) : source_(std::move(source)) {}

    std::vector<TRecordLine> Read(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            ++number_;
            // getline removes only the \n. The \r of a CRLF ending would otherwise be refused as a
            // control byte in ReadLine.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ReadLine(line);
        }
        // records_ is a member, so without std::move the return would copy it.
        return std::move(records_);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw EConvertError(source_ + ": line " + std::to_string(number_) + ": " + what);
    }

    // A name of the text as the library writes it: lower case, no trailing
    // dot, relative names under the origin, "@" the origin itself.
    std::string Absolute(const std::string& name) const {
        if (name == "@") return origin_;
        if (name.find('\\') != std::string::npos) Fail("escapes in names are not understood in root hints: " + name);
        std::string absolute = LowerCase(name);
        // The root is returned here as "", so CheckHostName never gets it as an empty name.
        if (absolute == ".") return "";
        // With the origin "example.net", "a" becomes "a.example.net" while "a." becomes "a". With
        // the root as origin a relative name stays as it is.
        if (absolute.ends_with('.')) absolute.pop_back();
        else if (!origin_.empty()) absolute += "." + origin_;
        try {
            // The error is caught and raised again through Fail, so that the message carries the
            // source and the line number.
            CheckHostName(absolute);
        } catch (const Exception& error) {
            Fail("\"" + name + "\" is no domain name: " + error.Message());
        }
        return absolute;
    }

    // Errors from here on name this line.
    void SetLine(int number) { number_ = number; }

private:
    void ReadLine(const std::string& line) {
        // A NUL would end an address early where C functions read it.
        const auto control = std::find_if(line.begin(), line.end(),
                                          [](unsigned char c) { return c < 0x20 && c != '\t'; });
        // This looks at the whole line, so a control byte inside a comment is refused too. Byte
        // 0x1B is reported as 0x1b, one hex digit from each half.
        if (control != line.end()) {
            const char* hex = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(*control);
            Fail(std::string("a control byte 0x") + hex[byte >> 4] + hex[byte & 15] + " in the line");
        }
        std::vector<std::string> words = WordsOf(line);
        // Past this point the line and its words are not empty, which the calls of front() below
        // rely on. The last owner stays in force across blank and comment lines.
        if (words.empty()) return;
        // npos is the largest position, so this is false without parentheses and true for one on a
        // line without a semicolon. A parenthesis behind the semicolon belongs to the comment and
        // passes.
        if (line.find_first_of("()") < line.find(';'))
            Fail("parentheses are not understood in root hints; write each record on one line");
        if (words.front().starts_with('$')) return ReadDirective(words);

        // Index of the next unread word. In ". 3600000 IN NS a.example." the owner takes word 0,
        // the loop steps over words 1 and 2, word 3 is the type and word 4 the data.
        std::size_t next = 0;
        if (std::isspace(static_cast<unsigned char>(line.front()))) {
            if (!owner_) Fail("the first record has no owner name");
        } else {
            owner_ = Absolute(words[next++]);
        }
        // The TTL and the class, either first, both optional.
        for (int field = 0; field < 2 && next < words.size(); ++field) {
            const std::string word = LowerCase(words[next]);
            if (word == "ch" || word == "hs" || word == "cs" || word == "any")
                Fail("class " + words[next] + ": root hints are of class IN");
            // The first word that is neither TTL nor class is left unread for the type.
            if (!IsTtl(word) && word != "in") break;
            ++next;
        }
        if (next == words.size()) Fail("the record has no type");
        const std::string type = words[next++];
        TRecordLine record;
        record.Line = number_;
        // owner_ is set here: either this line wrote it, or the check above raised for a line
        // without one.
        record.Owner = *owner_;
        record.Type = TypeNamed(type);
        if (next == words.size()) Fail(type + " record without data");
        if (next + 1 < words.size()) Fail(type + " record with more than one data word: \"" + words[next + 1] + "\"");
        record.Data = words[next];
        records_.push_back(std::move(record));
    }

    void ReadDirective(const std::vector<std::string>& words) {
        const std::string directive = LowerCase(words.front());
        if (directive != "$ttl" && directive != "$origin")
            Fail(words.front() + " is not understood in root hints (only $TTL and $ORIGIN)");
        if (words.size() != 2) Fail(words.front() + " takes one value");
        if (directive == "$ttl") {
            // The value is checked for its form and then dropped, since the records keep no TTL.
            if (!IsTtl(words[1])) Fail("\"" + words[1] + "\" is no TTL");
            return;
        }
        // The required dot keeps Absolute from putting the new origin under the old one. "$ORIGIN
        // ." sets it back to the root.
        if (!words[1].ends_with('.')) Fail("$ORIGIN " + words[1] + " must be an absolute name (ending in \".\")");
        origin_ = Absolute(words[1]);
    }

    THintType TypeNamed(const std::string& type) const {
        const std::string lower = LowerCase(type);
        if (lower == "ns") return THintType::NS;
        if (lower == "a") return THintType::A;
        if (lower == "aaaa") return THintType::AAAA;
        Fail("type " + type + " is no root hint (NS, A or AAAA)");
    }

    std::string source_;
    std::string origin_;                 // the root unless $ORIGIN says otherwise
    // Optional because "" is a real owner, the root, and must differ from no owner yet.
    std::optional<std::string> owner_;   // the last owner written out
    int number_ = 0;
    std::vector<TRecordLine> records_;
};

// The address's text in its family's usual form; none when it is no address.
std::optional<std::string> AddressText(int family, const std::string& text) {
    // Sixteen bytes hold an IPv6 address; an IPv4 address fills the first four.
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(family, text.c_str(), bytes.data()) != 1) return std::nullopt;
    std::array<char, INET6_ADDRSTRLEN> written{};
    // Writing the address back gives equal addresses equal text: "2001:DB8:0:0::1" becomes
    // "2001:db8::1". AddOnce compares text and depends on this.
    if (::inet_ntop(family, bytes.data(), written.data(), written.size()) == nullptr) return std::nullopt;
    return std::string(written.data());
}

void AddOnce(std::vector<std::string>& addresses, const std::string& address) {
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
}

}  // namespace

// Goes over the records twice, name servers first, so an address may stand before the NS record it
// belongs to. Servers keep the order of their first NS record, and any failure raises instead of
// returning part of the list.
std::vector<TRootServer> RootHintsFromText(const std::string& text, const std::string& source) {
    THintsReader reader(source);
    const std::vector<TRecordLine> records = reader.Read(text);

    std::vector<TRootServer> servers;
    std::vector<int> nsLines;  // the line of each server's NS record
    for (const TRecordLine& record : records) {
        if (record.Type != THintType::NS) continue;
        reader.SetLine(record.Line);
        if (!record.Owner.empty())
            reader.Fail("NS record of " + record.Owner + ".: root hints hold the NS records of \".\" only");
        const std::string name = reader.Absolute(record.Data);
        if (name.empty()) reader.Fail("the root cannot be its own name server");
        const bool known = std::any_of(servers.begin(), servers.end(),
                                       [&](const TRootServer& server) { return server.Name == name; });
        // A repeated NS record is skipped before the limit is tested, so it does not count towards
        // it.
        if (known) continue;
        if (servers.size() == MaxRootHintServers)
            reader.Fail("more than " + std::to_string(MaxRootHintServers) + " root name servers");
        servers.push_back({name, {}, {}});
        // Grows together with servers, so both share an index.
        nsLines.push_back(record.Line);
    }
    if (servers.empty()) throw EConvertError(source + ": no NS record of \".\", so no root name server");

    std::size_t addresses = 0;
    for (const TRecordLine& record : records) {
        if (record.Type == THintType::NS) continue;
        reader.SetLine(record.Line);
        const bool v4 = record.Type == THintType::A;
        const auto address = AddressText(v4 ? AF_INET : AF_INET6, record.Data);
        if (!address) reader.Fail("\"" + record.Data + "\" is no " + (v4 ? "IPv4" : "IPv6") + " address");
        const auto server = std::find_if(servers.begin(), servers.end(),
                                         [&](const TRootServer& s) { return s.Name == record.Owner; });
        // Addresses of other names are left out, but only after their text was checked: a
        // malformed address is refused whoever owns it.
        if (server == servers.end()) continue;
        std::vector<std::string>& family = v4 ? server->IPv4 : server->IPv6;
        const std::size_t before = family.size();
        AddOnce(family, *address);
        // The counter rises only when AddOnce really added something, so duplicates are free. The
        // limit covers both families of all the servers together.
        if (family.size() > before && ++addresses > MaxRootHintAddresses)
            reader.Fail("more than " + std::to_string(MaxRootHintAddresses) + " addresses of root name servers");
    }
    for (std::size_t i = 0; i < servers.size(); ++i) {
        // One address of either family is enough. The error names the line of the server's NS
        // record, as there is no address line to point to.
        if (servers[i].IPv4.empty() && servers[i].IPv6.empty()) {
            reader.SetLine(nsLines[i]);
            reader.Fail("name server " + servers[i].Name + ". has no A or AAAA record");
        }
    }
    return servers;
}

}  // namespace quenvar
