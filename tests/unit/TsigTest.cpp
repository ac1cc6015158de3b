// TSIG signing and checking against what other implementations send: dig's
// signed queries are signed again by TsigSign to the same bytes, and knotd's
// signed replies to them verify, for every algorithm. Around them, the
// replies and transfer streams that must not pass, each for its own reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ErrorOf.h"
#include "Hmac.h"
#include "IdQuenvar.h"
#include "Tsig.h"
#include "WireReader.h"
#include "WireWriter.h"

namespace quenvar {
namespace {

using testing::ErrorOf;

// A query that `dig -y ALG:NAME:SECRET @127.0.0.1 -p PORT www.tsig.test A` sent
// (EDNS with a cookie, then the TSIG), and knotd's signed answer to it, which
// knew the key for the zone tsig.test.
struct KnownAnswer {
    const char* Algorithm;
    const char* KeyName;
    const char* Secret;  // a throwaway key
    // The whole DNS message in hex, from the ID to the end of the TSIG record, without the length
    // prefix that TCP would add.
    const char* Query;
    const char* Reply;
};

// The first query shows the layout: ID ee08 and an additional count of 2, for the EDNS record and
// the TSIG. In the TSIG, 002f is the data length of 47, 00006b388b19 the time, 012c the fudge of
// 300 s and 0014 the MAC size of 20. The MAC follows, then the ID again, error 0 and no other
// data. Sha256() takes its entry by position, so a new entry must not move it.
const KnownAnswer KnownAnswers[] = {
    {"hmac-sha1", "sha1.key", "dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5Q=",
         "ee08012000010000000000020377777704747369670474657374000001000100002904d000000000000c000a0008bb96"
         "48177a20e2080473686131036b65790000fa00ff00000000002f09686d61632d736861310000006b388b19012c001445"
         "27a77accd9859d7bbdaa27c8cdae27b3bb1033ee0800000000",
         "ee088500000100010000000203777777047473696704746573740000010001c00c0001000100000e100004c000025000"
         "002904d00000000000000473686131036b65790000fa00ff00000000002f09686d61632d736861310000006b388b1901"
         "2c00143cdc20b00c6c847f8c73c17f5b056028960e68b5ee0800000000"},
    {"hmac-sha224", "sha224.key", "lpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLU=",
         "3a02012000010000000000020377777704747369670474657374000001000100002904d000000000000c000a00086a1a"
         "7ec8698a863806736861323234036b65790000fa00ff0000000000390b686d61632d7368613232340000006b388b1901"
         "2c001c5652fb5bfb74076f1eed72193f2af741593f32452c03729492425f6b3a0200000000",
         "3a028500000100010000000203777777047473696704746573740000010001c00c0001000100000e100004c000025000"
         "002904d000000000000006736861323234036b65790000fa00ff0000000000390b686d61632d7368613232340000006b"
         "388b19012c001cde6da931312ca464021e695775ba9138c8259b92ed7ce4405f3920b63a0200000000"},
    {"hmac-sha256", "sha256.key", "nZ6foKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7w=",
         "a1fa012000010000000000020377777704747369670474657374000001000100002904d000000000000c000a0008cf9b"
         "e3f6d243a0b706736861323536036b65790000fa00ff00000000003d0b686d61632d7368613235360000006b388b1901"
         "2c002095ac11f978dbf5a5cfd46f7dfa4e92dbd607f38ff20e53444cd2566becc55f24a1fa00000000",
         "a1fa8500000100010000000203777777047473696704746573740000010001c00c0001000100000e100004c000025000"
         "002904d000000000000006736861323536036b65790000fa00ff00000000003d0b686d61632d7368613235360000006b"
         "388b19012c00206afb6325e56dcc846446a56e9ac73bc110e7e26154cdbf74c5b705c3d8b7dd4ea1fa00000000"},
    {"hmac-sha384", "sha384.key", "pKWmp6ipqqusra6vsLGys7S1tre4ubq7vL2+v8DBwsM=",
         "03e7012000010000000000020377777704747369670474657374000001000100002904d000000000000c000a0008db0d"
         "7978fda43dcd06736861333834036b65790000fa00ff00000000004d0b686d61632d7368613338340000006b388b1901"
         "2c0030bdca541397b21636bd4d2ac59fd938e8b54162a7debf903f1915ab6a2b835d5f9ffe512770c66808c8b78cba1f"
         "5d22bd03e700000000",
         "03e78500000100010000000203777777047473696704746573740000010001c00c0001000100000e100004c000025000"
         "002904d000000000000006736861333834036b65790000fa00ff00000000004d0b686d61632d7368613338340000006b"
         "388b19012c00309505c1785a72ed6c2166fa4e8c67fdeb1263b561b96f68d8b8c217984169751eb95cc5b630176cd8b9"
         "b3003e5c29027303e700000000"},
    {"hmac-sha512", "sha512.key", "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIyco=",
         "cd3a012000010000000000020377777704747369670474657374000001000100002904d000000000000c000a0008f99a"
         "5a965337b2b906736861353132036b65790000fa00ff00000000005d0b686d61632d7368613531320000006b388b1901"
         "2c0040358a9148a4a5cbfb246683ca6e1fc52b63a967ffe92d5240f98b2f03b53ee4ffeead80bff79b8012bce57cf5bc"
         "24acfa3f6f2c97d902844678c4297e022360dfcd3a00000000",
         "cd3a8500000100010000000203777777047473696704746573740000010001c00c0001000100000e100004c000025000"
         "002904d000000000000006736861353132036b65790000fa00ff00000000005d0b686d61632d7368613531320000006b"
         "388b19012c004084a7a44c4959c89d3c6685971904ab3f10f055b78c26a31fb039063c58c5ee474ea7e15fab7c1fc491"
         "9e197cf004e9403326663d2d508c97137f855ba8c19e3bcd3a00000000"},
};

// knotd's answer to a query signed with a key it does not know: NOTAUTH, and
// BADKEY in an unsigned TSIG.
constexpr const char* BadKeyReply =
    "7484810900010000000000020377777704747369670474657374000001000100002904d000000000000006736861323536036b6579"
    "0000fa00ff00000000001d0b686d61632d7368613235360000006b388b0c012c0000748400110000";

// Goes through the -y form, so the parser of key texts is used on the way and a key it misreads
// would fail the known answers.
TTsigKey KeyOf(const KnownAnswer& known) {
    return TsigKeyFromText(std::string(known.Algorithm) + ":" + known.KeyName + ":" + known.Secret);
}

// Where a message's TSIG record begins: its owner, the key name, then TYPE 250 and CLASS ANY.
std::size_t TsigStart(const TBytes& message, const TTsigKey& key) {
    // EncodeDomainName leaves out the root label, so the closing zero byte is added here and
    // wherever else a name is written.
    TBytes owner = EncodeDomainName(key.Name);
    owner.push_back(0);
    // With type and class behind it, the pattern does not match a mere mention of the key's name
    // elsewhere in the message.
    for (const std::uint8_t b : {0x00, 0xFA, 0x00, 0xFF}) owner.push_back(b);
    // The last match is taken because a TSIG is the last record of its message.
    const auto at = std::find_end(message.begin(), message.end(), owner.begin(), owner.end());
    // Throws, because an offset past the end would make the helpers built on it read outside the
    // message.
    if (at == message.end()) throw std::runtime_error("no TSIG record in the fixture");
    return static_cast<std::size_t>(at - message.begin());
}

// The fields of a TSIG record at start, as offsets into the message.
struct TsigLayout {
    std::size_t DataLength;  // RDLENGTH
    std::size_t Time;        // time signed, 48 bits
    std::size_t MacSize;
    std::size_t Mac;
};

TsigLayout LayoutAt(std::size_t start, const TTsigKey& key) {
    // Behind the owner name and its zero byte stand type, class, TTL and data length, 2 + 2 + 4 +
    // 2 = 10 bytes. For sha256.key with hmac-sha256 the data begin at start + 22, the time is at
    // start + 35, the MAC size at start + 43 and the MAC at start + 45.
    const std::size_t data = start + EncodeDomainName(key.Name).size() + 1 + 10;
    const std::size_t time = data + EncodeDomainName(TsigAlgorithmName(key.Algorithm)).size() + 1;
    // The data length is the last 2 bytes before the data. Time (6 bytes) and fudge (2) precede
    // the MAC size, which takes 2 bytes itself.
    return {data - 2, time, time + 8, time + 10};
}

TBytes MacOf(const TBytes& message, const TTsigKey& key) {
    const TsigLayout at = LayoutAt(TsigStart(message, key), key);
    // The size is read from the message and not taken from the algorithm, so the result is what
    // the sender really put there.
    const std::size_t size = TWireReader(message).Word(static_cast<std::int64_t>(at.MacSize));
    return TBytes(message.begin() + static_cast<std::ptrdiff_t>(at.Mac),
                  message.begin() + static_cast<std::ptrdiff_t>(at.Mac + size));
}

std::uint64_t TimeOf(const TBytes& message, const TTsigKey& key) {
    const TsigLayout at = LayoutAt(TsigStart(message, key), key);
    const TWireReader wire(message);
    // The 48 bits are read as a high word and a low double word. The cast comes before the shift,
    // since a shift by 32 would overflow an int.
    return static_cast<std::uint64_t>(wire.Word(static_cast<std::int64_t>(at.Time))) << 32 |
           wire.DWord(static_cast<std::int64_t>(at.Time + 2));
}

void AddToArCount(TBytes& message, int change) {
    // The additional count stands at offset 10 of the header. The sum is made as an int, so that
    // -1 works: a count of 2 becomes 1.
    PutWord(message, 10, static_cast<std::uint16_t>(TWireReader(message).Word(10) + change));
}

TBytes WithoutTsig(const TBytes& message, const TTsigKey& key) {
    // Cutting at the start of the TSIG removes just that record because it is the last. With the
    // count lowered as well, these are the bytes the signer had before it signed.
    TBytes plain(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(TsigStart(message, key)));
    AddToArCount(plain, -1);
    return plain;
}

TEST(TsigKnownAnswers, DigsQueriesSignAgainToTheSameBytes) {
    for (const KnownAnswer& known : KnownAnswers) {
        const TTsigKey key = KeyOf(known);
        const TBytes query = FromHex(known.Query);
        TBytes signedAgain = WithoutTsig(query, key);
        // TsigSign adds the record to the message in place and returns the MAC. The signing time
        // comes from the captured query, as any other time would give another MAC.
        const TBytes mac = TsigSign(signedAgain, key, TimeOf(query, key));
        // Equal bytes cover more than the MAC: the fudge, the original ID and the raised
        // additional count must agree too. Hex makes a difference readable.
        EXPECT_EQ(ToHex(signedAgain), ToHex(query)) << known.Algorithm;
        EXPECT_EQ(ToHex(mac), ToHex(MacOf(query, key))) << known.Algorithm;
        EXPECT_EQ(mac.size(), TsigMacSize(key.Algorithm)) << known.Algorithm;
    }
}

TEST(TsigKnownAnswers, KnotsRepliesVerifyWithinTheFudge) {
    for (const KnownAnswer& known : KnownAnswers) {
        const TTsigKey key = KeyOf(known);
        const TBytes query = FromHex(known.Query);
        const TBytes reply = FromHex(known.Reply);
        const std::uint64_t signedAt = TimeOf(reply, key);
        // Both edges belong to the allowed span: 300 s away still passes, while the table of
        // changed replies shows 301 s refused.
        for (const std::uint64_t now : {signedAt, signedAt - 300, signedAt + 300})
            EXPECT_EQ(ErrorOf([&] { TsigVerifyReply(reply, key, MacOf(query, key), now); }), "")
                << known.Algorithm << " at " << now;
    }
}

TEST(TsigKnownAnswers, KnotsReplySignsAgainToTheSameMac) {
    // The reply as a server signs it: with the query's MAC in front.
    for (const KnownAnswer& known : KnownAnswers) {
        const TTsigKey key = KeyOf(known);
        const TBytes query = FromHex(known.Query);
        const TBytes reply = FromHex(known.Reply);
        TBytes signedAgain = WithoutTsig(reply, key);
        // The fourth argument is the MAC of the request, which a reply's MAC covers before the
        // message itself. A query has none, so the test of dig's queries leaves it out.
        TsigSign(signedAgain, key, TimeOf(reply, key), MacOf(query, key));
        EXPECT_EQ(ToHex(signedAgain), ToHex(reply)) << known.Algorithm;
    }
}

// A change to knotd's hmac-sha256 reply, and what the check must say of it.
struct ReplyCase {
    const char* Name;
    // Gets the key that signed the reply, even where OtherKey is set, because the key's name is
    // needed to find the TSIG record.
    std::function<void(TBytes& reply, const TTsigKey& key)> Change;
    const char* Error;  // a part of the error; empty: the reply passes
    // Seconds added to the reply's signing time to get the clock of the check; a positive value
    // means that the reply is older than the clock.
    std::int64_t ClockOffset = 0;
    const char* OtherKey = nullptr;  // checked with this key (-y form) instead
};

// The third entry of KnownAnswers, counted from 0.
const KnownAnswer& Sha256() { return KnownAnswers[2]; }

// Cuts the MAC at its end or pads it with zero bytes, then corrects both lengths that depend on
// it. The message stays well formed, so the check must refuse it for the size of its MAC and not
// for broken records.
void ChangeMacSize(TBytes& reply, const TTsigKey& key, std::size_t size) {
    const TsigLayout at = LayoutAt(TsigStart(reply, key), key);
    const std::size_t old = TWireReader(reply).Word(static_cast<std::int64_t>(at.MacSize));
    if (size < old) {
        reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(at.Mac + size),
                    reply.begin() + static_cast<std::ptrdiff_t>(at.Mac + old));
    } else {
        reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(at.Mac + old), size - old, 0);
    }
    // The offsets taken before the change still hold, since both length fields stand in front of
    // the MAC.
    PutWord(reply, at.MacSize, static_cast<std::uint16_t>(size));
    const std::uint16_t length = TWireReader(reply).Word(static_cast<std::int64_t>(at.DataLength));
    // With a MAC cut from 32 to 16 bytes, the data length of 61 becomes 61 + 16 - 32 = 45.
    PutWord(reply, at.DataLength, static_cast<std::uint16_t>(length + size - old));
}

