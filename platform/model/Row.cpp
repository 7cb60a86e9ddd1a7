/*
 * Turns values into a row's bytes and back again. Nothing in a row names or types its fields, so a
 * reader must ask for them in the order in which they were written. Reads take bytes from the
 * front of a view, which shrinks as they go.
 */
#include "model/Row.h"

#include <algorithm>

namespace qf::zero {

// Goes on until both values fit in seven bits, so a small number gains empty continuation bytes: 5
// written like 300 becomes 85 00 in hex, and still reads as 5.
void RowWriter::writePadded(std::uint64_t number, std::uint64_t like) {
    for (; std::max(number, like) >= varintBase; number >>= 7, like >>= 7)
        row_.push_back(static_cast<char>(number | varintBase));
    row_.push_back(static_cast<char>(number));
}

void RowWriter::write(const Uuid& uuid) {
    row_.append(reinterpret_cast<const char*>(uuid.data), uuid.size());
}

void RowWriter::write(std::string_view text) {
    writeNumber(text.size());
    row_.append(text);
}

void RowWriter::write(std::u16string_view text) {
    writeNumber(text.size());
    // Units this small are their own one-byte varints, so the plain copy yields the same bytes as
    // the loop below.
    if (std::ranges::all_of(text, [](char16_t unit) { return unit < varintBase; })) {
        row_.resize(row_.size() + text.size());
        std::ranges::copy(text, row_.end() - std::ssize(text));
        return;
    }
    for (const char16_t unit : text)
        writeNumber(unit);
}

std::string_view RowReader::take(std::size_t size) {
    if (size > rest_.size())
        throw DamagedRow("a row ends too early");
    const auto bytes = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return bytes;
}

std::uint64_t RowReader::readLongNumber() {
    std::uint64_t number = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        const std::uint64_t byte = static_cast<unsigned char>(take(1).front());
        number |= (byte % varintBase) << shift;
        if (byte < varintBase)
            return number;
    }
    throw DamagedRow("a number is too long");
}

std::size_t RowReader::readCount() {
    const auto count = readNumber();
    // Callers resize to this count, so a damaged one must fail before it asks for a huge
    // allocation.
    if (count > rest_.size())
        throw DamagedRow("a row ends too early");
    return count;
}

void RowReader::read(Uuid& uuid) {
    std::ranges::copy(take(uuid.size()), uuid.begin());
}

void RowReader::read(std::string& text) {
    text = take(readCount());
}

void RowReader::read(std::u16string& text) {
    text.resize(readCount());
    for (auto& unit : text)
        unit = static_cast<char16_t>(readNumber());
}

} // namespace qf::zero
