// TSIG keys as users write them: dig's "[ALG:]NAME:SECRET" and the key files
// that tsig-keygen (BIND's syntax) and keymgr -t (Knot's YAML) write. No error
// text quotes a secret: it may end up in a log or on a shared terminal.

#include "TsigKey.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

#include "Base64.h"
#include "Exceptions.h"
#include "IdQuenvar.h"

namespace quenvar {

namespace {

// Turns a key given as one line of text or as a key file into a checked TTsigKey, and maps
// algorithm names to their enum values and back. The readers for the three notations only collect
// raw strings in a TKeyEntry; KeyOf then checks name, algorithm and secret by the same rules for
// all of them. For a file, IsKnotSyntax first chooses between KnotKeys and BindKeys, and exactly
// one key must come out. No state is kept between calls, and bad input is reported as
// EConvertError.
struct TAlgorithmRow {
    TTsigAlgorithm Algorithm;
    const char* Name;
};

// Both lookups read this table, so a new algorithm needs a row here as well as a case in HashOf of
// Tsig.cpp. The names must be lower case without a trailing dot, since TsigAlgorithmFromName
// brings its input to that form before comparing.
constexpr std::array<TAlgorithmRow, 5> Algorithms{{
    {TTsigAlgorithm::HmacSha1, "hmac-sha1"},
    {TTsigAlgorithm::HmacSha224, "hmac-sha224"},
    {TTsigAlgorithm::HmacSha256, "hmac-sha256"},
    {TTsigAlgorithm::HmacSha384, "hmac-sha384"},
    {TTsigAlgorithm::HmacSha512, "hmac-sha512"},
}};

std::string LowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string WithoutTrailingDot(std::string name) {
    // One dot at most goes: "my.key." becomes "my.key", while "." stays as it is rather than
    // turning into an empty name.
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

// The algorithm for a name, or an error that says which ones there are.
TTsigAlgorithm AlgorithmNamed(const std::string& name) {
    if (const auto algorithm = TsigAlgorithmFromName(name)) return *algorithm;
    const std::string plain = LowerCase(WithoutTrailingDot(name));
    // Case and trailing dot are gone by now, so "HMAC-MD5.SIG-ALG.REG.INT." gets this more helpful
    // message too.
    if (plain == "hmac-md5" || plain == "hmac-md5.sig-alg.reg.int")
        throw EConvertError("TSIG algorithm hmac-md5 is not supported: use hmac-sha256");
    throw EConvertError("unknown TSIG algorithm \"" + name +
                        "\" (hmac-sha1, hmac-sha224, hmac-sha256, hmac-sha384 or hmac-sha512)");
}

// The key's name as a domain name, compared and signed in lower case.
std::string KeyName(const std::string& name) {
    if (name.empty() || name == ".") throw EConvertError("TSIG key without a name");
    // CheckRecordFields in Tsig.cpp lower-cases only the name in the reply before comparing it
    // with key.Name, so a key stored with capitals would never match.
    const std::string plain = LowerCase(WithoutTrailingDot(name));
    try {
        CheckHostName(plain);
    } catch (const EIdQuenvarError& error) {
        throw EConvertError("TSIG key name \"" + name + "\" is no domain name: " + error.Message());
    }
    return plain;
}

TBytes KeySecret(const std::string& base64, const std::string& keyName) {
    if (base64.empty()) throw EConvertError("TSIG key " + keyName + " has an empty secret");
    auto secret = Base64Decode(base64);
    if (!secret) throw EConvertError("the secret of TSIG key " + keyName + " is not valid base64");
    // Checked again after decoding, so that a key without any secret bytes cannot pass whatever
    // text it came from.
    if (secret->empty()) throw EConvertError("TSIG key " + keyName + " has an empty secret");
    // The value sits inside the optional, so without std::move the return would copy the secret.
    return std::move(*secret);
}

// What a key file says of one key, before it is checked.
struct TKeyEntry {
    // A field the source does not give stays empty, and KeyOf raises an error for it.
    std::string Name;
    std::string Algorithm;
    std::string Secret;
};

TTsigKey KeyOf(const TKeyEntry& entry) {
    TTsigKey key;
    // The name is settled first because the later error texts identify the key by it.
    key.Name = KeyName(entry.Name);
    if (entry.Algorithm.empty()) throw EConvertError("TSIG key " + key.Name + " names no algorithm");
    key.Algorithm = AlgorithmNamed(entry.Algorithm);
    key.Secret = KeySecret(entry.Secret, key.Name);
    return key;
}

// BIND's configuration syntax, cut into words, quoted strings and the
// characters { } ; with the comments (# and // to the end of the line, /* */)
// left out.
std::vector<std::string> BindTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' || text.compare(i, 2, "//") == 0) {
            // Stops on the line break itself, which the next round skips as white space.
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) throw EConvertError("key file: a /* comment is never closed");
            i = end + 2;
        } else if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos) throw EConvertError("key file: a quoted string is never closed");
            // The quotes stay on, so that "{" in quotes is no brace.
            tokens.push_back(text.substr(i, end - i + 1));
            i = end + 1;
        } else if (c == '{' || c == '}' || c == ';') {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            std::size_t end = i;
            // A slash does not end a word, because an unquoted base64 secret may contain it:
            // ab//cd; gives the words ab//cd and ;. The first character has passed the tests
            // above, so each word has at least one character and the outer loop moves on.
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   std::string_view("{};\"#").find(text[end]) == std::string_view::npos)
                ++end;
            tokens.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

