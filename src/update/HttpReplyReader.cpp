#include "HttpReplyReader.h"

#include <cctype>

namespace {
// A chunk-size line is a few hex digits and maybe an extension.
constexpr qsizetype kMaxChunkLineBytes = 1024;

bool isDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
} // namespace

HttpReplyReader::Outcome HttpReplyReader::read(QByteArrayView bytes)
{
    if (outcome_ != Outcome::Reading)
        return outcome_;
    buffer_.append(bytes);
    while (step()) {
    }
    return outcome_;
}

HttpReplyReader::Outcome HttpReplyReader::endOfStream()
{
    if (outcome_ != Outcome::Reading)
        return outcome_;
    if (part_ == Part::UntilClose)
        settle(Outcome::Complete);
    else
        settle(Outcome::Truncated);
    return outcome_;
}

bool HttpReplyReader::settle(Outcome outcome)
{
    outcome_ = outcome;
    buffer_.clear();
    return false;
}

// A line without its terminator (LF, or CR LF); false when none is complete
// yet, or when the line is too long (the outcome then says why).
bool HttpReplyReader::takeLine(QByteArray &line, qsizetype limit, Outcome tooLong)
{
    const qsizetype end = buffer_.indexOf('\n');
    if (end < 0 || end >= limit) {
        if (end >= limit || buffer_.size() >= limit)
            settle(tooLong);
        return false;
    }
    line = buffer_.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    buffer_.remove(0, end + 1);
    return true;
}

// A line of the head, counted against the head's limit.
bool HttpReplyReader::headLine(QByteArray &line)
{
    const qsizetype before = buffer_.size();
    if (!takeLine(line, kMaxHeadBytes - headBytes_, Outcome::TooLarge))
        return false;
    headBytes_ += before - buffer_.size();
    return true;
}

bool HttpReplyReader::step()
{
    if (outcome_ != Outcome::Reading)
        return false;
    QByteArray line;
    switch (part_) {
    case Part::StatusLine:
        if (!headLine(line))
            return false;
        return statusLine(line) || settle(Outcome::Malformed);
    case Part::Headers:
        if (!headLine(line))
            return false;
        if (line.isEmpty()) {
            headEnded();
            return outcome_ == Outcome::Reading;
        }
        return headerLine(line) || settle(Outcome::Malformed);
    case Part::FixedBody:
    case Part::ChunkData: {
        const qsizetype count = qsizetype(qMin<qint64>(bodyLeft_, buffer_.size()));
        if (count == 0)
            return false;
        if (!appendBody(count))
            return false;
        bodyLeft_ -= count;
        if (bodyLeft_ > 0)
            return false;
        if (part_ == Part::FixedBody)
            return settle(Outcome::Complete);
        part_ = Part::ChunkEnd;
        return true;
    }
    case Part::ChunkEnd: // the line break after a chunk's data
        if (!takeLine(line, 3, Outcome::Malformed))
            return false;
        if (!line.isEmpty())
            return settle(Outcome::Malformed);
        part_ = Part::ChunkSize;
        return true;
    case Part::ChunkSize: {
        if (!takeLine(line, kMaxChunkLineBytes, Outcome::Malformed))
            return false;
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= 8;
        for (char c : digits)
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok)
            return settle(digits.size() > 8 ? Outcome::TooLarge : Outcome::Malformed);
        bodyLeft_ = digits.toLongLong(nullptr, 16);
        if (bodyLeft_ == 0) {
            part_ = Part::Trailers;
            return true;
        }
        if (body_.size() + bodyLeft_ > maxBodyBytes_)
            return settle(Outcome::TooLarge);
        part_ = Part::ChunkData;
        return true;
    }
    case Part::Trailers:
        if (!headLine(line))
            return false;
        return !line.isEmpty() || settle(Outcome::Complete);
    case Part::UntilClose:
        if (buffer_.isEmpty())
            return false;
        return appendBody(buffer_.size());
    }
    return false;
}

bool HttpReplyReader::statusLine(const QByteArray &line)
{
    // HTTP/1.x, a space, three digits, then a space and a reason or nothing.
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ' ||
        (line.size() > 12 && line.at(12) != ' '))
        return false;
    const QByteArray code = line.mid(9, 3);
    if (!isDigits(code))
        return false;
    status_ = code.toInt();
    part_ = Part::Headers;
    return true;
}

bool HttpReplyReader::headerLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
        return false;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        if (!isDigits(value) || value.size() > 18)
            return false;
        const qint64 length = value.toLongLong();
        if (contentLength_ >= 0 && contentLength_ != length)
            return false;
        contentLength_ = length;
    } else if (name == "transfer-encoding") {
        if (value.toLower() != "chunked")
            return false;
        chunked_ = true;
    } else if (name == "content-encoding") {
        if (!value.isEmpty() && value.toLower() != "identity")
            return false;
    } else if (name == "location") {
        location_ = value;
    }
    return true;
}

void HttpReplyReader::headEnded()
{
    if (status_ >= 100 && status_ < 200) {
        // An interim reply ("100 Continue"): the real one follows.
        contentLength_ = -1;
        chunked_ = false;
        location_.clear();
        part_ = Part::StatusLine;
        return;
    }
    if (status_ == 204 || status_ == 304) {
        settle(Outcome::Complete);
    } else if (chunked_) {
        part_ = Part::ChunkSize;
    } else if (contentLength_ > maxBodyBytes_) {
        settle(Outcome::TooLarge);
    } else if (contentLength_ == 0) {
        settle(Outcome::Complete);
    } else if (contentLength_ > 0) {
        bodyLeft_ = contentLength_;
        part_ = Part::FixedBody;
    } else {
        part_ = Part::UntilClose;
    }
}

bool HttpReplyReader::appendBody(qsizetype count)
{
    if (body_.size() + count > maxBodyBytes_)
        return settle(Outcome::TooLarge);
    body_.append(buffer_.constData(), count);
    buffer_.remove(0, count);
    return true;
}
