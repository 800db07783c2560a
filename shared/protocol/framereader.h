#pragma once
// Cuts the byte stream of a room connection into frames. Plain C++; used by the
// lobby's dispatcher and usable as it stands by a server.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/protocol/frames.h"

namespace protocol {

// Resumes across chunks of any size: a header whose payload has not fully arrived
// stays pending until it has. A header that announces a negative length, or one
// beyond the limit, breaks the stream for good (there is no way to find the next
// frame), and every later call says so.
class FrameReader {
public:
    enum class Status : std::uint8_t { Frame, NeedMore, BadLength };

    explicit FrameReader(std::int32_t maxPayload = kMaxPayload) : maxPayload_(maxPayload) {}

    // Appends received bytes (ignored once the stream is broken).
    void append(std::string_view chunk);

    // Takes the next complete frame off the stream. The payload is copied into
    // `payload`, reusing its capacity, so it stays valid while more chunks are
    // appended.
    Status next(std::uint8_t& type, std::string& payload);

    // Bytes received and not yet taken, not counting a pending header.
    std::size_t buffered() const { return buffer_.size() - head_; }
    bool hasPendingHeader() const { return pending_; }
    const FrameHeader& pendingHeader() const { return header_; }
    bool broken() const { return broken_; }
    // The length that broke the stream.
    std::int32_t badLength() const { return broken_ ? header_.length : 0; }

    // Forgets everything received, including a pending header and a broken state.
    void clear();

private:
    std::int32_t maxPayload_;
    std::string buffer_;
    std::size_t head_ = 0;  // bytes at the front of buffer_ already taken
    FrameHeader header_;
    bool pending_ = false;
    bool broken_ = false;
};

}  // namespace protocol