std::string Unquoted(const std::string& token) {
    if (token.size() >= 2 && token.front() == '"') return token.substr(1, token.size() - 2);
    return token;
}

// `key "NAME" { algorithm ALG; secret "BASE64"; };`, as often as the file has it.
std::vector<TKeyEntry> BindKeys(const std::string& text) {
    const std::vector<std::string> tokens = BindTokens(text);
    std::vector<TKeyEntry> keys;
    std::size_t i = 0;
    // The reference returned points into tokens, which is const and outlives the loop. The
    // argument what serves only the error text.
    const auto next = [&](const char* what) -> const std::string& {
        if (i >= tokens.size()) throw EConvertError(std::string("key file: ends where ") + what + " should come");
        return tokens[i++];
    };
    const auto expect = [&](const char* token) {
        if (next(token) != token) throw EConvertError(std::string("key file: \"") + token + "\" expected");
    };
    while (i < tokens.size()) {
        if (LowerCase(next("key")) != "key")
            throw EConvertError("key file: only key statements are understood");
        TKeyEntry entry;
        entry.Name = Unquoted(next("the key's name"));
        expect("{");
        // For secret "QUJD"; the word is secret, the value QUJD, and the inner loop then consumes
        // the semicolon. A clause given twice keeps its last value.
        for (std::string word = next("}"); word != "}"; word = next("}")) {
            const std::string clause = LowerCase(word);
            const std::string value = Unquoted(next("a value"));
            if (clause == "algorithm") entry.Algorithm = value;
            else if (clause == "secret") entry.Secret = value;
            // Other clauses do not change how the key signs; they are skipped.
            while (next(";") != ";") {
            }
        }
        expect(";");
        keys.push_back(std::move(entry));
    }
    return keys;
}

