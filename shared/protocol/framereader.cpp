#include "shared/protocol/framereader.h"

namespace protocol {

void FrameReader::append(std::string_view chunk) {
    if (broken_ || chunk.empty()) return;
    // Taken bytes are dropped lazily: only when they are most of the buffer, so
    // that a stream of small frames does not move the tail on every frame.
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    } else if (head_ > 4096 && head_ * 2 > buffer_.size()) {
        buffer_.erase(0, head_);
        head_ = 0;
    }
    buffer_.append(chunk);
}

FrameReader::Status FrameReader::next(std::uint8_t& type, std::string& payload) {
    if (broken_) return Status::BadLength;
    if (!pending_) {
        if (buffered() < kFrameHeaderSize) return Status::NeedMore;
        header_ = readFrameHeader(buffer_.data() + head_);
        head_ += kFrameHeaderSize;
        pending_ = true;
        if (header_.length < 0 || header_.length > maxPayload_) {
            broken_ = true;
            buffer_.clear();
            head_ = 0;
            return Status::BadLength;
        }
    }
    auto length = static_cast<std::size_t>(header_.length);
    if (buffered() < length) return Status::NeedMore;
    type = header_.type;
    payload.assign(buffer_, head_, length);
    head_ += length;
    pending_ = false;
    header_ = FrameHeader{};
    return Status::Frame;
}

void FrameReader::clear() {
    buffer_.clear();
    head_ = 0;
    header_ = FrameHeader{};
    pending_ = false;
    broken_ = false;
}

}  // namespace protocol