const ReplyCase ReplyCases[] = {
    {"as knotd sent it", [](TBytes&, const TTsigKey&) {}, ""},
    {"one bit of the MAC changed",
     [](TBytes& reply, const TTsigKey& key) { reply[LayoutAt(TsigStart(reply, key), key).Mac + 5] ^= 1; },
     "TSIG check failed: the MAC of the reply is wrong (BADSIG)"},
    {"one bit of the answer changed", [](TBytes& reply, const TTsigKey&) { reply[46] ^= 1; }, "(BADSIG)"},
    {"MAC truncated to half its size (allowed)",
     [](TBytes& reply, const TTsigKey& key) { ChangeMacSize(reply, key, 16); }, ""},
    {"MAC truncated below half its size",
     [](TBytes& reply, const TTsigKey& key) { ChangeMacSize(reply, key, 15); },
     "a MAC truncated to 15 bytes, shorter than allowed (BADTRUNC)"},
    {"MAC longer than the algorithm's",
     [](TBytes& reply, const TTsigKey& key) { ChangeMacSize(reply, key, 33); },
     "a MAC of 33 bytes, longer than hmac-sha256's 32"},
    {"two TSIG records",
     [](TBytes& reply, const TTsigKey& key) {
         // Copied out first, because a vector must not insert a range of its own elements.
         const TBytes record(reply.begin() + static_cast<std::ptrdiff_t>(TsigStart(reply, key)), reply.end());
         reply.insert(reply.end(), record.begin(), record.end());
         // The count must include the second record. Without this the copy would be stray bytes
         // behind the last record, which is another error.
         AddToArCount(reply, 1);
     },
     "a TSIG record that is not the last record of the message"},
    {"a record behind the TSIG",
     [](TBytes& reply, const TTsigKey&) {
         // A complete A record: root owner, type 1, class 1, TTL 0, length 4 and the address
         // 127.0.0.1.
         for (const std::uint8_t b : {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x7F, 0x00,
                                      0x00, 0x01})
             reply.push_back(b);
         // Makes the added bytes a counted record; the next case adds a byte without raising the
         // count and expects a different error.
         AddToArCount(reply, 1);
     },
     "a TSIG record that is not the last record of the message"},
    {"bytes behind the TSIG", [](TBytes& reply, const TTsigKey&) { reply.push_back(0); }, "bytes after the TSIG record"},
    {"cut inside the TSIG", [](TBytes& reply, const TTsigKey&) { reply.pop_back(); }, "ends inside its records"},
    {"TSIG removed", [](TBytes& reply, const TTsigKey& key) { reply = WithoutTsig(reply, key); },
     "TSIG check failed: the reply is not signed"},
    {"signed 301 s before this clock", [](TBytes&, const TTsigKey&) {},
     "the reply was signed 301 s away from this clock, more than its fudge of 300 s (BADTIME)", 301},
    {"signed 301 s after this clock", [](TBytes&, const TTsigKey&) {}, "signed 301 s away", -301},
    {"checked with a key of another name", [](TBytes&, const TTsigKey&) {},
     "the reply is signed with the key sha256.key, not other.key", 0,
     "hmac-sha256:other.key:nZ6foKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7w="},
    {"checked with another algorithm", [](TBytes&, const TTsigKey&) {},
     "the reply is signed with hmac-sha256, not hmac-sha512", 0,
     "hmac-sha512:sha256.key:nZ6foKGio6SlpqeoqaqrrK2ur7CxsrO0tba3uLm6u7w="},
    {"checked with another secret", [](TBytes&, const TTsigKey&) {}, "(BADSIG)", 0,
     "hmac-sha256:sha256.key:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="},
};

