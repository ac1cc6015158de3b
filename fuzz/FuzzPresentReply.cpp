// libFuzzer target: the text forms of the records that
// TIdQuenvar::ProcessReply collects from arbitrary bytes.
//
// Input layout: byte 0's low bit picks the pass as in fuzz_process_reply (set:
// the identifier checked against the reply's own, results cleared first;
// clear: unchecked). Byte 0's upper seven bits are a number: modulo 6 it picks
// the one form that a record is written in (0 the zone-file line, 1 the data
// alone and why they are generic, 2 +multiline's data, 3 dig's tabbed columns,
// 4 the same without TTL and class and in +multiline's form, 5 the window's
// line and what is malformed); divided by 6 (0 to 21) it picks the record,
// modulo the number of records collected. The rest is the reply. JSON is
// fuzz_reply_json's part.
//
// A record's text does not depend on the records before it, so one form of
// one record an input keeps each run short, and any of a reply's first 22
// records can be the one written.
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
    const unsigned choice = data[0] >> 1;
    const auto form = static_cast<TForm>(choice % FormCount);
    const int recordChoice = static_cast<int>(choice / FormCount);
    SharedResolver& shared = SharedResolver::Get();
    TIdQuenvar& resolver = shared.Resolver;
    shared.Process(data + 1, size - 1, checkId);

    const int count = resolver.Results.Count();
    if (count > 0) {
        volatile std::size_t sink = RecordInForm(resolver.Results.Items(recordChoice % count), form);
        (void)sink;
    }
    shared.Reset();
    return 0;
}
