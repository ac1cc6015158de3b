// Resolve against the scripted test server: the lines for empty input, the
// listing of A records, the emptied result box, and errors in the error box.

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "Bytes.h"
#include "Exceptions.h"
#include "Replies.h"
#include "ScriptedServer.h"
#include "WindowFixture.h"

using namespace quenvar;
using namespace quenvar::testing;

namespace {

// The hex may hold blanks between groups, as the reply in inputIsSentAsTyped does. The step
// answers one UDP query, and a list of steps is consumed in the order in which the queries arrive.
UdpStep Reply(const char* hex) { return UdpStep::Answer(FromHex(hex)); }

// A window that asks the scripted server on 127.0.0.1.
std::unique_ptr<TFormMain> WindowAsking(const ScriptedServer& server, const QString& hostName) {
    // The port is written into the server box itself, so each test that uses this helper also goes
    // through the window's splitting of "address:port". The caller scripts the server's replies
    // and keeps it alive for as long as the window may ask.
    auto form = ShowFreshWindow();
    form->LabeledEditDNSServer.setText(QString("127.0.0.1:%1").arg(server.Port()));
    form->LabeledEditHostName.setText(hostName);
    return form;
}

// What the window lists for replies::CnameThreeANsAaaa. The lines carry the owner of the A
// records, pool, although the tests ask for www: the name comes from the record and not from the
// host name box. QStringList compares element by element, so the order counts too.
const QStringList PoolLines{
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.1",
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.2",
    "TARecord: pool.quenvar.test resolves to IP address 198.51.100.3",
};
// What the window lists for replies::SingleA. Tests that click twice use it to tell the second
// answer from the first.
const QStringList WwwLine{"TARecord: www.quenvar.test resolves to IP address 192.0.2.80"};

}  // namespace

class WindowResolveTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test knows this slot by its name and calls it once, before the first test, so the
    // preparation is done before a window is created.
    void initTestCase() { PrepareApplication(); }

    void emptyInputWritesErrorLinesAndSendsNothing_data();
    void emptyInputWritesErrorLinesAndSendsNothing();
    void serverBoxTakesAPort_data();
    void serverBoxTakesAPort();
    void serverWithoutAPortIsAskedOnPort53_data();
    void serverWithoutAPortIsAskedOnPort53();
    void badPortWritesAnErrorLineAndSendsNothing_data();
    void badPortWritesAnErrorLineAndSendsNothing();
    void listsEveryARecordInOrderAndSkipsOthers();
    void aLineBreakInANameStaysInsideItsLine();
    void namesAreWrittenAsTheZoneFileLinesWriteThem_data();
    void namesAreWrittenAsTheZoneFileLinesWriteThem();
    void addressDataOfAnotherSizeAreAnErrorAndListNothing_data();
    void addressDataOfAnotherSizeAreAnErrorAndListNothing();
    void malformedRepliesNameTheEntryAndTheFaultInTheErrorBox_data();
    void malformedRepliesNameTheEntryAndTheFaultInTheErrorBox();
    void inputIsSentAsTyped();
    void escapesInTheNameAreReadAsTheCommandLineReadsThem();
    void resultBoxIsEmptiedOnEveryClick();
    void noEarlierLineIsListedForSilenceOrAnEmptyAnswer();
    void nothingListeningGoesToTheErrorBox();
    void impossibleNameGoesToTheErrorBoxAndIsNotSent();
    void nameErrorGoesToTheErrorBoxAndTheWindowStaysUsable();
    void errorBoxIsModalWithStopIconAndOneButton();
    void silentExceptionShowsNoBox();
};

// Column names and types must match the QFETCH lines of the test, which look them up by name while
// the test runs; the compiler does not check them.
void WindowResolveTest::emptyInputWritesErrorLinesAndSendsNothing_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("both empty") << "" << "" << EmptyBothLines;
    QTest::newRow("host name empty") << "127.0.0.1" << "" << QStringList{"*** Error ***", "Host name is empty."};
    QTest::newRow("server empty") << "" << "www.quenvar.test" << QStringList{"*** Error ***", "DNS Server is empty."};
}

