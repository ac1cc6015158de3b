// Record objects and the one table from TYPE code to record class.

#include <string>

#include "IdQuenvar.h"

namespace quenvar {

void TResultRecord::ParseRData(const TBytes&, std::int32_t) {}

void TResultRecord::Assign(const TResultRecord& source) {
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

void TRDATARecord::ParseRData(const TBytes&, std::int32_t) {
    // Decoded from the record's own data copy; fewer than four bytes give no address.
    if (RData.size() < 4) return;
    IPAddress = std::to_string(RData[0]) + "." + std::to_string(RData[1]) + "." + std::to_string(RData[2]) + "." +
                std::to_string(RData[3]);
}

void TRDATARecord::Assign(const TResultRecord& source) {
    if (auto* address = dynamic_cast<const TARecord*>(&source)) {
        IPAddress = address->IPAddress;
        return;
    }
    TResultRecord::Assign(source);
}

std::unique_ptr<TResultRecord> CreateRecordForType(std::uint16_t typeCode) {
    switch (typeCode) {
        case 1: return std::make_unique<TARecord>();
        default: return std::make_unique<TResultRecord>();
    }
}

}  // namespace quenvar
