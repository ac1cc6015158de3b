#include "CryptoModule.h"

#include <dlfcn.h>
#include <netdb.h>

#include <array>
#include <mutex>

#include "HostLookup.h"

namespace quenvar::crypto {

TTlsPeer PeerOf(const TSocketAddress& address) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(address.Raw(), address.Length, host.data(), host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return {host.data(), std::string(host.data()) + " port " + service.data()};
}

namespace {

// Where the module is, fixed when the library is built (QUENVAR_CRYPTO_MODULE_PATH
// in platform/CMakeLists.txt): the build tree's copy for a build that runs
// its tests in place, the installed one for a package. Never a path from the
// environment, which would let whoever sets it choose the code that is loaded.
constexpr const char* ModulePath = QUENVAR_CRYPTO_MODULE_PATH;
constexpr const char* ModuleName = "quenvar-crypto.so";

struct TLoaded {
    const TModuleTable* Table = nullptr;
    std::string Failure;
};

TLoaded Load() {
    // RTLD_LOCAL: GnuTLS's and nghttp2's names stay out of the program's.
    void* handle = ::dlopen(ModulePath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return {nullptr, reason != nullptr ? reason : ModulePath};
    }
    auto* entry = reinterpret_cast<TModuleEntry*>(::dlsym(handle, "quenvar_crypto_module_table"));
    if (entry == nullptr) return {nullptr, std::string(ModulePath) + " has no module table"};
    const TModuleTable* table = entry();
    if (table == nullptr || table->InterfaceVersion != ModuleInterfaceVersion)
        return {nullptr, std::string(ModulePath) + " was built for another version of Quenvar"};
    // The module stays loaded for the life of the process: sessions and
    // GnuTLS's own state outlive any one caller.
    return {table, {}};
}

}  // namespace

const TModuleTable& Module(const std::string& purpose) {
    static std::once_flag once;
    static TLoaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (loaded.Table == nullptr)
        throw EIdException(purpose + " needs " + ModuleName + ", which is not installed: " + loaded.Failure);
    return *loaded.Table;
}

}  // namespace quenvar::crypto
