/*
 * Gives a problem kind its fixed lower-case, hyphenated word through a single switch, keeping no
 * state. The words are string literals, so the returned pointer stays valid for the whole run and
 * must not be freed.
 */
#include "Trace.h"

namespace quenvar {

const char* TraceProblemKindName(TTraceProblemKind kind) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind that has no word yet.
    switch (kind) {
        case TTraceProblemKind::LameTimeout: return "lame-timeout";
        case TTraceProblemKind::LameRefused: return "lame-refused";
        case TTraceProblemKind::LameServerFailure: return "lame-servfail";
        case TTraceProblemKind::LameNotAuth: return "lame-notauth";
        case TTraceProblemKind::LameOtherError: return "lame-error";
        case TTraceProblemKind::LameNotAuthoritative: return "lame-not-authoritative";
        case TTraceProblemKind::LameReferralToItself: return "lame-referral-to-itself";
        case TTraceProblemKind::LameReferralUpwards: return "lame-referral-upwards";
        case TTraceProblemKind::AnswersDiffer: return "answers-differ";
        case TTraceProblemKind::NsSetsDiffer: return "ns-sets-differ";
        case TTraceProblemKind::SerialsDiffer: return "serials-differ";
        case TTraceProblemKind::ParentChildNsDiffer: return "parent-child-ns-differ";
        case TTraceProblemKind::MissingGlue: return "missing-glue";
        case TTraceProblemKind::GlueDiffers: return "glue-differs";
        case TTraceProblemKind::NameServerUnresolvable: return "name-server-unresolvable";
        case TTraceProblemKind::NameServerNoAddress: return "name-server-no-address";
    }
    // Reached by a value that matches no case, such as a number cast to the enum.
    return "unknown";
}

}  // namespace quenvar
