// The HTTP reply reader on its own: whole replies, replies that come a byte
// at a time, and the ways a reply can be broken or too large.

#include "update/HttpReplyReader.h"

#include <QTest>

using Outcome = HttpReplyReader::Outcome;
// Needed so Outcome can be a column of the test data table.
Q_DECLARE_METATYPE(Outcome)

namespace {
// The body limit every reader here gets; the too-large rows go one byte past it.
constexpr qsizetype kMaxBody = 64;
// The head of a chunked 200 reply, shared by the chunked rows.
const QByteArray kChunked("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
} // namespace

class TestHttpReplyReader : public QObject {
    Q_OBJECT
private slots:
    void replies_data();
    void replies();
};

void TestHttpReplyReader::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closed"); // the server closes after the bytes
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Bytes after the declared length are not part of the body.
    QTest::newRow("by length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more") << false
        << Outcome::Complete << 200 << QByteArray("hello");
    // With no length the body runs until the server closes; bare line feeds end lines as well as
    // CRLF does.
    QTest::newRow("until the end of the connection, LF only")
        << QByteArray("HTTP/1.0 404 Not Found\nServer: x\n\nmissing") << true
        << Outcome::Complete << 404 << QByteArray("missing");
    // The chunk extension is ignored, and the trailer after the zero chunk is read through.
    QTest::newRow("in chunks, with an extension and a trailer")
        << kChunked + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n" << false
        << Outcome::Complete << 200 << QByteArray("hello world");
    // An interim 1xx reply is skipped, and the status is the final reply's.
    QTest::newRow("an interim reply first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        << false << Outcome::Complete << 200 << QByteArray("ok");
    QTest::newRow("a redirect without a body")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n") << false
        << Outcome::Complete << 302 << QByteArray();
    // The head is read, so the status is known while the body still waits for six more bytes.
    QTest::newRow("not yet complete") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc")
                                      << false << Outcome::Reading << 200 << QByteArray();

    // The status stays 0 when no status line could be read.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << false << Outcome::Malformed
                              << 0 << QByteArray();
    QTest::newRow("a header without a colon")
        << QByteArray("HTTP/1.1 200 OK\r\nnonsense\r\n\r\n") << false << Outcome::Malformed << 200
        << QByteArray();
    QTest::newRow("a bad chunk size") << kChunked + "zz\r\nhello\r\n0\r\n\r\n" << false
                                      << Outcome::Malformed << 200 << QByteArray();
    QTest::newRow("chunk data longer than its size") << kChunked + "2\r\nhello\r\n0\r\n\r\n"
                                                     << false << Outcome::Malformed << 200
                                                     << QByteArray();
    // A content coding is refused even though the length is valid.
    QTest::newRow("a content coding") << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                                                    "Content-Length: 3\r\n\r\n\x1f\x8b\x08")
                                      << false << Outcome::Malformed << 200 << QByteArray();
    QTest::newRow("another transfer coding")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << false
        << Outcome::Malformed << 200 << QByteArray();
    QTest::newRow("two different lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")
        << false << Outcome::Malformed << 200 << QByteArray();
    QTest::newRow("a length that is no number")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
        << Outcome::Malformed << 200 << QByteArray();

    // A declared length of 65 is refused from the head alone, before any body arrives.
    QTest::newRow("a body beyond the limit by length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << false
        << Outcome::TooLarge << 200 << QByteArray();
    // Without a length the overrun is caught while reading, with no close needed.
    QTest::newRow("a body beyond the limit until the end")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(65, 'x') << false
        << Outcome::TooLarge << 200 << QByteArray();
    // A chunk of 0x40, that is 64 bytes, fills the limit exactly, and announcing one more byte
    // goes past it.
    QTest::newRow("chunks beyond the limit") << kChunked + "40\r\n" + QByteArray(64, 'x') + "\r\n1\r\n"
                                             << false << Outcome::TooLarge << 200 << QByteArray();
    // A thousand filler lines and no empty line: the head never ends, so it must be caught by its
    // size.
    QTest::newRow("headers beyond the limit")
        << "HTTP/1.1 200 OK\r\n" + QByteArray("X-Filler: aaaaaaaaaa\r\n").repeated(1000) << false
        << Outcome::TooLarge << 200 << QByteArray();
    // A single line of kMaxHeadBytes bytes with no line end.
    QTest::newRow("one header line beyond the limit")
        << "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(HttpReplyReader::kMaxHeadBytes, 'a')
        << false << Outcome::TooLarge << 200 << QByteArray();
    // Trailers after the zero chunk are limited too.
    QTest::newRow("trailers beyond the limit")
        << kChunked + "0\r\n" + QByteArray("X-Filler: aaaaaaaaaa\r\n").repeated(1000) << false
        << Outcome::TooLarge << 200 << QByteArray();

    // Truncated rows only arise when the server closes first.
    QTest::newRow("closed in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true
                                        << Outcome::Truncated << 200 << QByteArray();
    QTest::newRow("closed before the length is reached")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << true
        << Outcome::Truncated << 200 << QByteArray();
    QTest::newRow("closed before the last chunk") << kChunked + "3\r\nabc\r\n" << true
                                                  << Outcome::Truncated << 200 << QByteArray();
}

void TestHttpReplyReader::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closed);
    QFETCH(Outcome, outcome);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // All at once, and a byte at a time: where the bytes break must not matter.
    for (bool byteByByte : {false, true}) {
        // A fresh reader for each pass, so the two passes share no state.
        HttpReplyReader reader(kMaxBody);
        if (byteByByte) {
            // One read call per byte, so every split point inside a line, a length or a chunk size
            // is tried.
            for (char byte : reply)
                reader.read(QByteArrayView(&byte, 1));
        } else {
            reader.read(reply);
        }
        // endOfStream is called only where the server closes; every other row must reach its
        // outcome from the bytes alone.
        if (closed)
            reader.endOfStream();
        QCOMPARE(reader.outcome(), outcome);
        // The status is checked on every outcome, including Malformed and TooLarge.
        QCOMPARE(reader.status(), status);
        // The body is compared only on Complete.
        if (outcome == Outcome::Complete)
            QCOMPARE(reader.body(), body);
    }
}

QTEST_GUILESS_MAIN(TestHttpReplyReader)
#include "test_http_reply_reader.moc"
