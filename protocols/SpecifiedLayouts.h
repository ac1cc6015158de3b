#pragma once
// The layouts of the types that have a class of their own (Records.h), in
// the order of the data on the wire: the registry's rows name them, and the
// classes decode and describe their members by them, with each field's kind
// known when compiled. The member names are those of the classes.

#include "RecordFields.h"

namespace quenvar::layouts {

using enum TFieldKind;

inline constexpr TFieldSpec AddressLayout[] = {{"IPAddress", IPv4Address}};
inline constexpr TFieldSpec HostNameLayout[] = {{"HostName", DomainName}};
inline constexpr TFieldSpec SoaLayout[] = {{"PrimaryNameServer", DomainName}, {"ResponsibleMailbox", DomainName},
                                           {"Serial", UInt32},  {"Refresh", UInt32}, {"Retry", UInt32},
                                           {"Expire", UInt32},  {"MinimumTTL", UInt32}};
inline constexpr TFieldSpec WksLayout[] = {{"IPAddress", IPv4Address}, {"Protocol", UInt8},
                                           {"BitMap", ServiceBitMap}};
inline constexpr TFieldSpec HinfoLayout[] = {{"CPU", CharacterString}, {"OS", CharacterString}};
inline constexpr TFieldSpec MinfoLayout[] = {{"ResponsibleMailbox", DomainName}, {"ErrorMailbox", DomainName}};
inline constexpr TFieldSpec MxLayout[] = {{"Preference", UInt16}, {"ExchangeServer", DomainName}};
inline constexpr TFieldSpec TextLayout[] = {{"Text", CharacterStrings}};
inline constexpr TFieldSpec Ipv6Layout[] = {{"IPv6Address", IPv6Address}};

}  // namespace quenvar::layouts
