#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads one HTTP/1.x reply as its bytes arrive, within fixed limits, so that
// no server can make the program hold more than a few pages of it or read
// for ever. A body comes by Content-Length, in chunks, or up to the end of
// the connection; a content coding is not accepted (none is asked for).
class HttpReplyReader {
public:
    // The status line and the header lines together, and again the chunks'
    // trailer lines; a longer head is no manifest's.
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    enum class Outcome {
        Reading,   // more is to come
        Complete,  // status, headers and body are all there
        Malformed, // not HTTP as it should be (a bad chunk size, say)
        TooLarge,  // the head or the body is beyond its limit
        Truncated, // the connection ended before the reply did
    };

    explicit HttpReplyReader(qsizetype maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    // Reads the next bytes of the reply; once the outcome is anything but
    // Reading, it stays so and further bytes are ignored.
    Outcome read(QByteArrayView bytes);
    // The server has closed the connection.
    Outcome endOfStream();

    Outcome outcome() const { return outcome_; }
    int status() const { return status_; }
    // The Location header, empty when there is none.
    const QByteArray &location() const { return location_; }
    const QByteArray &body() const { return body_; }

private:
    enum class Part { StatusLine, Headers, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailers,
                      UntilClose };

    // Handles what the buffer holds for the current part; false when it
    // needs more bytes or the outcome is settled.
    bool step();
    bool takeLine(QByteArray &line, qsizetype limit, Outcome tooLong);
    bool headLine(QByteArray &line);
    bool statusLine(const QByteArray &line);
    bool headerLine(const QByteArray &line);
    void headEnded();
    bool appendBody(qsizetype count);
    bool settle(Outcome outcome);

    qsizetype maxBodyBytes_;
    Outcome outcome_ = Outcome::Reading;
    Part part_ = Part::StatusLine;
    QByteArray buffer_;
    qsizetype headBytes_ = 0;
    int status_ = 0;
    qint64 contentLength_ = -1;
    bool chunked_ = false;
    qint64 bodyLeft_ = 0; // of the fixed body or of the current chunk
    QByteArray location_;
    QByteArray body_;
};