TEST(TsigVerifyReply, TableOfChangedReplies) {
    const TTsigKey key = KeyOf(Sha256());
    const TBytes requestMac = MacOf(FromHex(Sha256().Query), key);
    for (const ReplyCase& c : ReplyCases) {
        TBytes reply = FromHex(Sha256().Reply);
        // Read before the change, which may remove the TSIG that holds the time. A negative offset
        // wraps as an unsigned number, and the sum wraps back to the time minus 301.
        const std::uint64_t now = TimeOf(reply, key) + static_cast<std::uint64_t>(c.ClockOffset);
        c.Change(reply, key);
        // The reply stays signed with the first key; only the checking side gets the other one.
        const TTsigKey checkedWith = c.OtherKey != nullptr ? TsigKeyFromText(c.OtherKey) : key;
        const std::string error = ErrorOf([&] { TsigVerifyReply(reply, checkedWith, requestMac, now); });
        // An expected error of "" needs a comparison of its own, because find would report the
        // empty string in any text.
        if (*c.Error == '\0') EXPECT_EQ(error, "") << c.Name;
        else EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
    }
}

TEST(TsigVerifyReply, ARequestMacOfAnotherQueryFails) {
    const TTsigKey key = KeyOf(Sha256());
    const TBytes reply = FromHex(Sha256().Reply);
    TBytes otherMac = MacOf(FromHex(Sha256().Query), key);
    // One flipped bit stands for the MAC of another query. The reply is untouched and its time is
    // right, so the failure shows that a reply is tied to the query it answers.
    otherMac[0] ^= 1;
    EXPECT_NE(ErrorOf([&] { TsigVerifyReply(reply, key, otherMac, TimeOf(reply, key)); }).find("(BADSIG)"),
              std::string::npos);
}

