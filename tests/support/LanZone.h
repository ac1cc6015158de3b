#pragma once
// The zone lan as hex wire data for transfer replies: its questions and a few
// records, names uncompressed so that any message can hold any record.

#include <string>

namespace quenvar::testing {

inline const std::string kLan = "03 6C616E 00";
inline const std::string kAxfrQuestion = kLan + "00FC 0001";
inline const std::string kIxfrQuestion = kLan + "00FB 0001";
inline const std::string kWww = "03 777777" + kLan + "0001 0001 00000E10 0004 C0000201";     // www.lan A 192.0.2.1
inline const std::string kMail = "04 6D61696C" + kLan + "0001 0001 00000E10 0004 C0000219";  // mail.lan A 192.0.2.25

// The SOA of lan with the given serial (empty server and mailbox names).
std::string LanSoa(unsigned serial);

inline const std::string kSoa5 = LanSoa(5);

}  // namespace quenvar::testing
