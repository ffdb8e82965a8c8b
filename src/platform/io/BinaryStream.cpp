// Little-endian primitive reads and writes; every read checks the remaining length first.
#include "platform/io/BinaryStream.h"

#include <bit>

namespace velk {
namespace {
// Converts numbers, strings and raw blocks to and from little-endian bytes, whatever the byte
// order of the machine. Every read ends up in Take, which checks the length, hands out a pointer
// and moves the offset on. Signed, bool and floating-point reads go through the unsigned read of
// the same width. A read sets its result only on success, and reads made of several steps put the
// offset back when a later step fails.
template <typename T>
T LoadLittleEndian(const uint8_t* at) {
    uint64_t value = 0;
    // Each byte is widened before the shift, since shifting a plain int by 32 or more is
    // undefined. The bytes 34 12 give 0x1234.
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return static_cast<T>(value);
}

// Appends the low byte first. The type of the value decides how many bytes are written, so the
// callers' parameter types fix the format.
template <typename T>
void StoreLittleEndian(std::vector<uint8_t>& bytes, T value) {
    auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
}  // namespace

bool BinaryReader::Take(size_t count, const uint8_t*& at) {
    // Comparing with what remains, rather than adding count to the offset, keeps a huge count from
    // wrapping round and passing.
    if (count > Remaining()) return Fail(BinaryReadError::PastEnd);
    at = m_bytes.data() + m_offset;
    m_offset += count;
    // A success clears an earlier error, so the error describes the latest read only; check each
    // result as it comes.
    m_error = BinaryReadError::None;
    return true;
}

bool BinaryReader::ReadU8(uint8_t& out) {
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    out = at[0];
    return true;
}

bool BinaryReader::ReadI8(int8_t& out) {
    uint8_t value = 0;
    if (!ReadU8(value)) return false;
    out = static_cast<int8_t>(value);
    return true;
}

bool BinaryReader::ReadU16(uint16_t& out) {
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    out = LoadLittleEndian<uint16_t>(at);
    return true;
}

bool BinaryReader::ReadI16(int16_t& out) {
    uint16_t value = 0;
    if (!ReadU16(value)) return false;
    // The cast keeps the bit pattern, so 0xFFFF becomes -1.
    out = static_cast<int16_t>(value);
    return true;
}

bool BinaryReader::ReadU32(uint32_t& out) {
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    out = LoadLittleEndian<uint32_t>(at);
    return true;
}

bool BinaryReader::ReadI32(int32_t& out) {
    uint32_t value = 0;
    if (!ReadU32(value)) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool BinaryReader::ReadU64(uint64_t& out) {
    const uint8_t* at = nullptr;
    if (!Take(8, at)) return false;
    out = LoadLittleEndian<uint64_t>(at);
    return true;
}

bool BinaryReader::ReadI64(int64_t& out) {
    uint64_t value = 0;
    if (!ReadU64(value)) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool BinaryReader::ReadBool(bool& out) {
    uint8_t value = 0;
    if (!ReadU8(value)) return false;
    // Any non-zero byte is true, not just 1.
    out = value != 0;
    return true;
}

bool BinaryReader::ReadF32(float& out) {
    uint32_t bits = 0;
    if (!ReadU32(bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
}

bool BinaryReader::ReadF64(double& out) {
    uint64_t bits = 0;
    if (!ReadU64(bits)) return false;
    out = std::bit_cast<double>(bits);
    return true;
}

bool BinaryReader::Read7BitLength(uint32_t& out) {
    // Kept so that a failed length gives back all the bytes it has taken.
    const size_t start = m_offset;
    uint64_t value = 0;
    // Five groups of 7 bits make 35, which is why the value is gathered in 64 bits and checked for
    // range afterwards.
    for (int i = 0; i < 5; ++i) {
        uint8_t byte = 0;
        if (!ReadU8(byte)) {
            m_offset = start;
            return false;
        }
        // The low group comes first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            // .NET reads the length into an int: anything past INT32_MAX is a negative length.
            if (value > 0x7FFFFFFFu) {
                m_offset = start;
                return Fail(BinaryReadError::BadLength);
            }
            out = static_cast<uint32_t>(value);
            return true;
        }
    }
    // The fifth byte still announced another one, which no 32-bit length needs.
    m_offset = start;
    return Fail(BinaryReadError::BadLength);
}

bool BinaryReader::ReadLengthPrefixed(std::string& out) {
    const size_t start = m_offset;
    uint32_t length = 0;
    if (!Read7BitLength(length)) return false;
    const uint8_t* at = nullptr;
    if (!Take(length, at)) {
        // Goes back to before the prefix, not just before the text, so the offset never rests
        // between a length and its data.
        m_offset = start;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(at), length);
    return true;
}

bool BinaryReader::ReadBytes(size_t count, std::span<const uint8_t>& out) {
    const uint8_t* at = nullptr;
    if (!Take(count, at)) return false;
    // A view into the reader's bytes, not a copy as for strings; it must not outlive them.
    out = std::span<const uint8_t>(at, count);
    return true;
}

bool BinaryReader::Skip(size_t count) {
    const uint8_t* at = nullptr;
    return Take(count, at);
}

void BinaryWriter::WriteU16(uint16_t value) { StoreLittleEndian(m_bytes, value); }
void BinaryWriter::WriteU32(uint32_t value) { StoreLittleEndian(m_bytes, value); }
void BinaryWriter::WriteU64(uint64_t value) { StoreLittleEndian(m_bytes, value); }
void BinaryWriter::WriteF32(float value) { WriteU32(std::bit_cast<uint32_t>(value)); }
void BinaryWriter::WriteF64(double value) { WriteU64(std::bit_cast<uint64_t>(value)); }

void BinaryWriter::Write7BitLength(uint32_t value) {
    while (value >= 0x80) {
        // The cast drops all but the low byte and the high bit says more follow: 300 is written as
        // AC, then 02. Zero skips the loop and still takes one byte.
        m_bytes.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    m_bytes.push_back(static_cast<uint8_t>(value));
}

void BinaryWriter::WriteLengthPrefixed(std::string_view text) {
    // The prefix counts bytes, not characters, as ReadLengthPrefixed expects.
    Write7BitLength(static_cast<uint32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void BinaryWriter::WriteBytes(std::span<const uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace velk