TEST(TsigVerifyReply, TheServersRefusalIsNamedByItsTsigError) {
    const TTsigKey key = KeyOf(Sha256());
    try {
        // The time is the one signed in the reply, so the clock cannot be the reason for the
        // refusal. The reply's TSIG has a MAC size of 0 and error 0x11, which is 17, BADKEY; the
        // error must name that and not complain of a missing signature.
        TsigVerifyReply(FromHex(BadKeyReply), key, TBytes(32, 0), 0x6B388B0C);
        // Reached when nothing was thrown. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "a BADKEY reply passed";
    } catch (const EIdTsigError& error) {
        EXPECT_EQ(error.Message(),
                  "the server refused the TSIG key: BADKEY (the server does not know the key by that name and "
                  "algorithm)");
    }
}

TEST(TsigErrorName, NamesTheCodes) {
    EXPECT_EQ(TsigErrorName(tsig::BadSig), "BADSIG");
    EXPECT_EQ(TsigErrorName(tsig::BadKey), "BADKEY");
    EXPECT_EQ(TsigErrorName(tsig::BadTime), "BADTIME");
    EXPECT_EQ(TsigErrorName(tsig::BadTrunc), "BADTRUNC");
    EXPECT_EQ(TsigErrorName(0), "NOERROR");
    EXPECT_EQ(TsigErrorName(21), "BADALG");
    // A code without a name in the table comes out as its number.
    EXPECT_EQ(TsigErrorName(23), "error 23");
}

