// libFuzzer target: the text forms of the records that
// TIdQuenvar::ProcessReply collects from arbitrary bytes.
//
// Input layout: byte 0's low bit picks the pass as in fuzz_process_reply (set:
// the identifier checked against the reply's own, results cleared first;
// clear: unchecked). Byte 0's upper bits, modulo 6, pick the one form that
// the records are written in: 0 the zone-file line, 1 the data alone and why
// they are generic, 2 +multiline's data, 3 dig's tabbed columns, 4 the same
// without TTL and class and in +multiline's form, 5 the window's line and
// what is malformed. The rest is the reply. JSON is fuzz_reply_json's part.
//
// A record's text does not depend on the records before it, so one form an
// input, and the first four records only, keep each run short: the fuzzer
// gets through many inputs a second.
//
// The only exceptions a bad reply may raise are those fuzz_process_reply
// allows; writing the records must raise none at all.

#include <cstddef>
#include <cstdint>

#include "IdQuenvar.h"
#include "MalformedData.h"
#include "MultilineText.h"
#include "RecordColumns.h"
#include "RecordText.h"
#include "SharedResolver.h"
#include "WindowLine.h"

namespace {

using namespace quenvar;
using fuzz::SharedResolver;

enum class TForm : std::uint8_t { ZoneFileLine, Data, Multiline, DigColumns, DigColumnsMultiline, WindowLine };
constexpr unsigned FormCount = 6;
constexpr int MostRecordsWritten = 4;

std::size_t RecordInForm(const TResultRecord& record, TForm form) {
    switch (form) {
        case TForm::ZoneFileLine: return PresentRecord(record).size();
        case TForm::Data: return PresentData(record).size() + GenericDataReason(record).value_or("").size();
        case TForm::Multiline: return MultilineData(record).value_or("").size();
        case TForm::DigColumns: return TabbedRecordLine(RecordFields(record)).size();
        case TForm::DigColumnsMultiline: {
            const TRecordLineForm line{.Ttl = false, .Class = false, .Multiline = true};
            return TabbedRecordLine(RecordFields(record, line), line).size();
        }
        case TForm::WindowLine: {
            const std::size_t malformed = HasMalformedData(record) ? MalformedDataText(record, "the reply").size() : 0;
            return WindowLine(record).size() + malformed;
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool checkId = (data[0] & 1) != 0;
    const auto form = static_cast<TForm>((data[0] >> 1) % FormCount);
    SharedResolver& shared = SharedResolver::Get();
    TIdQuenvar& resolver = shared.Resolver;
    shared.Process(TBytes(data + 1, data + size), checkId);

    std::size_t total = 0;
    for (int index = 0; index < resolver.Results.Count() && index < MostRecordsWritten; ++index)
        total += RecordInForm(resolver.Results.Items(index), form);
    volatile std::size_t sink = total;
    (void)sink;
    shared.Reset();
    return 0;
}
