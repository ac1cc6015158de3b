// The module's one exported name: the table of what it makes.

#include "ModuleFactories.h"

// Gives callers the module's interface version and functions through one constant table, under an
// unmangled name that a symbol lookup can find.
extern "C" __attribute__((visibility("default"))) const quenvar::crypto::TModuleTable* quenvar_crypto_module_table() {
    // Entries fill the fields of TModuleTable by position, so their order must follow its
    // declaration.
    static const quenvar::crypto::TModuleTable table{quenvar::crypto::ModuleInterfaceVersion,
                                                     quenvar::crypto::CreateTlsSession,
                                                     quenvar::crypto::CreateHttp2Session, quenvar::crypto::CreateHmac,
                                                     quenvar::crypto::CreateQuicSession,
                                                     quenvar::crypto::ComputeDigest,
                                                     quenvar::crypto::VerifyDnssecSignature};
    // The table is static, so the pointer outlives the call and is not the caller's to free.
    return &table;
}