// A zone transfer's stream, signed here the way RFC 8945 (5.3.1) tells a
// server to: written apart from the product's code, so that the two check
// each other.
class StreamSigner {
public:
    // The chain of MACs starts with that of the request, so the verifier must be given the same
    // one.
    StreamSigner(TTsigKey key, TBytes requestMac) : key_(std::move(key)), priorMac_(std::move(requestMac)) {}

    // The message as it goes out: signed, or only added to the next MAC.
    TBytes Next(TBytes message, bool sign, std::uint64_t now) {
        if (!sign) {
            // Kept whole, because the MAC of the next signed message has to cover it.
            unsignedSince_.push_back(message);
            return message;
        }
        if (first_) {
            first_ = false;
            // The first message is signed like an ordinary reply, over the request's MAC and all
            // the fields of its TSIG. The later ones use the shorter form below.
            priorMac_ = TsigSign(message, key_, now, priorMac_);
            return message;
        }
        THmac hmac(HashFor(key_.Algorithm), key_.Secret);
        TBytes length;
        // The earlier MAC goes in with its 16-bit length in front, the way it stands in a TSIG
        // record.
        AppendWord(length, static_cast<std::uint16_t>(priorMac_.size()));
        hmac.Add(length);
        hmac.Add(priorMac_);
        // In the order in which they were sent, each as it went out. They are forgotten
        // afterwards, since the next MAC covers only what follows this message.
        for (const TBytes& before : unsignedSince_) hmac.Add(before);
        unsignedSince_.clear();
        // The message goes in before its TSIG is added and while its additional count still leaves
        // that record out.
        hmac.Add(message);
        TBytes timers;
        // From the second message on, the MAC covers just the time and the fudge of the TSIG's
        // fields. The 48-bit time is written as its high 16 and low 32 bits.
        AppendWord(timers, static_cast<std::uint16_t>(now >> 32));
        AppendDWord(timers, static_cast<std::uint32_t>(now));
        AppendWord(timers, tsig::Fudge);
        hmac.Add(timers);
        // Has to be set before AppendRecord, which writes this value as the record's MAC. It is
        // also what the next signed message starts from.
        priorMac_ = hmac.Finish();
        AppendRecord(message, now);
        return message;
    }

private:
    static THmacHash HashFor(TTsigAlgorithm algorithm) {
        return algorithm == TTsigAlgorithm::HmacSha256 ? THmacHash::Sha256 : THmacHash::Sha512;
    }

