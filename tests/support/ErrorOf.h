#pragma once
// The message of a call's exception, for tables of failing cases.

#include <string>

#include "Exceptions.h"

namespace quenvar::testing {

// The message of what call raises; empty when it returns normally.
template <typename Call>
std::string ErrorOf(Call call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

}  // namespace quenvar::testing