std::string Trimmed(const std::string& text) {
    // The carriage return counts as blank because std::getline removes only the line feed, so
    // files with CRLF line ends read the same.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A YAML value as Knot writes it: bare, or in single or double quotes.
std::string YamlValue(const std::string& text) {
    std::string value = Trimmed(text);
    // The size test keeps a single quote character from being taken as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Knot's `key:` section: a list of entries, each opened by "- id: NAME".
std::vector<TKeyEntry> KnotKeys(const std::string& text) {
    std::vector<TKeyEntry> keys;
    std::istringstream lines(text);
    std::string line;
    bool inKeySection = false;
    while (std::getline(lines, line)) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (Trimmed(line).empty()) continue;
        // Indentation decides: an unindented line opens a section, and any but "key:" ends the key
        // section. The blank test above guarantees that front() has a character to read.
        const bool topLevel = !std::isspace(static_cast<unsigned char>(line.front()));
        if (topLevel) {
            inKeySection = Trimmed(line) == "key:";
            continue;
        }
        if (!inKeySection) continue;
        std::string item = Trimmed(line);
        // The dash opens a new entry, and the rest of the line is then read like any other field.
        if (item.starts_with("- ")) {
            keys.emplace_back();
            item = Trimmed(item.substr(2));
        }
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) throw EConvertError("key file: a line of the key section has no \"name:\"");
        // Without an entry, keys.back() below would be undefined behaviour.
        if (keys.empty()) throw EConvertError("key file: the key section's entries must start with \"- id:\"");
        const std::string field = Trimmed(item.substr(0, colon));
        const std::string value = YamlValue(item.substr(colon + 1));
        if (field == "id") keys.back().Name = value;
        else if (field == "algorithm") keys.back().Algorithm = value;
        else if (field == "secret") keys.back().Secret = value;
    }
    return keys;
}

bool IsKnotSyntax(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const std::string trimmed = Trimmed(line);
        // The first line with content decides, so "key:" must come first for KnotKeys to be
        // chosen. An empty file goes to BindKeys, which returns no keys.
        if (!trimmed.empty()) return trimmed == "key:";
    }
    return false;
}

}  // namespace

std::string TsigAlgorithmName(TTsigAlgorithm algorithm) {
    for (const TAlgorithmRow& row : Algorithms)
        if (row.Algorithm == algorithm) return row.Name;
    return "hmac-sha256";
}

std::optional<TTsigAlgorithm> TsigAlgorithmFromName(const std::string& name) {
    const std::string plain = LowerCase(WithoutTrailingDot(name));
    for (const TAlgorithmRow& row : Algorithms)
        if (plain == row.Name) return row.Algorithm;
    return std::nullopt;
}

TTsigKey TsigKeyFromText(const std::string& text) {
    // Base64 has no ":", so the secret is what follows the last one.
    const std::size_t last = text.rfind(':');
    if (last == std::string::npos) throw EConvertError("TSIG key must be [ALGORITHM:]NAME:SECRET");
    const std::string front = text.substr(0, last);
    const std::size_t first = front.find(':');
    TKeyEntry entry;
    // "my.key:QUJD" has front "my.key" without a colon, so the algorithm defaults to hmac-sha256;
    // "hmac-sha512:my.key:QUJD" splits at both colons.
    entry.Algorithm = first == std::string::npos ? "hmac-sha256" : front.substr(0, first);
    entry.Name = first == std::string::npos ? front : front.substr(first + 1);
    entry.Secret = text.substr(last + 1);
    // With "a:b:c:QUJD" the name would be "b:c", which means one part too many.
    if (entry.Name.find(':') != std::string::npos) throw EConvertError("TSIG key must be [ALGORITHM:]NAME:SECRET");
    return KeyOf(entry);
}

TTsigKey TsigKeyFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw EConvertError("cannot read TSIG key file " + path);
    std::ostringstream content;
    // An empty file sets the fail bit on content, but str() still returns an empty text, which
    // ends in the "holds no key" error.
    content << file.rdbuf();
    const std::string text = content.str();
    const std::vector<TKeyEntry> keys = IsKnotSyntax(text) ? KnotKeys(text) : BindKeys(text);
    if (keys.empty()) throw EConvertError("TSIG key file " + path + " holds no key");
    if (keys.size() > 1)
        throw EConvertError("TSIG key file " + path + " holds " + std::to_string(keys.size()) +
                            " keys: give a file with exactly one");
    try {
        return KeyOf(keys.front());
    } catch (const EConvertError& error) {
        // KeyOf does not know the file, so its path is added here.
        throw EConvertError(path + ": " + error.Message());
    }
}

}  // namespace quenvar