    void AppendRecord(TBytes& message, std::uint64_t now) const {
        // The data are built first, because their length is written in front of them.
        TBytes data = EncodeDomainName(TsigAlgorithmName(key_.Algorithm));
        data.push_back(0);
        AppendWord(data, static_cast<std::uint16_t>(now >> 32));
        AppendDWord(data, static_cast<std::uint32_t>(now));
        AppendWord(data, tsig::Fudge);
        AppendWord(data, static_cast<std::uint16_t>(priorMac_.size()));
        data.insert(data.end(), priorMac_.begin(), priorMac_.end());
        // The original ID, taken from the first two bytes of the message.
        AppendWord(data, TWireReader(message).Word(0));
        // The error code, 0 here; the next word is the length of the other data, of which there
        // are none.
        AppendWord(data, 0);
        AppendWord(data, 0);
        TBytes owner = EncodeDomainName(key_.Name);
        owner.push_back(0);
        message.insert(message.end(), owner.begin(), owner.end());
        AppendWord(message, tsig::RecordType);
        AppendWord(message, tsig::ClassAny);
        AppendDWord(message, 0);
        AppendWord(message, static_cast<std::uint16_t>(data.size()));
        message.insert(message.end(), data.begin(), data.end());
        // Comes after the MAC is made, as the MAC covers the count without the TSIG.
        AddToArCount(message, 1);
    }