void WindowResolveTest::emptyInputWritesErrorLinesAndSendsNothing() {
    QFETCH(QString, server);
    QFETCH(QString, hostName);
    QFETCH(QStringList, lines);
    ScriptedServer dns;
    // Were a query sent, it would be answered, so the click could not return
    // before the server had logged it.
    dns.ScriptUdp({Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, hostName);
    // Replaces the address that WindowAsking has just put in, because the rows need a server box
    // that is empty or has no port.
    form->LabeledEditDNSServer.setText(server);
    // Old text in the box shows that the error lines replace what was there: if they were
    // appended, the exact comparison below would find one line too many.
    form->Memo.setPlainText("left from before");

    form->BitBtnResolve.click();

    QCOMPARE(MemoLines(*form), lines);
    QVERIFY(dns.UdpQueries().empty());
    QVERIFY(form->AResolver.Host.empty());  // the resolver is not touched
    QVERIFY(form->AResolver.QueryType.Empty());
    QVERIFY(errors.Boxes.empty());
}

void WindowResolveTest::serverBoxTakesAPort_data() {
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QString>("serverBox");  // %1: the server's port
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4 address:port") << "127.0.0.1" << "127.0.0.1:%1" << "127.0.0.1";
    QTest::newRow("[IPv6 address]:port") << "::1" << "[::1]:%1" << "::1";
    QTest::newRow("address#port, as dig prints it") << "127.0.0.1" << "127.0.0.1#%1" << "127.0.0.1";
    QTest::newRow("IPv6 address#port") << "::1" << "::1#%1" << "::1";
}

void WindowResolveTest::serverBoxTakesAPort() {
    QFETCH(QString, listenOn);
    QFETCH(QString, serverBox);
    QFETCH(QString, host);
    // A pointer, because the constructor may throw inside the try block while the server has to
    // live on until the end of the test.
    std::unique_ptr<ScriptedServer> dns;
    try {
        dns = std::make_unique<ScriptedServer>(listenOn.toStdString());
    } catch (const std::exception& error) {
        // In a test with a table QSKIP ends only the current row, so a machine without IPv6
        // loopback still runs the IPv4 row.
        QSKIP(qPrintable(QString("no loopback for %1 here: %2").arg(listenOn, error.what())));
    }
    dns->ScriptUdp({Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = ShowFreshWindow();
    form->LabeledEditDNSServer.setText(serverBox.arg(dns->Port()));
    form->LabeledEditHostName.setText("www.quenvar.test");

    form->BitBtnResolve.click();

    QCOMPARE(MemoLines(*form), WwwLine);
    QVERIFY(errors.Boxes.empty());
    // One logged query proves that the lookup went to the port from the box, as the server listens
    // on no other port known to this test.
    QCOMPARE(dns->UdpQueries().size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(form->AResolver.Host), host);
    QCOMPARE(form->AResolver.Port, dns->Port());
}

// A name that no query can carry stops the lookup before anything is sent,
// after the server box has set the resolver's host and port: port 53 is
// never asked here, whatever listens there.
void WindowResolveTest::serverWithoutAPortIsAskedOnPort53_data() {
    QTest::addColumn<QString>("serverBox");
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4 address") << "127.0.0.1" << "127.0.0.1";
    // The whole text is the address here: "::1" must not be read as a host followed by port 1, so
    // port 53 is expected.
    QTest::newRow("bare IPv6 address") << "::1" << "::1";
    QTest::newRow("IPv6 address in brackets") << "[::1]" << "::1";
}

void WindowResolveTest::serverWithoutAPortIsAskedOnPort53() {
    QFETCH(QString, serverBox);
    QFETCH(QString, host);
    ScriptedServer dns;
    dns.ScriptUdp({Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");
    // A fresh resolver already has port 53, so checking for 53 right away would prove nothing.
    // This lookup first moves the port to the scripted server's, and the later 53 can then only
    // come from the second click.
    form->BitBtnResolve.click();  // on the scripted server's port first
    QCOMPARE(form->AResolver.Port, dns.Port());

    form->LabeledEditDNSServer.setText(serverBox);
    form->LabeledEditHostName.setText("www..quenvar.test");
    form->BitBtnResolve.click();

    QCOMPARE(QString::fromStdString(form->AResolver.Host), host);
    QCOMPARE(form->AResolver.Port, 53);
    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    // Only the start is compared; impossibleNameGoesToTheErrorBoxAndIsNotSent checks the full
    // text.
    QVERIFY(errors.Boxes[0].Text.startsWith("Invalid host name: "));
}

void WindowResolveTest::badPortWritesAnErrorLineAndSendsNothing_data() {
    QTest::addColumn<QString>("serverBox");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QStringList>("lines");
    // Port 0 and port 65536 lie just outside the two ends of the allowed range, 1 to 65535.
    QTest::newRow("port 0") << "127.0.0.1:0" << "www.quenvar.test"
                            << QStringList{"*** Error ***", "DNS Server: '0' is not a port (1 to 65535)"};
    QTest::newRow("port above 65535") << "127.0.0.1:65536" << "www.quenvar.test"
                                      << QStringList{"*** Error ***", "DNS Server: '65536' is not a port (1 to 65535)"};
    QTest::newRow("port that is no number") << "localhost:dns" << "www.quenvar.test"
                                            << QStringList{"*** Error ***", "DNS Server: 'dns' is not a port (1 to 65535)"};
    // A colon with nothing after it counts as a bad port, not as a missing one, so the lookup does
    // not fall back to port 53.
    QTest::newRow("empty port after brackets") << "[::1]:" << "www.quenvar.test"
                                               << QStringList{"*** Error ***", "DNS Server: '' is not a port (1 to 65535)"};
    // The port is valid here; the brackets are what is refused, because they may hold only an IPv6
    // address. The message therefore quotes the whole text of the box.
    QTest::newRow("IPv4 address in brackets") << "[127.0.0.1]:53" << "www.quenvar.test"
                                              << QStringList{"*** Error ***",
                                                             "DNS Server: '[127.0.0.1]:53' is not an IPv6 address in "
                                                             "brackets."};
    // Both faults are reported by one click, under a single heading and with the server's line
    // first.
    QTest::newRow("bad port and no host name") << "127.0.0.1:0" << ""
                                               << QStringList{"*** Error ***",
                                                              "DNS Server: '0' is not a port (1 to 65535)",
                                                              "Host name is empty."};
}

void WindowResolveTest::badPortWritesAnErrorLineAndSendsNothing() {
    QFETCH(QString, serverBox);
    QFETCH(QString, hostName);
    QFETCH(QStringList, lines);
    TErrorBoxRecorder errors;
    // No scripted server is needed. That nothing was looked up shows in the resolver, whose host
    // and port must still have the values of a fresh window: empty and 53.
    auto form = ShowFreshWindow();
    form->LabeledEditDNSServer.setText(serverBox);
    form->LabeledEditHostName.setText(hostName);
    form->Memo.setPlainText("left from before");

    form->BitBtnResolve.click();

    QCOMPARE(MemoLines(*form), lines);
    QVERIFY(errors.Boxes.empty());
    QVERIFY(form->AResolver.Host.empty());  // the resolver is not touched
    QCOMPARE(form->AResolver.Port, 53);
}

void WindowResolveTest::listsEveryARecordInOrderAndSkipsOthers() {
    ScriptedServer dns;
    // The reply mixes the A records with a CNAME, an NS and an AAAA record, and only the three A
    // records may become lines.
    dns.ScriptUdp({Reply(replies::CnameThreeANsAaaa)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();

    QCOMPARE(MemoLines(*form), PoolLines);
    QVERIFY(errors.Boxes.empty());
    // One A question for the name, class IN, recursion desired.
    const std::vector<TBytes> queries = dns.UdpQueries();
    QCOMPARE(queries.size(), std::size_t{1});
    // The first two bytes are the query's ID, which is not fixed, so the comparison starts behind
    // them. The size check above must come first, or queries[0] might not exist.
    const TBytes question(queries[0].begin() + 2, queries[0].end());
    // Read in order: flags 0100 (recursion desired), one question and three zero counts, then the
    // labels 03 www, 07 quenvar and 04 test, the closing 00, type 0001 (A) and class 0001 (IN).
    QCOMPARE(ToHex(question), std::string("0100000100000000000003777777077175656e7661720474657374000001"
                                          "0001"));
    QCOMPARE(form->AResolver.Host, std::string("127.0.0.1"));
}

// The line break is written as \010, as quenvar-cli --window writes it, so
// the record cannot show up as two lines, the second one forged.
void WindowResolveTest::aLineBreakInANameStaysInsideItsLine() {
    ScriptedServer dns;
    dns.ScriptUdp({Reply(replies::OwnerWithLineBreak)});
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();

    // In the C++ string "\\010" is a backslash and three digits. The number is decimal, as in zone
    // files: 10 is the line feed.
    QCOMPARE(MemoLines(*form),
             QStringList{"TARecord: evil\\010line.quenvar.test resolves to IP address 192.0.2.80"});
}

// Each reply's owner is a name of its own, and its line says so: the window
// escapes names exactly as the zone-file lines of quenvar-cli do.
void WindowResolveTest::namesAreWrittenAsTheZoneFileLinesWriteThem_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a line break") << QString(replies::OwnerWithLineBreak)
                                  << QStringList{"TARecord: evil\\010line.quenvar.test resolves to IP address 192.0.2.80"};
    // This name really holds a backslash followed by 010. The backslash is doubled in the output,
    // so the line differs from that of the row above and the two names cannot be confused.
    QTest::newRow("the four characters \\010")
        << QString(replies::OwnerWithBackslash010)
        << QStringList{"TARecord: evil\\\\010line.quenvar.test resolves to IP address 192.0.2.80"};
    QTest::newRow("a label that would forge the rest of the line")
        << QString(replies::OwnerForgingALine)
        << QStringList{"TARecord: x\\032resolves\\032to\\032IP\\032address\\0326\\.6\\.6\\.6.quenvar.test resolves to "
                       "IP address 192.0.2.80"};
}

void WindowResolveTest::namesAreWrittenAsTheZoneFileLinesWriteThem() {
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    ScriptedServer dns;
    // The temporary string lives until the end of the whole statement, so the pointer stays valid
    // while Reply converts the hex.
    dns.ScriptUdp({Reply(reply.toStdString().c_str())});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();

    QCOMPARE(MemoLines(*form), lines);
    QVERIFY(errors.Boxes.empty());
}

// Address data of a size the type does not allow make the reply malformed,
// as quenvar-cli reports it: an error box, and no line, not even for the
// good records beside it.
void WindowResolveTest::addressDataOfAnotherSizeAreAnErrorAndListNothing_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("error");
    // The %1 stays open in the table, because the port is known only once the test has started its
    // server; the test fills it in when it compares the text.
    const QString prefix = "Malformed reply from 127.0.0.1 port %1: ";
    QTest::newRow("A of 5 bytes after a good one")
        << QString(replies::AOfFiveBytes)
        << prefix + "the data of the A record of www.quenvar.test. in the reply are 5 bytes long, where A data are 4 "
                    "bytes.";
    QTest::newRow("A of 3 bytes")
        << QString(replies::AOfThreeBytes)
        << prefix + "the data of the A record of www.quenvar.test. in the reply are 3 bytes long, where A data are 4 "
                    "bytes.";
    // The window lists no AAAA records and nothing from this section, yet a wrong size here spoils
    // the whole reply as well.
    QTest::newRow("AAAA of 17 bytes in the additional section")
        << QString(replies::AAAAOfSeventeenBytes)
        << prefix + "the data of the AAAA record of ns1.quenvar.test. in the reply are 17 bytes long, where AAAA "
                    "data are 16 bytes.";
    // Here the stated length is right for an A record, but the reply ends after 2 of the 4 bytes,
    // which gives a message of its own.
    QTest::newRow("A cut short by the end of the reply")
        << QString(replies::ACutShort)
        << prefix + "the data of the A record of www.quenvar.test. run past the end of the reply (RDLENGTH 4, 2 "
                    "bytes present)";
}

void WindowResolveTest::addressDataOfAnotherSizeAreAnErrorAndListNothing() {
    QFETCH(QString, reply);
    QFETCH(QString, error);
    ScriptedServer dns;
    // The second step is for the second click, which shows that a malformed reply does not stop
    // the next lookup.
    dns.ScriptUdp({Reply(reply.toStdString().c_str()), Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");
    form->Memo.setPlainText("left from before");

    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(errors.Boxes[0].Caption, QString("Quenvar"));
    QCOMPARE(errors.Boxes[0].Text, error.arg(dns.Port()));
    QCOMPARE(MemoLines(*form), QStringList{});

    // The window stays usable.
    form->BitBtnResolve.click();
    // Still one box: the count covers the whole test, so a second error would make it two.
    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(MemoLines(*form), WwwLine);
}

// A reply whose counts lie, or whose names cannot be read, is the resolver's
// error: the box shows its text, then which entry and what is wrong with it.
void WindowResolveTest::malformedRepliesNameTheEntryAndTheFaultInTheErrorBox_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("textEnd");
    QTest::newRow("a header alone that counts three answers")
        << "0000 8180 0001 0003 0000 0000" << "Invalid Packet Size 2 (Names.cpp, line "
        << ") (question 1: the reply ends before it, after 12 bytes; its header counts 1 question, 3 answer, "
           "0 authority and 0 additional records)";
    // The question ends at 34 (0x22), where the owner's label and the pointer back to it begin.
    QTest::newRow("owner pointers in a loop")
        << "0000 8180 0001 0001 0000 0000 03777777 077175656e766172 0474657374 00 0001 0001"
           "01 61 C022 0001 0001 00000e10 0004 c0000250"
        << "Invalid Packet Size 3. "
        << "(answer record 1, in its owner name: compression pointers form a loop)";
}

void WindowResolveTest::malformedRepliesNameTheEntryAndTheFaultInTheErrorBox() {
    QFETCH(QString, reply);
    QFETCH(QString, textStart);
    QFETCH(QString, textEnd);
    ScriptedServer dns;
    dns.ScriptUdp({Reply(reply.toStdString().c_str())});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QVERIFY2(errors.Boxes[0].Text.startsWith(textStart), qPrintable(errors.Boxes[0].Text));
    QVERIFY2(errors.Boxes[0].Text.endsWith(textEnd), qPrintable(errors.Boxes[0].Text));
    QCOMPARE(MemoLines(*form), QStringList{});
}

// The scripted reply spells the question in lower case, and its record's owner c00c is a pointer
// to offset 12, where that question's name starts. The listed line is therefore in lower case,
// although the box and the query have capitals.
void WindowResolveTest::inputIsSentAsTyped() {
    ScriptedServer dns;
    // The answer names " www.quenvar.test" in its question: the letter case of
    // a name may differ between query and reply, its bytes may not.
    dns.ScriptUdp({Reply("0000 8180 0001 0001 0000 0000"
                         "0420777777 077175656e766172 0474657374 00 0001 0001"
                         "c00c 0001 0001 00000e10 0004 c0000250")});
    auto form = WindowAsking(dns, " WwW.Quenvar.test");

    form->BitBtnResolve.click();

    const std::vector<TBytes> queries = dns.UdpQueries();
    QCOMPARE(queries.size(), std::size_t{1});
    // No trimming, no case change: the leading blank is part of the first label.
    const TBytes name(queries[0].begin() + 12, queries[0].end() - 4);
    // The first length byte is 04, not 03, because the blank (20) counts as part of the label; 57
    // 77 57 keeps the typed "WwW", and 51 the capital Q.
    QCOMPARE(ToHex(name), std::string("0420577757075175656e766172047465737400"));
    // The reply's owner is the question's name, blank included: written \032.
    QCOMPARE(MemoLines(*form), QStringList{"TARecord: \\032www.quenvar.test resolves to IP address 192.0.2.80"});
}

// "a\.b" in the host name box is the one label "a.b", as quenvar-cli and dig
// take it, and the result line writes it so; a bad escape goes to the error
// box, and nothing is sent for it.
void WindowResolveTest::escapesInTheNameAreReadAsTheCommandLineReadsThem() {
    ScriptedServer dns;
    dns.ScriptUdp({Reply("0000 8180 0001 0001 0000 0000"
                         "03612e62 077175656e766172 0474657374 00 0001 0001"
                         "c00c 0001 0001 00000e10 0004 c0000250")});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "a\\.b.quenvar.test");

    form->BitBtnResolve.click();

    const std::vector<TBytes> queries = dns.UdpQueries();
    QCOMPARE(queries.size(), std::size_t{1});
    const TBytes name(queries[0].begin() + 12, queries[0].end() - 4);
    QCOMPARE(ToHex(name), std::string("03612e62077175656e766172047465737400"));
    QCOMPARE(MemoLines(*form), QStringList{"TARecord: a\\.b.quenvar.test resolves to IP address 192.0.2.80"});

    form->LabeledEditHostName.setText("a\\256.quenvar.test");
    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QVERIFY(errors.Boxes[0].Text.startsWith("Invalid host name: \\256 is over \\255"));
    QCOMPARE(dns.UdpQueries().size(), std::size_t{1});
}

void WindowResolveTest::resultBoxIsEmptiedOnEveryClick() {
    ScriptedServer dns;
    // Two replies are enough for three clicks, as the last click has an empty host name and sends
    // nothing.
    dns.ScriptUdp({Reply(replies::CnameThreeANsAaaa), Reply(replies::SingleA)});
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();
    QCOMPARE(MemoLines(*form), PoolLines);
    form->BitBtnResolve.click();
    QCOMPARE(MemoLines(*form), WwwLine);
    form->LabeledEditHostName.clear();
    form->BitBtnResolve.click();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. Lists with a single element need none.
    QCOMPARE(MemoLines(*form), (QStringList{"*** Error ***", "Host name is empty."}));
}

// The resolver keeps its records when no reply comes or the reply has none;
// the window must not list them as the answer to the new lookup.
void WindowResolveTest::noEarlierLineIsListedForSilenceOrAnEmptyAnswer() {
    ScriptedServer dns;
    // One step per click: an answer with records, silence, and an answer without records. The
    // order matters, since the first must leave records in the resolver that the other two could
    // wrongly show.
    dns.ScriptUdp({Reply(replies::CnameThreeANsAaaa), UdpStep::Silent(), Reply(replies::NoRecords)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");

    form->BitBtnResolve.click();
    QCOMPARE(MemoLines(*form), PoolLines);

    form->AResolver.WaitingTime = 200;  // silence is expected: no need to wait long
    form->BitBtnResolve.click();
    // The number in the line is the WaitingTime set above, so the two must be changed together.
    QCOMPARE(MemoLines(*form), QStringList{"DNS Server did not answer within 200 ms."});

    // Back to a long wait, so that a slow machine does not turn the empty answer into the line for
    // silence.
    form->AResolver.WaitingTime = 5000;
    form->BitBtnResolve.click();
    // An answer without records is no error: the box is just empty, with neither a line nor a
    // message.
    QCOMPARE(MemoLines(*form), QStringList{});

    QCOMPARE(dns.UdpQueries().size(), std::size_t{3});
    QVERIFY(errors.Boxes.empty());
}

// No server on the port: the socket error, not the line for a silent server
// (quenvar-cli --window does the same).
void WindowResolveTest::nothingListeningGoesToTheErrorBox() {
    TErrorBoxRecorder errors;
    auto form = ShowFreshWindow();
    form->LabeledEditDNSServer.setText(QString("127.0.0.1:%1").arg(UnusedUdpPort()));
    form->LabeledEditHostName.setText("www.quenvar.test");

    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    // 111 is the number Linux gives to a refused connection, so the expected text holds for that
    // platform. The number and the message are parted by \r\n.
    QCOMPARE(errors.Boxes[0].Text, QString("Socket Error # 111\r\nConnection refused."));
    QCOMPARE(MemoLines(*form), QStringList{});
}

void WindowResolveTest::impossibleNameGoesToTheErrorBoxAndIsNotSent() {
    ScriptedServer dns;
    // The second reply should stay unused. If the bad name were sent after all, it would be
    // answered and the query count at the end would be 2.
    dns.ScriptUdp({Reply(replies::SingleA), Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");
    form->BitBtnResolve.click();
    QCOMPARE(MemoLines(*form), WwwLine);

    form->LabeledEditHostName.setText("www..quenvar.test");
    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(errors.Boxes[0].Text,
             QString("Invalid host name: \"www..quenvar.test\" has an empty label (a leading dot or two dots in a "
                     "row)"));
    // The line of the first lookup must be gone, although the second one failed before it sent
    // anything.
    QCOMPARE(MemoLines(*form), QStringList{});
    QCOMPARE(dns.UdpQueries().size(), std::size_t{1});
}

void WindowResolveTest::nameErrorGoesToTheErrorBoxAndTheWindowStaysUsable() {
    ScriptedServer dns;
    dns.ScriptUdp({Reply(replies::NameError), Reply(replies::SingleA)});
    TErrorBoxRecorder errors;
    auto form = WindowAsking(dns, "www.quenvar.test");
    form->Memo.setPlainText("left from before");

    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(errors.Boxes[0].Caption, QString("Quenvar"));
    QCOMPARE(errors.Boxes[0].Text, QString("DNS Server Reports Query Name Error."));
    QCOMPARE(MemoLines(*form), QStringList{});
    QVERIFY(form->isVisible());

    form->BitBtnResolve.click();

    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(MemoLines(*form), WwwLine);
}

// No TErrorBoxRecorder is set up here, so the real message box opens and can be examined.
void WindowResolveTest::errorBoxIsModalWithStopIconAndOneButton() {
    ScriptedServer dns;
    dns.ScriptUdp({Reply(replies::NameError)});
    auto form = WindowAsking(dns, "www.quenvar.test");

    // Look at the box once it is up, then press its button.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    QTimer poll;
    // The timer fires inside the event loop that the modal box runs while click() is waiting. The
    // lambda writes to the locals by reference; they are declared before the timer and so outlive
    // it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is up, or after it has closed, find nothing and leave the captured
        // values as they are.
        if (box == nullptr || !box->isVisible()) return;
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        // Return presses the box's only button and closes it. The values must be read before this,
        // and without the key press click() would never return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The timer has to run before the click, since the test cannot go on by itself while the box
    // is open.
    poll.start(10);

    form->BitBtnResolve.click();  // returns once the box is closed
    poll.stop();

    QCOMPARE(caption, QString("Quenvar"));
    QCOMPARE(text, QString("DNS Server Reports Query Name Error."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(modal);
    QVERIFY(form->isVisible());
}

void WindowResolveTest::silentExceptionShowsNoBox() {
    TErrorBoxRecorder errors;
    ShowException(EAbort("Operation aborted"), nullptr);
    QVERIFY(errors.Boxes.empty());
    // The second exception checks the recorder itself: it does note a box for an ordinary error,
    // so the empty list above means that EAbort was really silent.
    ShowException(EIdSocketError(111, "Connection refused."), nullptr);
    QCOMPARE(errors.Boxes.size(), std::size_t{1});
    QCOMPARE(errors.Boxes[0].Text, QString("Socket Error # 111\r\nConnection refused."));  // ends in ".": unchanged
}

QTEST_MAIN(WindowResolveTest)
#include "WindowResolveTest.moc"
