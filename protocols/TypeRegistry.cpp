// The registry's rows: one per TYPE, with the layout of its data. A type
// whose fields are of kinds that exist already is added here and nowhere
// else: decoding, its fields and every output form follow its layout.

#include "TypeRegistry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "IdQuenvar.h"
#include "SpecifiedLayouts.h"

namespace quenvar {

namespace {

using enum TFieldKind;
using namespace layouts;

// Each instance has the one signature that TRecordType::Create wants, whatever class it makes, so
// a constexpr row can hold its address. The pointer converts to the base class on return, and the
// caller owns the record.
template <typename Record>
std::unique_ptr<TResultRecord> Make() {
    return std::make_unique<Record>();
}

// The other layouts (SpecifiedLayouts.h has those of the specified
// classes), in the order of the data on the wire.
constexpr TFieldSpec RpLayout[] = {{"Mailbox", DomainName}, {"TextName", DomainName}};
constexpr TFieldSpec AfsdbLayout[] = {{"Subtype", UInt16}, {"Hostname", DomainName}};
constexpr TFieldSpec RtLayout[] = {{"Preference", UInt16}, {"IntermediateHost", DomainName}};
// LocTextOrder below holds positions in this array, counted from 0: 4, 5 and 6 are Latitude,
// Longitude and Altitude, then 1, 2 and 3 the size and the two precisions. Version, at 0, is not
// among them. A field moved or added here means new numbers there.
constexpr TFieldSpec LocLayout[] = {{"Version", VersionZero},        {"Size", LocPrecision},
                                    {"HorizontalPrecision", LocPrecision}, {"VerticalPrecision", LocPrecision},
                                    {"Latitude", LocLatitude},       {"Longitude", LocLongitude},
                                    {"Altitude", LocAltitude}};
// The zone file writes latitude, longitude and altitude first (RFC 1876, 3).
constexpr std::uint8_t LocTextOrder[] = {4, 5, 6, 1, 2, 3};
constexpr TFieldSpec AplLayout[] = {{"Items", AddressPrefixes}};
constexpr TFieldSpec NidLayout[] = {{"Preference", UInt16}, {"NodeID", Locator64}};
// A 32-bit locator has the size and the dotted text form of an IPv4 address, so that kind serves
// for it.
constexpr TFieldSpec L32Layout[] = {{"Preference", UInt16}, {"Locator32", IPv4Address}};
constexpr TFieldSpec L64Layout[] = {{"Preference", UInt16}, {"Locator64", Locator64}};
constexpr TFieldSpec LpLayout[] = {{"Preference", UInt16}, {"FQDN", DomainName}};
constexpr TFieldSpec SrvLayout[] = {{"Priority", UInt16}, {"Weight", UInt16}, {"Port", UInt16}, {"Target", DomainName}};
constexpr TFieldSpec NaptrLayout[] = {{"Order", UInt16},          {"Preference", UInt16},
                                      {"Flags", CharacterString}, {"Services", CharacterString},
                                      {"Regexp", CharacterString}, {"Replacement", DomainName}};
constexpr TFieldSpec KxLayout[] = {{"Preference", UInt16}, {"Exchanger", DomainName}};
// No length stands before the certificate: it is whatever the data hold after the five fixed bytes
// (2 + 2 + 1), so it has to stay last.
constexpr TFieldSpec CertLayout[] = {{"CertificateType", UInt16}, {"KeyTag", UInt16}, {"Algorithm", UInt8},
                                     {"Certificate", Base64ToEnd}};
constexpr TFieldSpec DnameLayout[] = {{"Target", DomainName}};
// DS and CDS share this layout, so a change here reaches both rows.
constexpr TFieldSpec DsLayout[] = {{"KeyTag", UInt16}, {"Algorithm", UInt8}, {"DigestType", UInt8}, {"Digest", HexToEnd}};
constexpr TFieldSpec SshfpLayout[] = {{"Algorithm", UInt8}, {"FingerprintType", UInt8}, {"Fingerprint", HexToEnd}};
// The gateway's form is the one the gateway type, two fields before it, says.
constexpr TFieldSpec IpseckeyLayout[] = {{"Precedence", UInt8}, {"GatewayType", UInt8}, {"Algorithm", UInt8},
                                         {"Gateway", IpsecGateway}, {"PublicKey", Base64ToEnd}};
// SIG and RRSIG share this layout. The fields before the signer's name take 18 bytes (2 + 1 + 1 +
// 4 + 4 + 4 + 2), and the signature is what remains after that name. The KeyTag here is a number
// on the wire, unlike the one in DnskeyLayout.
constexpr TFieldSpec SignatureLayout[] = {{"TypeCovered", TypeCode},     {"Algorithm", UInt8},
                                          {"Labels", UInt8},             {"OriginalTTL", UInt32},
                                          {"SignatureExpiration", Time}, {"SignatureInception", Time},
                                          {"KeyTag", UInt16},            {"SignersName", UncompressedName},
                                          {"Signature", Base64ToEnd}};
constexpr TFieldSpec NsecLayout[] = {{"NextDomainName", UncompressedName}, {"Types", TypeBitMaps}};
// KEY, DNSKEY and CDNSKEY share this layout. KeyTag can follow a field that runs to the end of the
// data because the record does not carry it: the tag is computed from the data, not read from
// them.
constexpr TFieldSpec DnskeyLayout[] = {{"Flags", UInt16},           {"Protocol", UInt8}, {"Algorithm", UInt8},
                                       {"PublicKey", Base64ToEnd}, {"KeyTag", KeyTag}};
constexpr TFieldSpec DhcidLayout[] = {{"Digest", Base64ToEnd}};
// On the wire the salt and the hashed name each begin with a length byte, which is why other
// fields can follow them. Only the bit maps take the rest of the data.
constexpr TFieldSpec Nsec3Layout[] = {{"HashAlgorithm", UInt8}, {"Flags", UInt8},
                                      {"Iterations", UInt16},   {"Salt", Salt},
                                      {"NextHashedOwnerName", HashedName}, {"Types", TypeBitMaps}};
constexpr TFieldSpec Nsec3ParamLayout[] = {{"HashAlgorithm", UInt8}, {"Flags", UInt8}, {"Iterations", UInt16},
                                           {"Salt", Salt}};
// TLSA and SMIMEA share this layout.
constexpr TFieldSpec TlsaLayout[] = {{"CertificateUsage", UInt8}, {"Selector", UInt8}, {"MatchingType", UInt8},
                                     {"CertificateAssociationData", HexToEnd}};
constexpr TFieldSpec OpenpgpkeyLayout[] = {{"PublicKey", Base64ToEnd}};
constexpr TFieldSpec CsyncLayout[] = {{"Serial", UInt32}, {"Flags", UInt16}, {"Types", TypeBitMaps}};
constexpr TFieldSpec ZonemdLayout[] = {{"Serial", UInt32}, {"Scheme", UInt8}, {"HashAlgorithm", UInt8},
                                       {"Digest", HexToEnd}};
// SVCB and HTTPS share this layout.
constexpr TFieldSpec SvcbLayout[] = {{"Priority", UInt16}, {"Target", UncompressedName}, {"Params", SvcParams}};
constexpr TFieldSpec Eui48Layout[] = {{"Address", EUI48}};
constexpr TFieldSpec Eui64Layout[] = {{"Address", EUI64}};
constexpr TFieldSpec UriLayout[] = {{"Priority", UInt16}, {"Weight", UInt16}, {"Target", TextToEnd}};
// The tag has its own length byte on the wire and the value has none, so the value is all that
// follows the tag.
constexpr TFieldSpec CaaLayout[] = {{"Flags", UInt8}, {"Tag", Tag}, {"Value", TextToEnd}};

// Plain goes with the rows whose layout is empty, Generic with those that have a layout but no
// record class of their own. A type that gains a layout has to move from the first to the second.
constexpr auto Plain = Make<TResultRecord>;
constexpr auto Generic = Make<TGenericRecord>;

// In ascending code order. Every assigned type has its row, so that each
// is named by its mnemonic wherever a type is written (bit maps, the
// question, a record's line) and read back from it, as dig does; those
// without a layout (obsolete, experimental, the meta types TKEY and TSIG,
// the question-only types) keep their data in the generic form.
constexpr TRecordType Types[] = {
    {1, "A", AddressLayout, Make<TARecord>, true},
    {2, "NS", HostNameLayout, Make<TNSRecord>},
    {3, "MD", HostNameLayout, Generic},
    {4, "MF", HostNameLayout, Generic},
    {5, "CNAME", HostNameLayout, Make<TNAMERecord>},
    {6, "SOA", SoaLayout, Make<TSOARecord>},
    {7, "MB", HostNameLayout, Generic},
    {8, "MG", HostNameLayout, Generic},
    {9, "MR", HostNameLayout, Generic},
    {10, "NULL", {}, Plain},
    {11, "WKS", WksLayout, Make<TWKSRecord>, true},
    {12, "PTR", HostNameLayout, Make<TPTRRecord>},
    {13, "HINFO", HinfoLayout, Make<THINFORecord>},
    {14, "MINFO", MinfoLayout, Make<TMINFORecord>},
    {15, "MX", MxLayout, Make<TMXRecord>},
    {16, "TXT", TextLayout, Make<TTextRecord>},
    {17, "RP", RpLayout, Generic},
    {18, "AFSDB", AfsdbLayout, Generic},
    {19, "X25", {}, Plain},
    {20, "ISDN", {}, Plain},
    {21, "RT", RtLayout, Generic},
    {22, "NSAP", {}, Plain},
    {23, "NSAP-PTR", {}, Plain},
    {24, "SIG", SignatureLayout, Generic},
    {25, "KEY", DnskeyLayout, Generic},
    {26, "PX", {}, Plain},
    {27, "GPOS", {}, Plain},
    {28, "AAAA", Ipv6Layout, Make<TAAAARecord>, true},
    {29, "LOC", LocLayout, Generic, false, LocTextOrder},
    {30, "NXT", {}, Plain},
    {31, "EID", {}, Plain},
    {32, "NIMLOC", {}, Plain},
    {33, "SRV", SrvLayout, Generic},
    {34, "ATMA", {}, Plain},
    {35, "NAPTR", NaptrLayout, Generic},
    {36, "KX", KxLayout, Generic},
    {37, "CERT", CertLayout, Generic},
    {38, "A6", {}, Plain},
    {39, "DNAME", DnameLayout, Generic},
    {40, "SINK", {}, Plain},
    {41, "OPT", {}, Plain},
    {42, "APL", AplLayout, Generic},
    {43, "DS", DsLayout, Generic},
    {44, "SSHFP", SshfpLayout, Generic},
    {45, "IPSECKEY", IpseckeyLayout, Generic},
    {46, "RRSIG", SignatureLayout, Generic},
    {47, "NSEC", NsecLayout, Generic},
    {48, "DNSKEY", DnskeyLayout, Generic},
    {49, "DHCID", DhcidLayout, Generic},
    {50, "NSEC3", Nsec3Layout, Generic},
    {51, "NSEC3PARAM", Nsec3ParamLayout, Generic},
    {52, "TLSA", TlsaLayout, Generic},
    {53, "SMIMEA", TlsaLayout, Generic},
    {55, "HIP", {}, Plain},
    {56, "NINFO", {}, Plain},
    {57, "RKEY", {}, Plain},
    {58, "TALINK", {}, Plain},
    {59, "CDS", DsLayout, Generic},
    {60, "CDNSKEY", DnskeyLayout, Generic},
    {61, "OPENPGPKEY", OpenpgpkeyLayout, Generic},
    {62, "CSYNC", CsyncLayout, Generic},
    {63, "ZONEMD", ZonemdLayout, Generic},
    {64, "SVCB", SvcbLayout, Generic},
    {65, "HTTPS", SvcbLayout, Generic},
    {66, "DSYNC", {}, Plain},
    {67, "HHIT", {}, Plain},
    {68, "BRID", {}, Plain},
    {99, "SPF", TextLayout, Generic},
    {100, "UINFO", {}, Plain},
    {101, "UID", {}, Plain},
    {102, "GID", {}, Plain},
    {103, "UNSPEC", {}, Plain},
    {104, "NID", NidLayout, Generic},
    {105, "L32", L32Layout, Generic},
    {106, "L64", L64Layout, Generic},
    {107, "LP", LpLayout, Generic},
    {108, "EUI48", Eui48Layout, Generic},
    {109, "EUI64", Eui64Layout, Generic},
    {249, "TKEY", {}, Plain},
    {250, "TSIG", {}, Plain},
    {251, "IXFR", {}, Plain},
    {252, "AXFR", {}, Plain},
    {253, "MAILB", {}, Plain},
    {254, "MAILA", {}, Plain},
    {255, "ANY", {}, Plain},
    {256, "URI", UriLayout, Generic},
    {257, "CAA", CaaLayout, Generic},
    {258, "AVC", {}, Plain},
    {259, "DOA", {}, Plain},
    {260, "AMTRELAY", {}, Plain},
    {261, "RESINFO", {}, Plain},
    {262, "WALLET", {}, Plain},
    {32768, "TA", {}, Plain},
    {32769, "DLV", {}, Plain},
};

// The binary search in FindRecordType and the order that RecordTypes promises both rest on this.
// Each row is compared with the one before it, and equal codes fail as well, so a row in the wrong
// place or a second row for 52 stops the build.
static_assert([] {
    for (std::size_t row = 1; row < std::size(Types); ++row)
        if (Types[row - 1].Code >= Types[row].Code) return false;
    return true;
}(), "rows in ascending code order, each code once");

// Codes below this bound find their row in one step: a record's type is
// looked up for every record read.
constexpr std::size_t DirectCodes = 512;

// Built at compile time from Types, so a new row needs no change here. Codes 1 to 53 have no gap,
// so 53 gives row 52; 54 has no row and stays -1; 55 gives row 53.
constexpr std::array<std::int16_t, DirectCodes> RowOfCode = [] {
    std::array<std::int16_t, DirectCodes> rows{};
    // Zero cannot mark a code without a row, since row 0 is A.
    rows.fill(-1);
    // Rows with codes past the array, such as TA at 32768, are left to the binary search.
    for (std::size_t row = 0; row < std::size(Types); ++row)
        if (Types[row].Code < DirectCodes) rows[Types[row].Code] = static_cast<std::int16_t>(row);
    return rows;
}();

// The enumerator that names a reply record of each code below the bound (qtA
// for none), taken from QueryTypes once; made on first use, so that it is
// there whatever static objects ask for it.
const std::array<TQueryRecordTypes, DirectCodes>& NamedOfCode() {
    static const std::array<TQueryRecordTypes, DirectCodes> named = [] {
        // Finding qtA in this table does not prove an A record, because codes without an
        // enumerator get it too. The TypeCode that CreateRecordForType sets beside it tells them
        // apart.
        std::array<TQueryRecordTypes, DirectCodes> made{};
        for (std::size_t code = 0; code < DirectCodes; ++code)
            made[code] = RecordTypeFromCode(static_cast<std::uint16_t>(code)).value_or(qtA);
        return made;
    }();
    return named;
}

std::string Upper(std::string_view word) {
    std::string upper(word);
    // The lambda takes an unsigned char because toupper is undefined for negative values other
    // than EOF, which bytes from 0x80 up would become where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and nobody frees
// it. Callers have to expect null for a code without a row.
const TRecordType* FindRecordType(std::uint16_t code) {
    if (code < DirectCodes) {
        const std::int16_t row = RowOfCode[code];
        return row < 0 ? nullptr : &Types[row];
    }
    // Only codes from 512 up come here. The search gives the first row whose code is not smaller,
    // which need not be a match: 600 lands on TA (32768) and is refused by the comparison, while
    // 40000 lands on the end, which must be ruled out before the row is read.
    const auto* row = std::ranges::lower_bound(Types, code, {}, &TRecordType::Code);
    return row != std::end(Types) && row->Code == code ? row : nullptr;
}

std::span<const TRecordType> RecordTypes() { return Types; }

// An unknown code and a known type without a layout both give an empty span; FindRecordType tells
// the two apart.
std::span<const TFieldSpec> LayoutOf(std::uint16_t code) {
    const TRecordType* type = FindRecordType(code);
    return type != nullptr ? type->Layout : std::span<const TFieldSpec>();
}

// TypeCodeFromWord reads either form back to the same code: 15 gives MX, and 54, which has no row,
// gives TYPE54.
std::string TypeMnemonic(std::uint16_t code) {
    if (const TRecordType* type = FindRecordType(code)) return std::string(type->Mnemonic);
    return "TYPE" + std::to_string(code);
}

// The result is never null: a code without a row gets a bare TResultRecord, the same object that
// the Plain rows make.
std::unique_ptr<TResultRecord> CreateRecordForType(std::uint16_t typeCode) {
    const TRecordType* type = FindRecordType(typeCode);
    std::unique_ptr<TResultRecord> record = type != nullptr ? type->Create() : std::make_unique<TResultRecord>();
    // Every code with an enumerator is below 256.
    if (typeCode < DirectCodes) record->RecordType = NamedOfCode()[typeCode];
    // Make passes nothing to the constructor, and TGenericRecord serves many types, so this
    // assignment is what tells a DS record from a TLSA one.
    record->TypeCode = typeCode;
    return record;
}

// Mnemonics are tried first, then the numeric form, so "mx" and "type15" both give 15. The scan
// goes through the rows one by one, as they are sorted by code and not by name.
std::optional<std::uint16_t> TypeCodeFromWord(std::string_view word) {
    // The table's mnemonics are all in upper case, so raising the word makes the comparison ignore
    // case. The digits view below points into this string, which therefore has to outlive it.
    const std::string upper = Upper(word);
    for (const TRecordType& type : Types)
        if (upper == type.Mnemonic) return type.Code;
    // TYPEnnn (RFC 3597, 5): any code, with or without a mnemonic.
    std::string_view digits = upper;
    if (!digits.starts_with("TYPE")) return std::nullopt;
    digits.remove_prefix(4);
    unsigned code = 0;
    // from_chars skips no spaces, takes no sign for an unsigned number and stops at the first
    // character that is no digit. Hence the check of end, which refuses TYPE12X. TYPE alone and
    // TYPE-1 give an error, as does a number too large for unsigned; TYPE65536 parses and falls to
    // the bound. Leading zeros pass: TYPE0015 is 15.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code > 0xFFFF)
        return std::nullopt;
    // The bound above has kept the code within 16 bits, so the cast loses nothing.
    return static_cast<std::uint16_t>(code);
}

}  // namespace quenvar