    TTsigKey key_;
    // The request's MAC until a message has been signed, then the MAC of the last signed message.
    TBytes priorMac_;
    // The messages sent without a TSIG since the last signed one, oldest first.
    std::vector<TBytes> unsignedSince_;
    bool first_ = true;
};

// Message number of a transfer: a response with one A record 10.0.0.number.
TBytes TransferMessage(int number) {
    TBytes message = FromHex("4a4f 8400 0000 0001 0000 0000  00 0001 0001 00000e10 0004 0a000000");
    // The number makes the messages differ, so a MAC over the wrong ones does not match by chance.
    // It has to fit in one byte; the longest stream here has 102 messages.
    message.back() = static_cast<std::uint8_t>(number);
    return message;
}

// A fixed clock, so the results do not depend on the day the tests run.
constexpr std::uint64_t StreamTime = 1800000000;

struct StreamCase {
    const char* Name;
    int Messages;
    std::function<bool(int)> Signed;  // whether message number (from 1) is signed
    const char* Error;                // a part of the error; empty: the stream passes
    // Messages are numbered from 1, so 0 changes none.
    int Corrupted = 0;                // this message gets one bit of its MAC changed
};

// With messages 1 and 101 signed, 2 to 100 are 99 in a row without a TSIG, which is still allowed.
// With 102 in place of 101, message 101 is the 100th and is refused on arrival, before the signed
// one comes. In the last case 1, 3 and 6 are signed, so the wrong MAC also has to cover messages 4
// and 5.
const StreamCase StreamCases[] = {
    {"every message signed", 5, [](int) { return true; }, ""},
    {"unsigned messages between signed ones", 7, [](int n) { return n == 1 || n == 4 || n == 7; }, ""},
    {"99 unsigned in a row", 101, [](int n) { return n == 1 || n == 101; }, ""},
    {"100 unsigned in a row", 102, [](int n) { return n == 1 || n == 102; },
     "message 101 of the transfer is the 100th in a row without a TSIG"},
    {"the first message unsigned", 3, [](int n) { return n != 1; }, "the reply is not signed"},
    {"the last message unsigned", 4, [](int n) { return n != 4; }, "the last 1 messages of the transfer are not signed"},
    {"a later message's MAC wrong", 5, [](int) { return true; }, "the MAC of message 3 of the transfer is wrong (BADSIG)", 3},
    {"a later MAC wrong after unsigned ones", 6, [](int n) { return n % 3 == 0 || n == 1; },
     "the MAC of message 6 of the transfer is wrong", 6},
};

