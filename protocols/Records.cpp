// Record objects: how each decodes its data, what it copies, and which fields
// it shows.

#include "Records.h"

#include <string>

#include "Exceptions.h"
#include "IdQuenvar.h"
#include "WireReader.h"

namespace quenvar {

namespace {

// "192.168.0.1" from the four bytes at data, without leading zeros.
std::string DottedQuad(const std::uint8_t* data) {
    char text[16];
    char* out = text;
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = data[i];
        if (i > 0) *out++ = '.';
        if (byte >= 100) *out++ = static_cast<char>('0' + byte / 100);
        if (byte >= 10) *out++ = static_cast<char>('0' + byte / 10 % 10);
        *out++ = static_cast<char>('0' + byte % 10);
    }
    return std::string(text, out);
}

// ":2001:0DB8:..." from the sixteen bytes at data.
std::string FullIPv6Text(const std::uint8_t* data) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text(40, ':');
    for (int group = 0; group < 8; ++group) {
        char* out = text.data() + group * 5 + 1;
        const std::uint8_t high = data[2 * group];
        const std::uint8_t low = data[2 * group + 1];
        out[0] = Digits[high >> 4];
        out[1] = Digits[high & 0xF];
        out[2] = Digits[low >> 4];
        out[3] = Digits[low & 0xF];
    }
    return text;
}

TRecordField NameField(const char* name, const std::string& value) {
    return {.Name = name, .Kind = TFieldKind::DomainName, .Text = &value};
}

TRecordField NumberField(const char* name, std::uint32_t value) {
    return {.Name = name, .Kind = TFieldKind::Number, .Number = value};
}

TRecordField StringField(const char* name, const std::string& value) {
    return {.Name = name, .Kind = TFieldKind::CharacterString, .Text = &value};
}

TRecordField IPv4Field(const char* name, const std::string& value) {
    return {.Name = name, .Kind = TFieldKind::IPv4Address, .Text = &value};
}

}  // namespace

void TResultRecord::ParseRData(const TBytes&, std::int32_t) {}

void TResultRecord::EndData(const TWireCursor& data, std::int32_t position) {
    decoded_ = data.Position() == DataEnd(position);
}

