#include "TsigKey.h"

#include "Exceptions.h"

namespace quenvar {

// Placeholder until TSIG lands: the key forms are refused.
std::string TsigAlgorithmName(TTsigAlgorithm) { return "hmac-sha256"; }
std::optional<TTsigAlgorithm> TsigAlgorithmFromName(const std::string&) { return std::nullopt; }
TTsigKey TsigKeyFromText(const std::string&) { throw EConvertError("TSIG keys are not supported yet"); }
TTsigKey TsigKeyFromFile(const std::string&) { throw EConvertError("TSIG keys are not supported yet"); }

}  // namespace quenvar