TEST(TsigVerifier, TableOfTransferStreams) {
    const TTsigKey key = KeyOf(Sha256());
    // Any value will do, as long as the signer and the verifier start from the same one.
    const TBytes requestMac(32, 0x5A);
    for (const StreamCase& c : StreamCases) {
        StreamSigner signer(key, requestMac);
        TTsigVerifier verifier(key, requestMac);
        // The first error ends the stream, and so the text found is that of the earliest message
        // refused.
        const std::string error = ErrorOf([&] {
            for (int n = 1; n <= c.Messages; ++n) {
                // Message n is signed n seconds ahead of the verifier's clock. Even 102 s is well
                // within the fudge of 300 s, so time refuses none of them.
                TBytes message = signer.Next(TransferMessage(n), c.Signed(n), StreamTime + n);
                // The original ID, the error and the other length take the last 6 bytes, so the
                // MAC ends at size - 7 and this is its last byte but one. The signer's own copy of
                // the MAC stays right, as with a change on the way.
                if (n == c.Corrupted) message[message.size() - 8] ^= 1;
                verifier.Add(message, StreamTime);
            }
            // Unsigned messages at the end can be noticed only here, when no signed one can follow
            // any more.
            verifier.Finish();
        });
        if (*c.Error == '\0') EXPECT_EQ(error, "") << c.Name;
        else EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
    }
}

TEST(TsigVerifier, AStreamMacLeavingOutTheUnsignedMessagesFails) {
    // A signer that forgets the unsigned message in between: its MAC is not
    // the one over the whole stream.
    const TTsigKey key = KeyOf(Sha256());
    const TBytes requestMac(32, 0x5A);
    StreamSigner signer(key, requestMac);
    // Starts from the same key and the same request MAC as the other signer.
    StreamSigner forgetful(key, requestMac);
    TTsigVerifier verifier(key, requestMac);
    verifier.Add(signer.Next(TransferMessage(1), true, StreamTime), StreamTime);
    // Signs the same first message at the same time, which gives both signers the same earlier
    // MAC. The result is not needed. What differs at message 3 is then just the unsigned message
    // that this signer has not seen.
    forgetful.Next(TransferMessage(1), true, StreamTime);
    // Accepted for now, since an unsigned message is checked with the next signed one.
    verifier.Add(signer.Next(TransferMessage(2), false, StreamTime), StreamTime);
    EXPECT_NE(ErrorOf([&] { verifier.Add(forgetful.Next(TransferMessage(3), true, StreamTime), StreamTime); })
                  .find("the MAC of message 3 of the transfer is wrong"),
              std::string::npos);
}

TEST(TsigVerifier, AStreamThatFailedOnceStaysFailed) {
    const TTsigKey key = KeyOf(Sha256());
    const TBytes requestMac(32, 0x5A);
    StreamSigner signer(key, requestMac);
    TTsigVerifier verifier(key, requestMac);
    TBytes first = signer.Next(TransferMessage(1), true, StreamTime);
    // Flips a bit in the last byte but one of the MAC; the same step further down restores it.
    first[first.size() - 8] ^= 1;
    EXPECT_THROW(verifier.Add(first, StreamTime), EIdTsigError);
    first[first.size() - 8] ^= 1;
    // Even the right message is refused now, and so is the end.
    EXPECT_EQ(ErrorOf([&] { verifier.Add(first, StreamTime); }),
              "TSIG check failed: an earlier message of the transfer failed its check");
    // The end must fail as well, or a caller that ignored the earlier error could take the
    // transfer for complete.
    EXPECT_THROW(verifier.Finish(), EIdTsigError);
}

}  // namespace
}  // namespace quenvar
