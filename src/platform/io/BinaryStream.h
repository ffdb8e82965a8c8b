// Little-endian primitive values over bytes: a reader that never reads past its end and a growing writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

enum class BinaryReadError {
    None,
    PastEnd,    // the value needs more bytes than remain
    BadLength,  // a 7-bit length of more than 5 bytes, or one past INT32_MAX
};

// Reads over a span it does not own. A failed read returns false, leaves the position where it was
// and records why in LastError(); the caller decides whether that is fatal.
class BinaryReader {
  public:
    explicit BinaryReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t Offset() const { return m_offset; }
    size_t Size() const { return m_bytes.size(); }
    size_t Remaining() const { return m_bytes.size() - m_offset; }
    bool AtEnd() const { return m_offset == m_bytes.size(); }
    BinaryReadError LastError() const { return m_error; }

    bool ReadU8(uint8_t& out);
    bool ReadI8(int8_t& out);
    bool ReadU16(uint16_t& out);
    bool ReadI16(int16_t& out);
    bool ReadU32(uint32_t& out);
    bool ReadI32(int32_t& out);
    bool ReadU64(uint64_t& out);
    bool ReadI64(int64_t& out);
    // One byte; any non-zero byte is true, as .NET's reader takes it.
    bool ReadBool(bool& out);
    bool ReadF32(float& out);
    bool ReadF64(double& out);

    // .NET's 7-bit encoded length: 7 bits per byte, low group first, high bit set while more follow.
    bool Read7BitLength(uint32_t& out);
    // A 7-bit length, then that many bytes (UTF-8 text, kept as it is).
    bool ReadLengthPrefixed(std::string& out);

    // A view of the next `count` bytes, valid as long as the underlying bytes are.
    bool ReadBytes(size_t count, std::span<const uint8_t>& out);
    bool Skip(size_t count);

  private:
    bool Take(size_t count, const uint8_t*& at);
    bool Fail(BinaryReadError error) {
        m_error = error;
        return false;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
    BinaryReadError m_error = BinaryReadError::None;
};

// Appends to a byte vector it owns.
class BinaryWriter {
  public:
    void WriteU8(uint8_t value) { m_bytes.push_back(value); }
    void WriteI8(int8_t value) { WriteU8(static_cast<uint8_t>(value)); }
    void WriteU16(uint16_t value);
    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteU64(uint64_t value);
    void WriteI64(int64_t value) { WriteU64(static_cast<uint64_t>(value)); }
    void WriteBool(bool value) { WriteU8(value ? 1 : 0); }
    void WriteF32(float value);
    void WriteF64(double value);
    void Write7BitLength(uint32_t value);
    void WriteLengthPrefixed(std::string_view text);
    void WriteBytes(std::span<const uint8_t> bytes);

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }

  private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace velk
