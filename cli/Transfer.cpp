// The command line's zone transfer. The resolver hands over each message as
// it arrives and keeps none of its records; they are written out at once, so
// that memory does not grow with the zone.

#include "Transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ctime>
#include <string>

#include "Cli.h"
#include "DigLayout.h"
#include "JsonOutput.h"
#include "LookupText.h"
#include "MessageHeader.h"
#include "RecordText.h"
#include "TextEscapes.h"
#include "WindowLine.h"

namespace quenvar::cli {

namespace {

std::string ServerText(const TIdQuenvar& resolver) { return resolver.Host + " port " + std::to_string(resolver.Port); }

// A transfer that the server answered with an error status, named as the
// header line of a lookup names it (NOTAUTH, REFUSED): the library's own text
// calls most codes "Unknown Error", and a transfer shows no header.
EIdServerError NamedRefusal(const EIdServerError& refusal) {
    return EIdServerError(refusal.RCode(),
                          "Zone transfer failed: the server answered with status " + RCodeName(refusal.RCode()));
}

// Writes the records of a transfer in one output format while they arrive,
// with what opens and closes them, and keeps the progress line.
class TTransferWriter {
public:
    TTransferWriter(const TIdQuenvar& resolver, TOutputFormat format, const TLayoutChoices& layout, std::ostream& out,
                    std::ostream* progress)
        : resolver_(resolver), format_(format), layout_(layout), out_(out), progress_(progress) {}

    void Begin() {
        if (format_ != TOutputFormat::Json) return;
        // One document, written as the records come: the records stand in
        // "answerRRs", as every record of a transfer is an answer.
        out_ << "{\"server\":" << JsonStringText(EscapeCharacterString(resolver_.Host)) << ",\"port\":" << resolver_.Port
             << ",\"answerRRs\":[";
    }

    // The zone records (the answers) of the message just read. A record cut
    // short stops the transfer: what follows it cannot be trusted. The
    // progress line goes before the records are written, so that on a
    // terminal no record is glued to it.
    void TakeMessage(const TTransferProgress& progress) {
        last_ = progress;
        const int end = progress.FirstOfMessage + progress.AnswersOfMessage;
        for (int i = progress.FirstOfMessage; i < end; ++i) {
            if (const TResultRecord& record = resolver_.Results.Items(i); IsCutShort(record)) {
                cutShort_ = CutShortText(record, "its message");
                throw EAbort(cutShort_);
            }
        }
        EraseProgress();
        for (int i = progress.FirstOfMessage; i < end; ++i) Write(resolver_.Results.Items(i));
        if (progress_ != nullptr && !progress.Complete) {
            out_.flush();
            *progress_ << ";; " << progress.Records << " records, " << progress.Messages << " messages, "
                       << progress.Bytes << " bytes" << std::flush;
            progressShown_ = true;
        }
    }

    void EraseProgress() {
        if (!progressShown_) return;
        *progress_ << "\r\x1b[K" << std::flush;
        progressShown_ = false;
    }

    // Closes the output; the summary only for a transfer that completed.
    void End(bool complete, std::chrono::milliseconds elapsed) {
        if (format_ == TOutputFormat::Json) {
            out_ << "],\"transport\":" << JsonStringText(TransportName(resolver_.ReplyTransport))
                 << ",\"complete\":" << (complete ? "true" : "false");
            // The status of a refusal, under the member name of a lookup's document.
            if (rcode_) out_ << ",\"RCODE\":" << *rcode_;
            if (complete)
                out_ << ",\"xfrSize\":{\"records\":" << last_.Records << ",\"messages\":" << last_.Messages
                     << ",\"bytes\":" << last_.Bytes << "},\"queryTimeMs\":" << elapsed.count();
            out_ << "}\n";
        } else if (format_ == TOutputFormat::ZoneFile && complete && layout_.Stats) {
            TExchangeFacts facts;
            facts.QueryTimeMs = elapsed.count();
            facts.Server = resolver_.Host;
            facts.Port = resolver_.Port;
            facts.Transport = TransportName(resolver_.ReplyTransport);
            facts.When = std::time(nullptr);
            out_ << ExchangeLines(facts) << ";; XFR size: " << last_.Records << " records (messages "
                 << last_.Messages << ", bytes " << last_.Bytes << ")\n";
        }
    }

    const std::string& CutShort() const { return cutShort_; }
    // The server answered the transfer with this error status.
    void Refused(int rcode) { rcode_ = rcode; }

private:
    void Write(const TResultRecord& record) {
        switch (format_) {
            case TOutputFormat::Json:
                out_ << (written_ > 0 ? "," : "") << RecordJsonText(record, TSection::Answer);
                break;
            case TOutputFormat::Short:
                out_ << PresentData(record) << '\n';
                break;
            case TOutputFormat::Window:
                if (std::string line = WindowLine(record); !line.empty()) out_ << line << '\n';
                break;
            case TOutputFormat::ZoneFile:
                // Every record of a transfer is an answer. The records stream,
                // so no column can be measured: dig's tabs, on a terminal too.
                if (!layout_.Answer) break;
                if (written_ == 0 && layout_.Comments) out_ << ";; ANSWER SECTION:\n";
                out_ << TabbedRecordLine(RecordFields(record, LineForm(layout_)), LineForm(layout_)) << '\n';
                break;
        }
        ++written_;
    }

    const TIdQuenvar& resolver_;
    TOutputFormat format_;
    TLayoutChoices layout_;
    std::ostream& out_;
    std::ostream* progress_;
    TTransferProgress last_;
    int written_ = 0;
    bool progressShown_ = false;
    std::string cutShort_;
    std::optional<int> rcode_;
};

}  // namespace

std::unique_ptr<TSOARecord> ZoneRecord(const TCliOptions& options) {
    if (!options.Serial) return nullptr;
    auto soa = std::make_unique<TSOARecord>();
    soa->RecordType = qtSOA;
    soa->TypeCode = QueryTypeCode(qtSOA);
    soa->RecordClass = options.QueryClass;
    soa->Name = options.Name;
    soa->Serial = *options.Serial;
    return soa;
}

int RunTransfer(TIdQuenvar& resolver, const TCliOptions& options, std::ostream& out, std::ostream& err,
                std::ostream* progress, const TRunReportingErrors& runReportingErrors) {
    const std::unique_ptr<TSOARecord> zoneRecord = ZoneRecord(options);
    TTransferWriter writer(resolver, options.Format, options.Layout, out, progress);
    writer.Begin();
    resolver.TransferTimeLimit = options.TransferTimeLimit;
    resolver.OnTransferMessage = [&writer](const TTransferProgress& told) { writer.TakeMessage(told); };

    const auto started = std::chrono::steady_clock::now();
    int status = runReportingErrors([&] {
        try {
            resolver.Resolve(options.Name, zoneRecord.get(), options.QueryClass);
        } catch (const EIdServerError& refusal) {
            writer.EraseProgress();
            writer.Refused(refusal.RCode());
            throw NamedRefusal(refusal);
        } catch (...) {
            writer.EraseProgress();
            throw;
        }
        writer.EraseProgress();
    });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    resolver.OnTransferMessage = nullptr;

    if (!writer.CutShort().empty()) {
        err << "quenvar-cli: malformed reply from " << ServerText(resolver) << ": " << writer.CutShort() << "\n";
        status = ExitLookupFailed;
    }
    writer.End(status == ExitLookupRan, elapsed);
    return status;
}

}  // namespace quenvar::cli