void TResultRecord::Assign(const TResultRecord& source) {
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

void TRDATARecord::ParseRData(const TBytes&, std::int32_t) {
    // Decoded from the record's own data copy; fewer than four bytes give no address.
    if (RData.size() < 4) return;
    IPAddress = DottedQuad(RData.data());
    SetDecoded(RData.size() == 4 && RDataLength == 4);
}

void TRDATARecord::Assign(const TResultRecord& source) {
    if (auto* address = dynamic_cast<const TARecord*>(&source)) {
        IPAddress = address->IPAddress;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TRDATARecord::Fields() const { return {IPv4Field("IPAddress", IPAddress)}; }

void TNAMERecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TWireCursor data(reply, position, DataEnd(position));
    HostName = data.Name();
    EndData(data, position);
}

void TNAMERecord::Assign(const TResultRecord& source) {
    if (auto* named = dynamic_cast<const TNAMERecord*>(&source)) {
        HostName = named->HostName;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TNAMERecord::Fields() const { return {NameField("HostName", HostName)}; }

void TMXRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TWireCursor data(reply, position, DataEnd(position));
    Preference = data.Word();
    ExchangeServer = data.Name();
    EndData(data, position);
}

void TMXRecord::Assign(const TResultRecord& source) {
    if (auto* exchange = dynamic_cast<const TMXRecord*>(&source)) {
        ExchangeServer = exchange->ExchangeServer;
        Preference = exchange->Preference;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TMXRecord::Fields() const {
    return {NumberField("Preference", Preference), NameField("ExchangeServer", ExchangeServer)};
}

void TTextRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    Text.clear();
    TWireCursor data(reply, position, DataEnd(position));
    Text.reserve(data.CountCharacterStrings());
    while (!data.AtEnd()) Text.push_back(data.CharacterString());
    EndData(data, position);
}

std::vector<TRecordField> TTextRecord::Fields() const {
    return {{.Name = "Text", .Kind = TFieldKind::CharacterStrings, .Texts = &Text}};
}

void THINFORecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TTextRecord::ParseRData(reply, position);
    SetDecoded(false);
    TWireCursor data(reply, position, DataEnd(position));
    CPU = data.CharacterString();
    OS = data.CharacterString();
    EndData(data, position);
}

std::vector<TRecordField> THINFORecord::Fields() const {
    std::vector<TRecordField> fields = {StringField("CPU", CPU), StringField("OS", OS)};
    for (TRecordField& text : TTextRecord::Fields()) {
        text.InData = false;
        fields.push_back(text);
    }
    return fields;
}

void TMINFORecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TWireCursor data(reply, position, DataEnd(position));
    ResponsibleMailbox = data.Name();
    ErrorMailbox = data.Name();
    EndData(data, position);
}

std::vector<TRecordField> TMINFORecord::Fields() const {
    return {NameField("ResponsibleMailbox", ResponsibleMailbox), NameField("ErrorMailbox", ErrorMailbox)};
}

void TSOARecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TWireCursor data(reply, position, DataEnd(position));
    PrimaryNameServer = data.Name();
    ResponsibleMailbox = data.Name();
    Serial = data.DWord();
    Refresh = data.DWord();
    Retry = data.DWord();
    Expire = data.DWord();
    MinimumTTL = data.DWord();
    EndData(data, position);
}

std::vector<TRecordField> TSOARecord::Fields() const {
    return {NameField("PrimaryNameServer", PrimaryNameServer),
            NameField("ResponsibleMailbox", ResponsibleMailbox),
            NumberField("Serial", Serial),
            NumberField("Refresh", Refresh),
            NumberField("Retry", Retry),
            NumberField("Expire", Expire),
            NumberField("MinimumTTL", MinimumTTL)};
}

void TWKSRecord::ParseRData(const TBytes&, std::int32_t) {
    // Address and protocol need five bytes; fewer leave the fields empty.
    if (RData.size() < 5) return;
    IPAddress = DottedQuad(RData.data());
    Protocol = RData[4];
    BitMap.assign(RData.begin() + 5, RData.end());
    // A bit map longer than 8192 bytes would name ports past 65535: kept, but
    // the data do not say what a WKS record can say.
    SetDecoded(RData.size() == static_cast<std::size_t>(RDataLength) && BitMap.size() <= LongestBitMap);
}

std::vector<TRecordField> TWKSRecord::Fields() const {
    return {IPv4Field("IPAddress", IPAddress),
            NumberField("Protocol", Protocol),
            {.Name = "BitMap", .Kind = TFieldKind::ServiceBitMap, .Bytes = &BitMap}};
}

void TAAAARecord::ParseRData(const TBytes&, std::int32_t) {
    // Sixteen bytes make the address; bytes beyond them are not part of it.
    if (RData.size() < 16) return;
    IPv6Address = FullIPv6Text(RData.data());
    SetDecoded(RData.size() == 16 && RDataLength == 16);
}

void TAAAARecord::Assign(const TResultRecord& source) {
    if (auto* address = dynamic_cast<const TAAAARecord*>(&source)) {
        IPv6Address = address->IPv6Address;
        return;
    }
    TResultRecord::Assign(source);
}

std::vector<TRecordField> TAAAARecord::Fields() const {
    return {{.Name = "IPv6Address", .Kind = TFieldKind::IPv6Address, .Text = &IPv6Address, .Bytes = &RData}};
}

void TNameDataRecord::ParseRData(const TBytes& reply, std::int32_t position) {
    TWireCursor data(reply, position, DataEnd(position));
    HostName = data.Name();
    EndData(data, position);
}

std::vector<TRecordField> TNameDataRecord::Fields() const { return {NameField("HostName", HostName)}; }

}  // namespace quenvar
